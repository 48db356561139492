// The figures behind the import's choice of beat tracker: on each shipped song, whose true
// beats the composer knows, the F-measure (+-30 ms) of aubio's tracker, of the Queen Mary
// tracker, and of the import's own beats (a steady grid fitted to aubio's onsets), and each
// song's loudness.
//
//   import_beat_figures [ASSETS]
#include <qm-dsp/dsp/onsets/DetectionFunction.h>
#include <qm-dsp/dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_probe.h"
#include "beat_measure.h"
#include "import/song_analysis.h"

namespace {

// The Queen Mary tracker on the song at its own rate, left and right averaged.
std::vector<double> QueenMaryBeats(const std::string& file) {
  // A file that can't be loaded gives an empty list, so main still prints that song's row.
  const auto song = zb::compose::test::LoadSound(file);
  if (!song) return {};
  // A frame is two steps long, so neighbouring frames overlap by half.
  const unsigned step = 512, frame = 1024;
  DFConfig config{};
  config.stepSize = step;
  config.frameLength = frame;
  config.DFType = DF_COMPLEXSD;
  config.dbRise = 3;
  config.adaptiveWhitening = false;
  config.whiteningRelaxCoeff = -1;
  config.whiteningFloor = -1;
  DetectionFunction detection(config);
  std::vector<double> df, buffer(frame);
  // Only whole frames are analysed: a tail shorter than 1024 samples is left out, and a song
  // shorter than that gives no values at all.
  for (size_t at = 0; at + frame <= song->samples.size(); at += step) {
    for (unsigned i = 0; i < frame; ++i) buffer[i] = song->samples[at + i];
    df.push_back(detection.processTimeDomain(buffer.data()));
  }
  // The first values hold the detector's start-up; the plug-in that ships with the library
  // drops two.
  if (df.size() > 2) df.erase(df.begin(), df.begin() + 2);
  TempoTrackV2 tracker(static_cast<float>(song->rate), step);
  // calculateBeatPeriod fills one period per detection value, and calculateBeats then reads them,
  // so the two calls must keep this order.
  std::vector<double> periods(df.size()), tempi, beats;
  tracker.calculateBeatPeriod(df, periods, tempi);
  tracker.calculateBeats(df, periods, beats);
  std::vector<double> times;
  // Beats come back as positions in df. Adding 2 makes up for the dropped values, the step turns
  // the position into a frame's start, and half a frame moves it to the frame's centre. At 44,100
  // Hz, beat 10 gives (12 * 512 + 512) / 44100, about 0.151 s.
  for (double b : beats) times.push_back((b + 2) * step / song->rate + frame / 2.0 / song->rate);
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc > 2 && std::string(argv[1]) == "--corners") {
    for (int i = 2; i < argc; ++i) {
      std::string error;
      auto decoded = zb::DecodeSong(argv[i], error);
      if (!decoded) continue;
      const zb::SongBeats b = zb::FindBeats(*decoded);
      auto sound = zb::compose::test::LoadSound(argv[i]);
      const auto probe = zb::compose::test::DetectOnsets(sound->samples, sound->rate);
      std::vector<double> strengths;
      for (auto& o : b.onsets) strengths.push_back(o.strength);
      std::sort(strengths.begin(), strengths.end());
      // Distance from c to the nearest probe onset, which is either the first one at or after c or
      // the one just before it; this needs the probe's onsets in ascending order. With onsets at
      // 1.00 and 1.50, c = 1.49 gives 0.01. With none the result stays 1e9, which counts as not
      // near.
      auto dist = [&](double c) {
        auto it = std::lower_bound(probe.begin(), probe.end(), c);
        double d = 1e9;
        if (it != probe.end()) d = std::min(d, *it - c);
        if (it != probe.begin()) d = std::min(d, c - *(it - 1));
        return d;
      };
      // Every aubio onset: near a probe onset?, by strength decile.
      int near[10] = {0}, all[10] = {0};
      for (auto& o : b.onsets) {
        // The decile comes from how many onsets are strictly weaker, so equal strengths share one.
        // With 50 onsets, 23 of them weaker, it is 230 / 50 = 4 in whole numbers.
        int dec = static_cast<int>(
            (std::lower_bound(strengths.begin(), strengths.end(), o.strength) - strengths.begin()) *
            10 / strengths.size());
        dec = std::min(dec, 9);
        ++all[dec];
        if (dist(o.time) <= 0.02) ++near[dec];
      }
      std::printf("%s:", argv[i]);
      // The share of each decile that lies within 20 ms of a probe onset, weakest decile first; an
      // empty decile prints 0.00.
      for (int d = 0; d < 10; ++d) std::printf(" %.2f", all[d] ? double(near[d]) / all[d] : 0);
      std::vector<double> offs;
      int n20 = 0;
      for (auto& o : b.onsets) {
        double d = dist(o.time);
        if (d <= 0.02) ++n20;
      }
      std::printf("  (all %.2f)\n", double(n20) / b.onsets.size());
    }
    return 0;
  }
  // Song files given: what the import hears in each.
  if (argc > 1 && !fs::is_directory(argv[1])) {
    // A path that does not exist lands here too, since it is no directory; its decoding error is
    // printed and the next file follows.
    for (int i = 1; i < argc; ++i) {
      std::string error;
      auto decoded = zb::DecodeSong(argv[i], error);
      if (!decoded) {
        std::printf("%s\n", error.c_str());
        continue;
      }
      const zb::SongBeats b = zb::FindBeats(*decoded);
      const std::string problem = zb::BeatProblem(b);
      // An empty problem text means none was found, and then the line ends after the counts.
      std::printf(
          "%s: %.1f s, %.2f bpm, %s, fit %.2f, %zu onsets, %zu low, %zu tracker beats%s%s\n",
          argv[i], decoded->Seconds(), b.grid.Bpm(), b.steady ? "steady" : "not steady", b.gridFit,
          b.onsets.size(), b.lowOnsets.size(), b.trackerBeats.size(), problem.empty() ? "" : ": ",
          problem.c_str());
    }
    return 0;
  }
  const fs::path assets = argc > 1 ? fs::path(argv[1]) : fs::path(ZIGBEAT_TEST_ASSETS);
  std::printf("%-5s %8s %8s %8s %8s %8s %9s %8s\n", "song", "bpm", "aubio", "qm-dsp", "import",
              "steady", "LUFS", "ms");
  for (int id = 1; id <= 8; ++id) {
    std::string error;
    auto descriptor = zb::compose::LoadDescriptor(
        (assets / "songs" / (std::to_string(id) + ".json")).string(), id, &error);
    const fs::path file = assets / "Musics" / (std::to_string(id) + ".ogg");
    auto decoded = zb::DecodeSong(file, error);
    if (!descriptor || !decoded) {
      std::printf("%d: %s\n", id, error.c_str());
      continue;
    }
    // The truth is composed from the song's descriptor, not measured from the audio.
    const auto truth = zb::import_test::TrueBeats(zb::compose::Compose(*descriptor));
    // Only FindBeats is timed; decoding and composing are done before the clock starts.
    const auto start = std::chrono::steady_clock::now();
    const zb::SongBeats beats = zb::FindBeats(*decoded);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // All three sets of beats pass through the same span filter and the same 0.03 s tolerance, so
    // their columns can be compared.
    auto f = [&](const std::vector<double>& found) {
      return zb::import_test::BeatFMeasure(zb::import_test::WithinSpan(found, truth, 0.1), truth,
                                           0.03);
    };
    const auto loudness = zb::IntegratedLoudness(*decoded);
    // A loudness of -99 means that none could be measured.
    std::printf("%-5d %8.2f %8.3f %8.3f %8.3f %8s %9.2f %8.0f  (true %.2f bpm)\n", id,
                beats.grid.Bpm(), f(beats.trackerBeats), f(QueenMaryBeats(file.string())),
                f(beats.beats), beats.steady ? "yes" : "no", loudness.value_or(-99), ms,
                descriptor->tempo);
  }
  return 0;
}
