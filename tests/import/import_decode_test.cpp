// How the import reads a song: what it refuses before any analysis (devices, pipes, folders,
// damaged files, rates it does not read), what it keeps of a file cut short, and that a song
// is heard the same whatever its rate and channel count, or the blocks it is decoded in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>

#include "app/runner.h"
#include "import/song_analysis.h"
#include "import_test_support.h"

namespace zb::import_test {
namespace {

// Writes `frames` frames of `channels` channels, each sample given by `sample(frame, channel)`,
// as 16-bit PCM, a block at a time. False when libsndfile will not write such a file.
bool WriteWav(const fs::path& file, int rate, int channels, long frames,
              const std::function<float(long, int)>& sample) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
  if (!sf) return false;
  std::vector<float> block;
  for (long from = 0; from < frames; from += 4096) {
    const long count = std::min(4096L, frames - from);
    block.resize(static_cast<size_t>(count * channels));
    for (long f = 0; f < count; ++f)
      for (int c = 0; c < channels; ++c)
        block[static_cast<size_t>(f * channels + c)] = sample(from + f, c);
    sf_writef_float(sf, block.data(), count);
  }
  sf_close(sf);
  return true;
}

// The first `bytes` bytes of `from`: a download stopped short.
void CutShort(const fs::path& from, const fs::path& to, uintmax_t bytes) {
  std::ifstream in(from, std::ios::binary);
  std::string head(bytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(bytes));
  std::ofstream(to, std::ios::binary).write(head.data(), in.gcount());
}

fs::path ShippedSong() {
  return Assets() / "Musics" / "1.ogg";
}

// ---------------------------------------------------------------- files no song is read from

struct BadInput {
  const char* what;
  // Makes the input in `folder` and gives its path (or names one that is there already).
  std::function<fs::path(const fs::path& folder)> make;
  std::vector<std::string> said;  // what the one line says, besides the file's name
};

TEST(ImportRefuses, EachBadInputForItsOwnReasonAndWritesNothing) {
  const BadInput cases[] = {
      {"a pipe",
       [](const fs::path& folder) {
         const fs::path pipe = folder / "song.ogg";
         EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
         return pipe;
       },
       {"not a regular file"}},
      {"an endless device",
       [](const fs::path&) { return fs::path("/dev/zero"); },
       {"not a regular file"}},
      {"a device of noise",
       [](const fs::path&) { return fs::path("/dev/urandom"); },
       {"not a regular file"}},
      {"a folder",
       [](const fs::path& folder) {
         fs::create_directory(folder / "album.ogg");
         return folder / "album.ogg";
       },
       {"not a regular file"}},
      {"an OGG cut short after 7 s",
       [](const fs::path& folder) {
         CutShort(ShippedSong(), folder / "cut.ogg", fs::file_size(ShippedSong()) / 10);
         return folder / "cut.ogg";
       },
       {"damaged", "only 7 s", "at least 20 s"}},
      {"an OGG cut short in its header",
       [](const fs::path& folder) {
         CutShort(ShippedSong(), folder / "head.ogg", 3000);
         return folder / "head.ogg";
       },
       {"damaged"}},
      {"a 1 Hz WAV",
       [](const fs::path& folder) {
         EXPECT_TRUE(WriteWav(folder / "slow.wav", 1, 1, 30,
                              [](long f, int) { return f % 2 ? 0.5f : -0.5f; }));
         return folder / "slow.wav";
       },
       {"unsupported sample rate", "1 Hz"}},
      {"a 500 kHz WAV",
       [](const fs::path& folder) {
         if (!WriteWav(folder / "fast.wav", 500000, 1, 30 * 500000L,
                       [](long f, int) { return f % 250000 < 2000 ? 0.5f : 0.0f; }))
           ADD_FAILURE() << "libsndfile writes no 500 kHz WAV";
         return folder / "fast.wav";
       },
       {"unsupported sample rate", "500000 Hz"}},
      {"nine channels",
       [](const fs::path& folder) {
         EXPECT_TRUE(WriteWav(folder / "nine.wav", 44100, 9, 30 * 44100L,
                              [](long f, int) { return f % 22050 < 500 ? 0.5f : 0.0f; }));
         return folder / "nine.wav";
       },
       {"unsupported channel count", "9"}},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir songs("zigbeat-import-songs"), data("zigbeat-import");
    const fs::path file = c.make(songs.path());
    const std::vector<std::string> before = FilesUnder(data.path());
    ImportRequest request;
    request.song = file;
    // On a thread, so that an import waiting on the pipe for a writer is seen, and let go.
    auto importing = std::async(std::launch::async, [&] {
      return PlayerLevelStore(data.path(), Assets()).Import(request);
    });
    if (importing.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the import is still waiting on " << file;
      close(open(file.c_str(), O_WRONLY | O_NONBLOCK));
    }
    const ImportResult result = importing.get();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
    EXPECT_EQ(result.error.rfind(file.string() + ": ", 0), 0u) << result.error;
    for (const std::string& part : c.said)
      EXPECT_NE(result.error.find(part), std::string::npos) << result.error << "\nlacks: " << part;
    EXPECT_EQ(FilesUnder(data.path()), before);
  }
}

// `zigbeat --import` says it as it says its other refusals: one line, exit code 1.
TEST(ImportCommand, SaysInOneLineThatADeviceIsNoSong) {
  test::TempDir data("zigbeat-import");
  Options o;
  o.importSong = "/dev/zero";
  o.dataDir = data.path().string();
  o.assets = Assets().string();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = RunGame(o);
  const std::string said = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("/dev/zero: not a regular file"), std::string::npos) << said;
  EXPECT_TRUE(FilesUnder(data.path()).empty());
}

