// Clips by asset path: file formats, the extension order, the cache, and bad files.
#include "platform/sound/audio_clip.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/log.h"
#include "sound_test_util.h"

namespace zb {
namespace {

using test::Sine;
using test::WriteSound;

class AudioClipCacheTest : public ::testing::Test {
 protected:
  // Writes a stereo tone of `seconds` at <assets>/<clipPath><ext>.
  void WriteTone(const std::string& clipPath, const std::string& ext, double seconds) {
    WriteSound(assets() / (clipPath + ext), Sine(440.0, seconds, 44100, 2, 0.5), 44100, 2);
  }
  const std::filesystem::path& assets() const { return dir_.path(); }

  test::TempDir dir_{"zigbeat-sound"};
  AudioClipCache cache_;
};

TEST_F(AudioClipCacheTest, LoadsEachFormatByPathWithoutExtension) {
  for (const std::string ext : {".ogg", ".wav", ".flac"}) {
    SCOPED_TRACE(ext);
    const std::string clipPath = "Musics/song" + ext.substr(1);
    WriteTone(clipPath, ext, 0.5);
    LogCapture log;
    AudioClip clip = cache_.Load(assets(), clipPath);
    ASSERT_FALSE(clip.empty());
    EXPECT_EQ(clip.name(), clipPath);
    EXPECT_EQ(clip.path().extension(), ext);
    EXPECT_EQ(clip.sampleRate(), 44100);
    EXPECT_EQ(clip.channels(), 2);
    EXPECT_NEAR(clip.seconds(), 0.5, 0.01);
    EXPECT_EQ(clip.samples().size(), static_cast<size_t>(clip.frames()) * 2);
    EXPECT_EQ(log.lines(), 0) << log.text();
  }
}

TEST_F(AudioClipCacheTest, PrefersOggThenWavThenFlac) {
  struct Case {
    std::vector<std::string> present;
    std::string expected;
  };
  const Case cases[] = {
      {{".ogg", ".wav", ".flac"}, ".ogg"},
      {{".wav", ".flac"}, ".wav"},
      {{".flac"}, ".flac"},
      {{".ogg", ".flac"}, ".ogg"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string clipPath = "Effects/" + std::to_string(n++);
    for (const std::string& ext : c.present) WriteTone(clipPath, ext, 0.1);
    SCOPED_TRACE(clipPath);
    EXPECT_EQ(cache_.Load(assets(), clipPath).path().extension(), c.expected);
  }
}

TEST_F(AudioClipCacheTest, WavSamplesDecodeExactly) {
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321, 7};
  WriteSound(assets() / "exact.wav", samples, 22050, 1);
  AudioClip clip = cache_.Load(assets(), "exact");
  ASSERT_FALSE(clip.empty());
  EXPECT_EQ(clip.sampleRate(), 22050);
  EXPECT_EQ(clip.channels(), 1);
  EXPECT_EQ(std::vector<int16_t>(clip.samples().begin(), clip.samples().end()), samples);
}

TEST_F(AudioClipCacheTest, DecodesEachPathOnceAndSharesTheSamples) {
  WriteTone("Musics/3", ".wav", 0.2);
  AudioClip first = cache_.Load(assets(), "Musics/3");
  std::filesystem::remove(assets() / "Musics/3.wav");
  AudioClip second = cache_.Load(assets(), "Musics/3");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(first.pcm(), second.pcm());
  EXPECT_EQ(cache_.size(), 1u);
}

// A song rewritten under its name since it was decoded (a player's song replaced, as a
// retry of its level must hear) is decoded again, whether it was loaded or preloaded; one
// left alone is not, and one replaced by a file of another kind is the new file.
TEST_F(AudioClipCacheTest, AFileRewrittenSinceItWasDecodedIsDecodedAgain) {
  for (const bool preload : {false, true}) {
    SCOPED_TRACE(preload ? "preloaded" : "loaded");
    const std::string clipPath = preload ? "Musics/pre" : "Musics/loaded";
    WriteTone(clipPath, ".wav", 0.2);
    if (preload) cache_.Preload(assets(), clipPath);
    const AudioClip first = cache_.Load(assets(), clipPath);
    ASSERT_NEAR(first.seconds(), 0.2, 0.01);
    EXPECT_EQ(cache_.Load(assets(), clipPath).pcm(), first.pcm()) << "unchanged: kept";
    WriteTone(clipPath, ".wav", 0.4);  // the same file, rewritten in place
    const AudioClip second = cache_.Load(assets(), clipPath);
    EXPECT_NE(second.pcm(), first.pcm());
    EXPECT_NEAR(second.seconds(), 0.4, 0.01);
    EXPECT_EQ(cache_.Load(assets(), clipPath).pcm(), second.pcm());
    WriteTone(clipPath, ".ogg", 0.3);  // another file, found first
    EXPECT_NEAR(cache_.Load(assets(), clipPath).seconds(), 0.3, 0.01);
  }
  // Rewritten while its preload was still being decoded: the file as it is now.
  WriteTone("Musics/racing", ".wav", 0.2);
  cache_.Preload(assets(), "Musics/racing");
  WriteTone("Musics/racing", ".wav", 0.5);
  EXPECT_NEAR(cache_.Load(assets(), "Musics/racing").seconds(), 0.5, 0.01);
}

TEST_F(AudioClipCacheTest, PreloadedClipIsTheOneLoadedAndDecodedOnce) {
  WriteTone("Musics/7", ".ogg", 0.3);
  cache_.Preload(assets(), "Musics/7");
  cache_.Preload(assets(), "Musics/7");  // already on its way: no second decode
  EXPECT_EQ(cache_.size(), 1u);
  AudioClip clip = cache_.Load(assets(), "Musics/7");
  ASSERT_FALSE(clip.empty());
  EXPECT_NEAR(clip.seconds(), 0.3, 0.01);
  std::filesystem::remove(assets() / "Musics/7.ogg");
  EXPECT_EQ(cache_.Load(assets(), "Musics/7").pcm(), clip.pcm());

  LogCapture log;
  cache_.Preload(assets(), "Musics/404");  // decoded elsewhere, reported once
  EXPECT_TRUE(cache_.Load(assets(), "Musics/404").empty());
  EXPECT_EQ(log.lines(), 1) << log.text();
}

// Leaving a scene forgets the clips nobody holds any more (a level's song), so they do not
// stay for the rest of the run: a clip still held stays the one the cache hands out, one no
// longer held is decoded afresh, and a clip on its way or a missing one is left alone.
TEST_F(AudioClipCacheTest, ForgetUnheldKeepsWhatIsHeldAndLetsTheRestGo) {
  WriteTone("Musics/held", ".wav", 0.1);
  WriteTone("Musics/left", ".wav", 0.1);
  WriteTone("Musics/coming", ".wav", 0.1);
  const AudioClip held = cache_.Load(assets(), "Musics/held");
  (void)cache_.Load(assets(), "Musics/left");
  cache_.Preload(assets(), "Musics/coming");
  {
    LogCapture log;
    EXPECT_TRUE(cache_.Load(assets(), "Musics/none").empty());
    EXPECT_EQ(log.lines(), 1);
  }
  ASSERT_EQ(cache_.size(), 4u);

  cache_.ForgetUnheld();
  EXPECT_EQ(cache_.size(), 3u) << "only the clip nobody held goes";
  EXPECT_EQ(cache_.Load(assets(), "Musics/held").pcm(), held.pcm());
  const AudioClip again = cache_.Load(assets(), "Musics/left");
  ASSERT_FALSE(again.empty()) << "decoded again from its file";
  EXPECT_EQ(again.frames(), held.frames());
  EXPECT_FALSE(cache_.Load(assets(), "Musics/coming").empty());
  LogCapture log;
  EXPECT_TRUE(cache_.Load(assets(), "Musics/none").empty());
  EXPECT_EQ(log.lines(), 0) << "a missing clip is still remembered: " << log.text();
}

// A clip read from a file lets its samples go when a device asks (it holds its own copy or
// needs none) and reads them back for another; one made in memory keeps them.
TEST_F(AudioClipCacheTest, OnlyAClipReadFromAFileLetsItsSamplesGo) {
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321, 7};
  WriteSound(assets() / "exact.wav", samples, 22050, 1);
  const AudioClip file = cache_.Load(assets(), "exact");
  EXPECT_TRUE(file.ReleaseSamples());
  EXPECT_FALSE(file.ReleaseSamples()) << "gone already";
  EXPECT_TRUE(file.samplesReleased());
  EXPECT_TRUE(file.samples().empty());
  EXPECT_EQ(file.frames(), 8) << "the length stays";
  EXPECT_EQ(file.sampleRate(), 22050);
  EXPECT_EQ(file.SamplesAgain(), samples);

