// The zigbeat-compose command line: bad descriptors and soundfonts stop it with one line and
// no output; the same descriptor gives the same files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The id agrees with the file name WriteDescriptor uses by default, 9.json. Tests make their
// variants by replacing exact pieces of this text, so a change of spacing or value here must be
// made in those pieces too.
const char* kGoodDescriptor =
    R"({"id": 9, "name": "Test Tune", "tempo": 120, "key": "A minor", "style": "house",)"
    R"( "length": 62, "seed": 5, "density": 0.5, "speed": 500, "type": 1, "price": 0})";

// Binary mode keeps the bytes as they are, since callers compare whole files. A file that cannot
// be opened reads as an empty string.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test an assets folder of its own, holding just a songs folder at the start. The
// process id and the test name in its path keep tests that run at the same time out of each
// other's files.
class ComposeCli : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("zigbeat-compose-test-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process with the same id may have been killed before its TearDown; its files
    // would show up in Outputs.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "songs");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteDescriptor(const std::string& text, int id = 9) {
    std::ofstream(dir_ / "songs" / (std::to_string(id) + ".json")) << text;
  }

  // Runs the tool on our folder; returns its exit code, stderr in *err.
  int Run(const std::string& args, std::string* err, const fs::path& assets = {}) {
    const fs::path errFile = dir_ / "stderr.txt";
    // The shell splits args into words, so a test passes several options in one string.
    const std::string command = std::string(ZIGBEAT_COMPOSE_EXE) + " --assets " +
                                (assets.empty() ? dir_ : assets).string() + " " + args +
                                " >/dev/null 2>" + errFile.string();
    const int status = std::system(command.c_str());
    *err = Read(errFile);
    // The capture lies inside the test's folder, so it must go before Outputs lists what the tool
    // wrote.
    fs::remove(errFile);
    // A tool ended by a signal gives -1, which matches neither 0 nor 1, so a crash cannot pass for
    // an orderly refusal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Every file under the folder except the descriptors.
  std::vector<std::string> Outputs() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.is_regular_file() && e.path().parent_path() != dir_ / "songs")
        files.push_back(fs::relative(e.path(), dir_).string());
    return files;
  }

  fs::path dir_;
};

TEST_F(ComposeCli, BadDescriptorStopsWithOneLineNamingFileAndField) {
  struct Case {
    const char* what;
    std::string text;
    const char* field;
  };
  const std::string good = kGoodDescriptor;
  // Changes the first match in a copy, leaving the good text whole for the next case. A piece that
  // is not found makes std::string::replace throw, so a case cannot silently test the unchanged
  // descriptor.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const Case cases[] = {
      {"missing field", replace(R"("tempo": 120, )", ""), "tempo"},
      {"tempo too fast", replace(R"("tempo": 120)", R"("tempo": 200)"), "tempo"},
      {"wrong type", replace(R"("tempo": 120)", R"("tempo": "fast")"), "tempo"},
      {"length too short", replace(R"("length": 62)", R"("length": 30)"), "length"},
      {"unknown key", replace(R"("A minor")", R"("H minor")"), "key"},
      {"unknown style", replace(R"("house")", R"("polka")"), "style"},
      {"id not the file name", replace(R"("id": 9)", R"("id": 4)"), "id"},
      {"seed not an integer", replace(R"("seed": 5)", R"("seed": 5.5)"), "seed"},
      // Quoted short and without recursion: a whole quote overflowed the stack.
      {"tempo nested deep",
       replace(R"("tempo": 120)",
               "\"tempo\": " + std::string(200000, '[') + std::string(200000, ']')),
       "tempo"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same 9.json, so just one fault is present at a time.
    WriteDescriptor(c.text);
    std::string err;
    EXPECT_EQ(Run("--level 9", &err), 1) << c.what;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
    EXPECT_LT(err.size(), 400u) << c.what << ": " << err.substr(0, 400);
    EXPECT_NE(err.find("songs/9.json"), std::string::npos) << c.what << ": " << err;
    // The field is looked for with its quotes, so a short name such as id cannot match inside
    // another word.
    EXPECT_NE(err.find(std::string("\"") + c.field + "\""), std::string::npos)
        << c.what << ": " << err;
    EXPECT_TRUE(Outputs().empty()) << c.what;
  }
}