// An OGG without its last pages claims a length of 2^63 frames; what decodes of it is a
// song of 55 s, and a level is made of that.
TEST(ImportOfACutFile, KeepsWhatDecodes) {
  test::TempDir songs("zigbeat-import-songs"), data("zigbeat-import");
  const fs::path cut = songs.path() / "cut.ogg";
  CutShort(ShippedSong(), cut, fs::file_size(ShippedSong()) * 8 / 10);
  std::string error;
  const auto whole = DecodeSong(ShippedSong(), error);
  const auto decoded = DecodeSong(cut, error);
  ASSERT_TRUE(whole && decoded) << error;
  EXPECT_FALSE(whole->damaged);
  EXPECT_TRUE(decoded->damaged);
  EXPECT_GT(decoded->Seconds(), 0.7 * whole->Seconds());
  EXPECT_LT(decoded->Seconds(), 0.9 * whole->Seconds());
  const ImportResult result = ImportSong(data.path(), cut, ImportDifficulty::kNormal, false);
  EXPECT_TRUE(result.ok) << result.error;
}

// ---------------------------------------------------------------- the same song, however held

// A shipped song's first 30 s, as a plain stereo 44.1 kHz WAV and as an eight-channel
// 192 kHz one (its left and right on alternate channels, brought up by linear
// interpolation): the import hears the same beats in both.
TEST(ManyChannelHighRateSong, HasTheBeatsOfItsStereoVersion) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(ShippedSong().c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr);
  ASSERT_EQ(info.channels, 2);
  ASSERT_EQ(info.samplerate, 44100);
  std::vector<float> stereo(static_cast<size_t>(30 * 44100 * 2));
  stereo.resize(static_cast<size_t>(sf_readf_float(sf, stereo.data(), 30 * 44100) * 2));
  sf_close(sf);
  const long frames = static_cast<long>(stereo.size() / 2);

  test::TempDir songs("zigbeat-import-songs"), data("zigbeat-import");
  const fs::path plain = songs.path() / "plain.wav", many = songs.path() / "many.wav";
  ASSERT_TRUE(WriteWav(plain, 44100, 2, frames,
                       [&](long f, int c) { return stereo[static_cast<size_t>(2 * f + c)]; }));
  constexpr int kRate = 192000;
  const long manyFrames = static_cast<long>(static_cast<double>(frames - 1) * kRate / 44100);
  ASSERT_TRUE(WriteWav(many, kRate, 8, manyFrames, [&](long f, int c) {
    const double at = static_cast<double>(f) * 44100 / kRate;
    const size_t i = static_cast<size_t>(at);
    const float w = static_cast<float>(at - static_cast<double>(i));
    const size_t side = static_cast<size_t>(c % 2);
    return (1 - w) * stereo[2 * i + side] + w * stereo[2 * (i + 1) + side];
  }));

  std::string error;
  const auto plainSong = DecodeSong(plain, error);
  const auto manySong = DecodeSong(many, error);
  ASSERT_TRUE(plainSong && manySong) << error;
  EXPECT_NEAR(manySong->Seconds(), plainSong->Seconds(), 0.001);
  const SongBeats plainBeats = FindBeats(*plainSong), manyBeats = FindBeats(*manySong);
  EXPECT_TRUE(plainBeats.steady);
  EXPECT_TRUE(manyBeats.steady);
  EXPECT_NEAR(manyBeats.grid.Bpm(), plainBeats.grid.Bpm(), 0.05);
  ASSERT_EQ(manyBeats.beats.size(), plainBeats.beats.size());
  double furthest = 0;
  for (size_t k = 0; k < plainBeats.beats.size(); ++k)
    furthest = std::max(furthest, std::abs(manyBeats.beats[k] - plainBeats.beats[k]));
  EXPECT_LE(furthest, 0.003) << "a beat moved by " << furthest * 1000 << " ms";
  std::printf("%zu beats, %.2f ms apart at most; %.2f and %.2f bpm\n", plainBeats.beats.size(),
              furthest * 1000, plainBeats.grid.Bpm(), manyBeats.grid.Bpm());
  ASSERT_TRUE(plainSong->loudness && manySong->loudness);

  const ImportResult result = ImportSong(data.path(), many, ImportDifficulty::kNormal, false);
  EXPECT_TRUE(result.ok) << result.error;
}