  // The file changed meanwhile: nothing is played in its place, with one line naming it.
  WriteSound(assets() / "exact.wav", std::vector<int16_t>(5, 3), 22050, 1);
  {
    LogCapture log;
    EXPECT_TRUE(file.SamplesAgain().empty());
    EXPECT_EQ(log.lines(), 1);
    EXPECT_NE(log.text().find("exact.wav"), std::string::npos) << log.text();
  }

  const AudioClip made = AudioClip::FromSamples("made", 22050, 1, samples);
  EXPECT_FALSE(made.ReleaseSamples());
  EXPECT_EQ(std::vector<int16_t>(made.samples().begin(), made.samples().end()), samples);
  EXPECT_FALSE(AudioClip().ReleaseSamples());
}

// Loaded as the game loads it, a song (longer than the streamed threshold) keeps only its
// exact length, which the file is decoded through to learn; shorter clips keep their
// samples. A reader plays the song's samples back from any frame, and stops at its length.
TEST_F(AudioClipCacheTest, ASongLoadedKeepsOnlyItsLengthAndReadsBackFromAnyFrame) {
  constexpr int kRate = 8000;
  struct Case {
    const char* clipPath;
    double seconds;
    bool streamed;
  };
  for (const Case& c : {Case{"Sounds/short", 2.0, false},
                        Case{"Musics/just_over", kStreamedClipSeconds + 0.01, true},
                        Case{"Musics/long", 31.0, true}}) {
    SCOPED_TRACE(c.clipPath);
    const std::vector<int16_t> samples = Sine(440.0, c.seconds, kRate, 2, 0.5);
    WriteSound(assets() / (std::string(c.clipPath) + ".wav"), samples, kRate, 2);
    LogCapture log;
    const AudioClip clip = cache_.Load(assets(), c.clipPath);
    ASSERT_FALSE(clip.empty());
    EXPECT_EQ(clip.streamed(), c.streamed);
    EXPECT_EQ(clip.samples().empty(), c.streamed);
    EXPECT_EQ(clip.frames(), static_cast<int64_t>(samples.size() / 2));
    EXPECT_EQ(clip.SamplesAgain(), samples);

    auto reader = AudioFileReader::Open(clip);
    ASSERT_NE(reader, nullptr);
    for (int64_t from : {int64_t{0}, clip.frames() / 3, clip.frames() - 5}) {
      ASSERT_TRUE(reader->Seek(from));
      std::vector<int16_t> got(2 * 1000);
      const int64_t frames = reader->Read(got);
      EXPECT_EQ(frames, std::min<int64_t>(1000, clip.frames() - from)) << from;
      got.resize(static_cast<size_t>(frames) * 2);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), samples.begin() + from * 2)) << from;
    }
    std::vector<int16_t> past(2 * 10);
    EXPECT_EQ(reader->Read(past), 0) << "nothing past the end";
    EXPECT_EQ(log.lines(), 0) << log.text();
  }
}