TEST_F(ComposeCli, AllStopsBeforeWritingWhenOneDescriptorIsBad) {
  std::string good = kGoodDescriptor;
  std::string eight = good;
  // 7 is the length of the replaced text, from the opening quote to the digit 9.
  eight.replace(eight.find(R"("id": 9)"), 7, R"("id": 8)");
  WriteDescriptor(eight, 8);
  WriteDescriptor(R"({"id": 9})");
  std::string err;
  EXPECT_EQ(Run("--all --taps-only", &err), 1);
  EXPECT_NE(err.find("songs/9.json"), std::string::npos) << err;
  // Level 8 is valid and comes first by number, so an empty folder shows that its files were not
  // written before level 9 was refused.
  EXPECT_TRUE(Outputs().empty());
}

TEST_F(ComposeCli, UnreadableSoundfontStopsWithOneLineNamingIt) {
  WriteDescriptor(kGoodDescriptor);
  const fs::path fake = dir_ / "broken.sf2";
  std::ofstream(fake) << "not a soundfont";
  // Two ways to fail: a file that exists but holds no soundfont, and a path where there is no
  // file.
  for (const fs::path& font : {fake, dir_ / "missing.sf2"}) {
    std::string err;
    EXPECT_EQ(Run("--level 9 --effects --soundfont " + font.string(), &err), 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(font.string()), std::string::npos) << err;
    auto outputs = Outputs();
    // The fake font is the test's own file in the listed folder, not output of the tool.
    std::erase(outputs, "broken.sf2");
    EXPECT_TRUE(outputs.empty());
  }
}

TEST_F(ComposeCli, SameDescriptorTwiceGivesIdenticalTapFiles) {
  WriteDescriptor(kGoodDescriptor);
  std::string err;
  ASSERT_EQ(Run("--level 9 --taps-only", &err), 0) << err;
  const std::string taps = Read(dir_ / "taps" / "9.taps");
  const std::string json = Read(dir_ / "taps" / "9.json");
  ASSERT_FALSE(taps.empty());
  EXPECT_EQ(taps.substr(0, 9), "0.000000\n");
  // Without this the second comparison could read the first run's files and pass even if nothing
  // was written.
  fs::remove_all(dir_ / "taps");
  ASSERT_EQ(Run("--level 9 --taps-only", &err), 0) << err;
  EXPECT_EQ(Read(dir_ / "taps" / "9.taps"), taps);
  EXPECT_EQ(Read(dir_ / "taps" / "9.json"), json);
  // Only the two files, no temporaries left beside them.
  auto outputs = Outputs();
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs, (std::vector<std::string>{"taps/9.json", "taps/9.taps"}));
}

TEST_F(ComposeCli, WritesTheSongAndEffects) {
  WriteDescriptor(kGoodDescriptor);
  std::string err;
  ASSERT_EQ(Run("--level 9 --effects", &err), 0) << err;
  auto outputs = Outputs();
  // Directory iteration has no fixed order, so the list is sorted before it is compared.
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs,
            (std::vector<std::string>{"Musics/9.ogg", "Sounds/BuySong.ogg", "Sounds/Click.ogg",
                                      "Sounds/Die.ogg", "Sounds/EndGame.ogg", "Sounds/Play.ogg",
                                      "Sounds/Win.ogg", "taps/9.json", "taps/9.taps"}));
  EXPECT_GT(fs::file_size(dir_ / "Musics" / "9.ogg"), 300'000u);
}

// The committed song and effects are what the tool makes from the committed descriptor:
// the content is committed, so a fresh run must give the same bytes.
TEST_F(ComposeCli, CommittedSongAndEffectsMatchAFreshRender) {
  const fs::path shipped = ZIGBEAT_TEST_ASSETS;
  // Only the descriptor is copied, and the tool writes into the test's folder, so the committed
  // files stay untouched.
  fs::copy_file(shipped / "songs" / "1.json", dir_ / "songs" / "1.json");
  std::string err;
  ASSERT_EQ(Run("--level 1 --effects", &err), 0) << err;
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files on a mismatch.
  EXPECT_TRUE(Read(dir_ / "Musics" / "1.ogg") == Read(shipped / "Musics" / "1.ogg"))
      << "assets/Musics/1.ogg is not what its descriptor renders to now";
  for (const char* effect : {"Click", "BuySong", "Play", "Win", "Die", "EndGame"}) {
    const std::string name = std::string("Sounds/") + effect + ".ogg";
    EXPECT_TRUE(Read(dir_ / name) == Read(shipped / name)) << name;
  }
}

}  // namespace