// The blocks a song is decoded in change nothing the analysis keeps of it.
TEST(StreamedSong, KeepsTheSameWhateverTheBlocks) {
  const int rate = 48000, channels = 3;
  const long frames = 5 * rate + 77;
  std::vector<float> samples(static_cast<size_t>(frames * channels));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(std::sin(0.001 * static_cast<double>(i * i % 100003)) *
                                    (i % 9000 < 300 ? 0.9 : 0.1));
  auto streamed = [&](const std::vector<long>& blocks) {
    StreamedSong song(rate, channels);
    long at = 0;
    for (size_t b = 0; at < frames; ++b) {
      const long count = std::min(blocks[b % blocks.size()], frames - at);
      song.Add(samples.data() + at * channels, count);
      at += count;
    }
    return song.Finish();
  };
  const DecodedSong whole = streamed({frames});
  EXPECT_EQ(whole.frames, frames);
  EXPECT_EQ(whole.analysisRate, 12000);
  EXPECT_EQ(whole.analysis.size(), static_cast<size_t>(frames / 4));
  EXPECT_EQ(whole.stretchEnergy.size(), static_cast<size_t>((frames - 1) / whole.stretchFrames));
  for (const std::vector<long>& blocks :
       std::vector<std::vector<long>>{{1}, {4096}, {7, 1000, 65537, 3}, {frames - 1, 1}}) {
    SCOPED_TRACE(blocks.front());
    const DecodedSong song = streamed(blocks);
    EXPECT_EQ(song.frames, whole.frames);
    EXPECT_EQ(song.analysis, whole.analysis);
    EXPECT_EQ(song.stretchEnergy, whole.stretchEnergy);
    EXPECT_EQ(song.stretchBrightness, whole.stretchBrightness);
    ASSERT_TRUE(song.loudness && whole.loudness);
    EXPECT_DOUBLE_EQ(*song.loudness, *whole.loudness);
  }
}

}  // namespace
}  // namespace zb::import_test