// A clip path from a template never reaches a file outside the assets folder, even one
// that is there.
TEST_F(AudioClipCacheTest, APathOutsideTheAssetsFolderIsRefusedWithOneLine) {
  WriteTone("Musics/inside", ".wav", 0.1);
  LogCapture log;
  EXPECT_TRUE(cache_.Load(assets() / "Musics", "../Musics/inside").empty());
  EXPECT_TRUE(AudioClipCache::FindFile(assets() / "Musics", "../Musics/inside").empty());
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("'../Musics/inside' names a file outside the assets folder"))
      << log.text();
}

TEST_F(AudioClipCacheTest, MissingPathWarnsOnceNamingThePathsTried) {
  LogCapture log;
  EXPECT_TRUE(cache_.Load(assets(), "Musics/404").empty());
  EXPECT_TRUE(cache_.Load(assets(), "Musics/404").empty());
  EXPECT_EQ(log.lines(), 1) << log.text();
  for (const char* ext : {".ogg", ".wav", ".flac"}) {
    EXPECT_TRUE(log.Contains((assets() / "Musics/404").string() + ext)) << log.text();
  }
  EXPECT_TRUE(cache_.Load(assets(), "Musics/405").empty());
  EXPECT_EQ(log.lines(), 2) << "another missing path gets its own line";
}

