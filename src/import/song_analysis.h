#pragma once
// What the import hears in a song: the decoded samples, its onsets (all of them, and the low
// ones: the kick and the bass), and the beats a level is built on.
//
// The beat tracker alone is not enough: it locks onto the off-beats or half time on some
// songs and reads the tempo a little high. So a steady grid (tempo and phase) is fitted to
// the onsets, its metrical level is chosen by the tempo range dance music sits in, its
// phase by the low onsets, and only a song whose tempo drifts keeps the tracker's beats.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zb {

struct DecodedSong {
  std::vector<float> interleaved;  // every channel, as the file holds them
  std::vector<float> mono;         // the channels averaged
  int rate = 44100;
  int channels = 1;
  double Seconds() const { return mono.empty() ? 0 : static_cast<double>(mono.size()) / rate; }
};

inline constexpr double kShortestSongSeconds = 20;
inline constexpr double kLongestSongSeconds = 20 * 60;

// Reads any file libsndfile reads. nullopt with one line in `error` for a file that is not
// audio, longer than kLongestSongSeconds or without a frame.
std::optional<DecodedSong> DecodeSong(const std::filesystem::path& file, std::string& error);

struct Onset {
  double time = 0;      // seconds from the song's start
  double strength = 0;  // the detection function at the onset (larger is louder)
};

struct BeatGrid {
  double period = 0.5;  // seconds per beat
  double phase = 0;     // the time of a beat, within [0, period)
  double Bpm() const { return 60 / period; }
  double BeatAt(long k) const { return phase + static_cast<double>(k) * period; }
};

struct SongBeats {
  std::vector<Onset> onsets;         // every onset the detector found, in time order
  std::vector<Onset> lowOnsets;      // onsets of the low band (below about 150 Hz)
  std::vector<double> trackerBeats;  // the beat tracker's own beats
  BeatGrid grid;                     // the fitted steady grid
  bool steady = false;               // the grid holds over the whole song
  std::vector<double> beats;         // the grid's beats, or the tracker's when not steady
  double gridFit = 0;                // share of the strong onsets on the grid's half beats
  double trackerFit = 0;             // the same share on the tracker's beats and half beats
};

// Empty when the beat finder's library (loaded at its first use) is there; else one line.
std::string BeatFinderMissing();

// Onsets, tracker beats and the fitted grid. Never fails: a song without a beat gives a
// weak fit and no steady grid (BeatProblem says so).
SongBeats FindBeats(const DecodedSong& song);

// Empty when the song has a beat a level can be built on; else why not, in a few words.
std::string BeatProblem(const SongBeats& beats);

// The shipped songs' loudness, and the gain that brings a song there.
// The shipped songs measure -11.9 to -13.8 LUFS (about -16 dB RMS).
inline constexpr double kTargetLoudness = -13;  // LUFS
// The integrated loudness in LUFS (EBU R 128); nullopt for silence.
std::optional<double> IntegratedLoudness(const DecodedSong& song);
// The factor that brings a song of `loudness` LUFS to kTargetLoudness, within -24 ... +12 dB.
float GainFor(double loudness);

}  // namespace zb