TEST_F(AudioClipCacheTest, BadFileGivesOneLineNamingItAndAnEmptyClip) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"garbage.ogg", std::string(4096, 'Z') + "not a sound"},
      {"empty.wav", ""},
      {"header-only.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(assets() / c.name, std::ios::binary);
      out << c.bytes;
    }
    const std::string clipPath = std::filesystem::path(c.name).stem().string();
    LogCapture log;
    EXPECT_TRUE(cache_.Load(assets(), clipPath).empty());
    EXPECT_TRUE(cache_.Load(assets(), clipPath).empty());
    EXPECT_EQ(log.lines(), 1) << log.text();
    EXPECT_TRUE(log.Contains((assets() / c.name).string())) << log.text();
  }
}

TEST_F(AudioClipCacheTest, CorruptFileLineCarriesLibsndfileReason) {
  {
    std::ofstream out(assets() / "broken.ogg", std::ios::binary);
    out << std::string(2048, '\x01');
  }
  SF_INFO info{};
  ASSERT_EQ(sf_open((assets() / "broken.ogg").c_str(), SFM_READ, &info), nullptr);
  const std::string reason = sf_strerror(nullptr);
  LogCapture log;
  EXPECT_TRUE(DecodeAudioFile(assets() / "broken.ogg", "broken").empty());
  EXPECT_EQ(log.lines(), 1);
  EXPECT_TRUE(log.Contains((assets() / "broken.ogg").string() + "': " + reason)) << log.text();
}

// A sound file cut short (a partial download) or whose header claims an absurd length: the
// clip holds what the file really has, or is silent, and the game goes on with one line.
TEST_F(AudioClipCacheTest, DamagedLengthNeverStopsTheGame) {
  std::ifstream in(std::filesystem::path(ZIGBEAT_TEST_ASSETS) / "Sounds/Click.ogg",
                   std::ios::binary);
  const std::string click((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(click.size(), 1000u);
  for (size_t keep : {click.size() / 3, click.size() / 2, click.size() * 4 / 5}) {
    SCOPED_TRACE(keep);
    std::ofstream(assets() / "cut.ogg", std::ios::binary | std::ios::trunc)
        << click.substr(0, keep);
    LogCapture log;
    AudioClip clip = DecodeAudioFile(assets() / "cut.ogg", "cut");
    EXPECT_LE(log.lines(), 1) << log.text();
    EXPECT_LT(clip.seconds(), 5.0);
  }

  // A FLAC header claiming 2^36 - 1 frames for half a second of sound.
  WriteSound(assets() / "long.flac", Sine(440.0, 0.5, 44100, 2, 0.5), 44100, 2);
  std::fstream flac(assets() / "long.flac", std::ios::binary | std::ios::in | std::ios::out);
  char info[8];
  flac.seekg(18);  // "fLaC", the block header, then 10 bytes before the rate and count
  flac.read(info, 8);
  info[3] |= 0x0f;
  for (int i = 4; i < 8; ++i) info[i] = static_cast<char>(0xff);
  flac.seekp(18);
  flac.write(info, 8);
  flac.close();
  SF_INFO sfInfo{};
  SNDFILE* sf = sf_open((assets() / "long.flac").c_str(), SFM_READ, &sfInfo);
  ASSERT_NE(sf, nullptr);
  sf_close(sf);
  ASSERT_EQ(sfInfo.frames, (sf_count_t(1) << 36) - 1) << "the header claims the absurd count";
  AudioClip clip = DecodeAudioFile(assets() / "long.flac", "long");
  EXPECT_NEAR(clip.seconds(), 0.5, 0.01);
}

TEST_F(AudioClipCacheTest, OverlongClipKeepsItsStartAndOddRatesAreRefused) {
  // A little past the longest clip, at a low rate to keep the file small.
  const int rate = 1000;
  WriteSound(assets() / "endless.wav",
             std::vector<int16_t>(static_cast<size_t>(kMaxClipSeconds + 2) * rate, 100), rate, 1);
  LogCapture log;
  AudioClip clip = DecodeAudioFile(assets() / "endless.wav", "endless");
  EXPECT_DOUBLE_EQ(clip.seconds(), kMaxClipSeconds);
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("longer than 20 minutes")) << log.text();

  WriteSound(assets() / "bats.wav", Sine(440.0, 0.01, 384000, 1, 0.5), 384000, 1);
  LogCapture rates;
  EXPECT_TRUE(DecodeAudioFile(assets() / "bats.wav", "bats").empty());
  EXPECT_EQ(rates.lines(), 1);
  EXPECT_TRUE(rates.Contains("bad sample rate 384000")) << rates.text();
}

TEST_F(AudioClipCacheTest, MoreThanTwoChannelsIsRefusedWithOneLine) {
  WriteSound(assets() / "surround.wav", Sine(440.0, 0.1, 44100, 3, 0.5), 44100, 3);
  LogCapture log;
  EXPECT_TRUE(cache_.Load(assets(), "surround").empty());
  EXPECT_EQ(log.lines(), 1);
  EXPECT_TRUE(log.Contains("3 channels")) << log.text();
}

TEST(AudioClipTest, FromSamplesRefusesUnusableLayouts) {
  struct Case {
    int rate;
    int channels;
    size_t samples;
    bool empty;
    int lines;
  };
  const Case cases[] = {
      {44100, 1, 100, false, 0}, {44100, 2, 100, false, 0}, {44100, 2, 101, true, 1},
      {0, 1, 100, true, 1},      {44100, 3, 99, true, 1},   {44100, 0, 100, true, 1},
      {44100, 1, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.samples);
    LogCapture log;
    AudioClip clip =
        AudioClip::FromSamples("made", c.rate, c.channels, std::vector<int16_t>(c.samples, 100));
    EXPECT_EQ(clip.empty(), c.empty);
    EXPECT_EQ(log.lines(), c.lines) << log.text();
    if (!clip.empty()) {
      EXPECT_EQ(clip.frames(), static_cast<int64_t>(c.samples) / c.channels);
      EXPECT_DOUBLE_EQ(clip.seconds(), static_cast<double>(clip.frames()) / c.rate);
    }
  }
}

TEST(AudioClipTest, EmptyClipReadsAsNothing) {
  AudioClip clip;
  EXPECT_TRUE(clip.empty());
  EXPECT_EQ(clip.frames(), 0);
  EXPECT_EQ(clip.seconds(), 0.0);
  EXPECT_TRUE(clip.samples().empty());
  EXPECT_TRUE(clip.name().empty());
}

}  // namespace
}  // namespace zb
