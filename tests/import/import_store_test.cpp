// The player's levels folder: what an import keeps, what --play finds, what a removal takes
// away, and the songs no level can be made of, which leave the folder as it was.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>

#include "app/game_host.h"
#include "app/game_rooms.h"
#include "app/play_report.h"
#include "app/replay_file.h"
#include "app/runner.h"
#include "data/data_manager.h"
#include "data/get_data_on_game.h"
#include "import/song_analysis.h"
#include "import_test_support.h"
#include "platform/inside_folder.h"
#include "platform/log.h"
#include "platform/store/memory_store.h"

namespace zb::import_test {
namespace {

void WriteWav(const fs::path& file, const std::vector<float>& samples, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  sf_write_float(sf, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(sf);
}

// A drum-like hit at each of the given times: a low thump and a bright ring, fading in 40 ms.
std::vector<float> Hits(const std::vector<double>& times, double seconds, int rate) {
  std::vector<float> s(static_cast<size_t>(seconds * rate), 0.0f);
  for (double t : times)
    for (int i = 0; i < rate / 8; ++i) {
      const size_t at = static_cast<size_t>(t * rate) + static_cast<size_t>(i);
      const double x = static_cast<double>(i) / rate;
      if (at < s.size())
        s[at] +=
            static_cast<float>(0.5 * std::exp(-x / 0.04) *
                               (std::sin(2 * M_PI * 80 * x) + 0.5 * std::sin(2 * M_PI * 1500 * x)));
    }
  return s;
}

std::vector<double> Every(double gap, double seconds) {
  std::vector<double> t;
  for (double x = 0.5; x < seconds; x += gap) t.push_back(x);
  return t;
}

// ---------------------------------------------------------------- songs no level is made of

struct BadSong {
  const char* what;
  std::function<void(const fs::path& file)> make;  // writes the song
  const char* fileName;
  std::optional<std::string> name;
  std::vector<std::string> said;  // what the one line says
};

TEST(ImportRefuses, EachBadSongWithOneClearLineAndWritesNothing) {
  const int rate = 22050;
  std::mt19937 random(11);
  std::vector<double> scattered;
  for (double t = 0.5; t < 40; t += std::uniform_real_distribution<double>(0.07, 0.9)(random))
    scattered.push_back(t);
  const BadSong cases[] = {
      {"not audio",
       [](const fs::path& f) { std::ofstream(f) << "just some words\n"; },
       "notes.ogg",
       {},
       {"notes.ogg", "not an audio file"}},
      {"silence",
       [&](const fs::path& f) { WriteWav(f, std::vector<float>(30 * rate, 0.0f), rate); },
       "quiet.wav",
       {},
       {"quiet.wav", "silent"}},
      {"shorter than 20 s",
       [&](const fs::path& f) { WriteWav(f, Hits(Every(0.5, 12), 12, rate), rate); },
       "short.wav",
       {},
       {"short.wav", "12 s", "at least 20 s"}},
      {"over 20 minutes",
       [&](const fs::path& f) {
         WriteWav(f, std::vector<float>(static_cast<size_t>(20.5 * 60 * 8000), 0.01f), 8000);
       },
       "long.wav",
       {},
       {"long.wav", "longer than 20 minutes"}},
      {"no steady beat",
       [&](const fs::path& f) { WriteWav(f, Hits(scattered, 40, rate), rate); },
       "scattered.wav",
       {},
       {"scattered.wav", "no steady beat", "authoring mode"}},
      {"a name that climbs out",
       [&](const fs::path& f) { WriteWav(f, Hits(Every(0.5, 30), 30, rate), rate); },
       "clicks.wav",
       "../../outside",
       {"../../outside", "cannot be a level's name"}},
      {"a name with a folder",
       [&](const fs::path& f) { WriteWav(f, Hits(Every(0.5, 30), 30, rate), rate); },
       "clicks.wav",
       "mine/song",
       {"mine/song", "cannot be a level's name"}},
      {"a name that is not UTF-8",
       [&](const fs::path& f) { WriteWav(f, Hits(Every(0.5, 30), 30, rate), rate); },
       "clicks.wav",
       "caf\xe9",
       {"--name", "not UTF-8"}},
      {"no such file", [](const fs::path&) {}, "absent.ogg", {}, {"absent.ogg", "no such file"}},
  };
  for (const BadSong& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir songs("zigbeat-import-songs"), data("zigbeat-import");
    const fs::path file = songs.path() / c.fileName;
    c.make(file);
    const std::vector<std::string> before = FilesUnder(data.path());
    ImportRequest request;
    request.song = file;
    request.name = c.name;
    const ImportResult result = PlayerLevelStore(data.path(), Assets()).Import(request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
    for (const std::string& part : c.said)
      EXPECT_NE(result.error.find(part), std::string::npos) << result.error << "\nlacks: " << part;
    EXPECT_EQ(FilesUnder(data.path()), before);
  }
}

// A steady beat of plain hits is music enough: the refusals above are the songs', not the hits'.
TEST(ImportRefuses, NotASteadyBeatOfPlainHits) {
  test::TempDir songs("zigbeat-import-songs"), data("zigbeat-import");
  const fs::path file = songs.path() / "clicks.wav";
  WriteWav(file, Hits(Every(0.5, 40), 40, 22050), 22050);
  const ImportResult result = ImportSong(data.path(), file, ImportDifficulty::kNormal, false);
  EXPECT_TRUE(result.ok) << result.error;
}

// ---------------------------------------------------------------- the levels folder

TEST(PlayerLevels, AnImportIsKeptPlayedAndRemovedWithItsKeys) {
  test::TempDir data("zigbeat-import");
  PlayerLevelStore store(data.path(), Assets());
  EXPECT_TRUE(store.List().empty()) << "no folder yet: no levels";

  // What an import killed half-way left behind (its process is long gone) is cleared away.
  const fs::path folder = PlayerLevelStore::FolderIn(data.path());
  fs::create_directories(folder / ".import-999999999-10001" / "Musics");
  std::ofstream(folder / ".import-999999999-10001" / "level.taps") << "0\n";

  const fs::path song = Assets() / "Musics" / "1.ogg";
  const ImportResult result = ImportSong(data.path(), song, ImportDifficulty::kNormal, false);
  ASSERT_TRUE(result.ok) << result.error;
  const int id = result.level.id;
  EXPECT_GE(id, kFirstPlayerLevelId);
  EXPECT_EQ(result.level.name, "1");
  // One song, three maps: easy, normal (the one asked for) and hard in three ids in a row,
  // one analysis under the song's first id.
  const std::string easy = std::to_string(id - 1), normal = std::to_string(id),
                    hard = std::to_string(id + 1);
  const std::vector<std::string> kept = {".lock",
                                         "Analysis",
                                         "Analysis/" + easy + ".bin",
                                         "Analysis/" + easy + ".json",
                                         "Maps",
                                         "Maps/" + easy + ".json",
                                         "Maps/" + normal + ".json",
                                         "Maps/" + hard + ".json",
                                         "Musics",
                                         "Musics/" + easy + ".ogg",
                                         "Musics/" + normal + ".ogg",
                                         "Musics/" + hard + ".ogg",
                                         "levels.json"};
  EXPECT_EQ(FilesUnder(folder), kept);
  // The song is copied as it is; its gain brings it to the shipped songs' loudness.
  std::ifstream a(song, std::ios::binary),
      b(folder / "Musics" / (std::to_string(id) + ".ogg"), std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b)));
  std::string error;
  auto decoded = DecodeSong(song, error);
  ASSERT_TRUE(decoded);
  const double loudness = *IntegratedLoudness(*decoded);
  EXPECT_NEAR(20 * std::log10(result.level.gain), kTargetLoudness - loudness, 0.01);

  const std::vector<PlayerLevel> listed = store.List();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].id, id);
  EXPECT_EQ(listed[1].strLine, result.level.strLine);
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(listed[d].difficulty, d);
    EXPECT_EQ(listed[d].songId, id - 1);
    EXPECT_GT(listed[d].bpm, 60);
  }
  // Each harder map has more corners than the one before it.
  EXPECT_LT(listed[0].strLine.size(), listed[1].strLine.size());
  EXPECT_LT(listed[1].strLine.size(), listed[2].strLine.size());
  EXPECT_EQ(listed[0].sourceFile, "1.ogg");

  // --play finds it in the data folder, as it finds a shipped level in the assets.
  const PlayReport played = PlayPlayerLevel(data.path(), id);
  EXPECT_EQ(played.result, "win") << played.error;
  EXPECT_EQ(played.stars, 3);

  // A second import gets the next id; removing the first takes its files, its entry and its
  // keys, and nothing of the second's or of a shipped level's.
  const ImportResult second =
      ImportSong(data.path(), song, ImportDifficulty::kEasy, false, /*again=*/true);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.level.id, id + 2) << "past the first song's three ids: its easy map";
  MemoryStore progress;
  for (int level : {1, id - 1, id, id + 1, second.level.id}) {
    progress.SetInt(DATAMANAGER::KeyStarLevel + std::to_string(level), 3);
    progress.SetInt(DATAMANAGER::KeyPerfect + std::to_string(level), 90);
  }
  // The authoring mode, saving over the player's map, keeps the one before beside it.
  std::ofstream(folder / "Maps" / (std::to_string(id) + ".json.bak")) << "{}";
  ASSERT_TRUE(store.Remove(id, &progress, error)) << error;
  // The song goes whole: all three of its maps and their keys.
  for (int gone : {id - 1, id, id + 1}) {
    EXPECT_EQ(progress.GetInt(DATAMANAGER::KeyStarLevel + std::to_string(gone)), 0) << gone;
    EXPECT_EQ(progress.GetInt(DATAMANAGER::KeyPerfect + std::to_string(gone)), 0) << gone;
    EXPECT_FALSE(fs::exists(folder / "Maps" / (std::to_string(gone) + ".json"))) << gone;
    EXPECT_FALSE(fs::exists(folder / "Musics" / (std::to_string(gone) + ".ogg"))) << gone;
  }
  EXPECT_FALSE(fs::exists(folder / "Analysis" / (std::to_string(id - 1) + ".json")));
  EXPECT_EQ(progress.GetInt(DATAMANAGER::KeyStarLevel + "1"), 3);
  EXPECT_EQ(progress.GetInt(DATAMANAGER::KeyStarLevel + std::to_string(second.level.id)), 3);
  ASSERT_EQ(store.List().size(), 3u) << "the second song's maps stay";
  EXPECT_EQ(store.List()[0].id, second.level.id);
  std::error_code ec;
  EXPECT_FALSE(fs::exists(folder / "Maps" / (std::to_string(id) + ".json"), ec));
  EXPECT_FALSE(fs::exists(folder / "Musics" / (std::to_string(id) + ".ogg"), ec));
  EXPECT_FALSE(fs::exists(folder / "Maps" / (std::to_string(id) + ".json.bak"), ec));
  EXPECT_FALSE(store.Remove(id, &progress, error)) << "removed twice";

  // An id once given is never given again, so no old progress can meet a new song.
  const ImportResult third =
      ImportSong(data.path(), song, ImportDifficulty::kEasy, false, /*again=*/true);
  ASSERT_TRUE(third.ok) << third.error;
  EXPECT_EQ(third.level.id, second.level.id + 3);
}

// The authoring mode lays a player's level again from the player's folder and saves it there,
// the map before kept beside it; the game's assets are left alone.
TEST(PlayerLevels, TheAuthoringModeSavesAPlayersLevelInTheDataFolder) {
  test::TempDir data("zigbeat-import");
  const ImportResult result =
      ImportSong(data.path(), Assets() / "Musics" / "1.ogg", ImportDifficulty::kEasy, false);
  ASSERT_TRUE(result.ok) << result.error;
  const std::string id = std::to_string(result.level.id);
  const fs::path map = PlayerLevelStore::FolderIn(data.path()) / "Maps" / (id + ".json");
  const fs::path taps = data.path() / "again.taps";
  std::ofstream(taps) << "0\n2.5\n3\n3.5\nE 4\n";
  Options o;
  o.headless = true;
  o.author = result.level.id;
  o.taps = taps.string();
  o.dataDir = data.path().string();
  o.assets = Assets().string();
  LogCapture log;  // a short track, a level string longer than these taps: said, not shown
  testing::internal::CaptureStdout();
  const int code = RunGame(o);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  std::error_code ec;
  EXPECT_TRUE(fs::exists(fs::path(map) += ".bak", ec));
  std::ifstream in(map);
  const nlohmann::json laid = nlohmann::json::parse(in, nullptr, false);
  EXPECT_EQ(test::CornerArrivalSeconds(laid, result.level.speed).size(), 3u);
  EXPECT_FALSE(fs::exists(Assets() / "Maps" / (id + ".json"), ec));
  fs::remove(Assets() / "Maps" / (id + ".json"), ec);  // should a broken build have put it there
  fs::remove(Assets() / "Maps" / (id + ".json.bak"), ec);
}

TEST(PlayerLevels, ABrokenLevelFileListsNothingAndIsNotOverwritten) {
  test::TempDir data("zigbeat-import");
  const fs::path folder = PlayerLevelStore::FolderIn(data.path());
  fs::create_directories(folder);
  std::ofstream(folder / "levels.json") << "{ not json";
  PlayerLevelStore store(data.path(), Assets());
  LogCapture log;
  EXPECT_TRUE(store.List().empty());
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains((folder / "levels.json").string())) << log.text();
  const ImportResult result =
      ImportSong(data.path(), Assets() / "Musics" / "1.ogg", ImportDifficulty::kNormal, false);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("levels.json"), std::string::npos) << result.error;
  std::ifstream in(folder / "levels.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ not json");
  EXPECT_EQ(FilesUnder(folder), std::vector<std::string>{"levels.json"});
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under `folder` with its bytes (links as where they point).
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    files[fs::relative(e.path(), folder, ec).string()] =
        e.is_symlink() ? "-> " + fs::read_symlink(e.path(), ec).string()
                       : (e.is_regular_file() ? Bytes(e.path()) : "/");
  return files;
}

fs::path Shipped(int id) {
  return Assets() / "Musics" / (std::to_string(id) + ".ogg");
}

// An import into a catalogue the player damaged keeps what it cannot read: the bad entries
// stay in the file for the player to mend, and their ids stay taken.
TEST(PlayerLevels, AnImportIntoADamagedCatalogueKeepsEveryEntry) {
  test::TempDir data("zigbeat-import");
  const fs::path folder = PlayerLevelStore::FolderIn(data.path());
  fs::create_directories(folder);
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::ofstream(folder / "levels.json")
      << R"({"Level": [7, {"id": 10005, "name": null, "speed": "fast"}, )" << deep
      << R"(, "text"], "nextId": "soon"})";
  LogCapture log;
  const ImportResult result = ImportSong(data.path(), Shipped(1), ImportDifficulty::kEasy, false);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.level.id, 10006);
  const nlohmann::json written = nlohmann::json::parse(Bytes(folder / "levels.json"));
  ASSERT_EQ(written["Level"].size(), 7u);
  EXPECT_EQ(written["Level"][0], 7);
  EXPECT_EQ(written["Level"][1]["id"], 10005);
  EXPECT_TRUE(written["Level"][1]["name"].is_null());
  EXPECT_TRUE(written["Level"][2].is_array());
  EXPECT_EQ(written["Level"][3], "text");
  EXPECT_EQ(written["Level"][4]["id"], 10006);
  EXPECT_EQ(written["nextId"], 10009);
  ASSERT_EQ(PlayerLevelStore(data.path(), Assets()).List().size(), 3u);
}

// Removing the newest level and importing again: the id removed is not handed out twice, so
// its stars, were any left anywhere, never meet another song.
TEST(PlayerLevels, TheNewestRemovedKeepsItsIdFromTheNextImport) {
  test::TempDir data("zigbeat-import");
  PlayerLevelStore store(data.path(), Assets());
  const ImportResult first = ImportSong(data.path(), Shipped(1), ImportDifficulty::kEasy, false);
  const ImportResult second = ImportSong(data.path(), Shipped(2), ImportDifficulty::kEasy, false);
  ASSERT_TRUE(first.ok && second.ok) << first.error << second.error;
  ASSERT_EQ(second.level.id, first.level.id + 3);
  std::string error;
  ASSERT_TRUE(store.Remove(second.level.id, nullptr, error)) << error;
  const ImportResult third = ImportSong(data.path(), Shipped(3), ImportDifficulty::kEasy, false);
  ASSERT_TRUE(third.ok) << third.error;
  EXPECT_EQ(third.level.id, second.level.id + 3);
}

// A map and a song that no entry names (an import killed after it moved them in) are never
// written over: the next id passes them.
TEST(PlayerLevels, FilesNoEntryNamesAreNeverWrittenOver) {
  test::TempDir data("zigbeat-import");
  const fs::path folder = PlayerLevelStore::FolderIn(data.path());
  fs::create_directories(folder / "Maps");
  fs::create_directories(folder / "Musics");
  std::ofstream(folder / "Maps" / "10001.json") << "the map of a killed import";
  std::ofstream(folder / "Musics" / "10002.ogg") << "the song of another";
  const ImportResult result = ImportSong(data.path(), Shipped(1), ImportDifficulty::kEasy, false);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.level.id, 10003);
  EXPECT_EQ(Bytes(folder / "Maps" / "10001.json"), "the map of a killed import");
  EXPECT_EQ(Bytes(folder / "Musics" / "10002.ogg"), "the song of another");
}

// The level's files are moved in, then the catalogue written: when that write fails, the
// files go again and the folder is as it was.
TEST(PlayerLevels, ACatalogueThatCannotBeWrittenTakesTheLevelBack) {
  test::TempDir data("zigbeat-import");
  const fs::path folder = PlayerLevelStore::FolderIn(data.path());
  ASSERT_TRUE(ImportSong(data.path(), Shipped(1), ImportDifficulty::kEasy, false).ok);
  // A folder where the catalogue's new copy is written: the write fails.
  fs::create_directories(folder / InsideFolder::TempNameFor("levels.json"));
  const std::map<std::string, std::string> before = Contents(folder);
  const ImportResult result = ImportSong(data.path(), Shipped(2), ImportDifficulty::kEasy, false);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("cannot keep the level"), std::string::npos) << result.error;
  EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
  EXPECT_EQ(Contents(folder), before);
}

// A Maps or Musics that is a link to a folder elsewhere: a removal is refused whole, with one
// line, and deletes nothing there or here; an import keeps nothing through it.
TEST(PlayerLevels, LinkedFoldersRefuseRemovalAndDeleteNothing) {
  for (const std::vector<std::string>& linked :
       {std::vector<std::string>{"Maps"}, {"Musics"}, {"Maps", "Musics"}}) {
    SCOPED_TRACE(linked.back() + (linked.size() > 1 ? " and Maps" : ""));
    test::TempDir data("zigbeat-import"), elsewhere("zigbeat-elsewhere");
    const fs::path folder = PlayerLevelStore::FolderIn(data.path());
    const ImportResult result = ImportSong(data.path(), Shipped(1), ImportDifficulty::kEasy, false);
    ASSERT_TRUE(result.ok) << result.error;
    const std::string id = std::to_string(result.level.id);
    std::ofstream(folder / "Maps" / (id + ".json.bak")) << "{}";
    for (const std::string& name : linked) {
      fs::rename(folder / name, elsewhere.path() / name);
      fs::create_directory_symlink(elsewhere.path() / name, folder / name);
    }
    const std::map<std::string, std::string> here = Contents(folder),
                                             there = Contents(elsewhere.path());
    std::string error;
    LogCapture log;
    EXPECT_FALSE(PlayerLevelStore(data.path(), Assets()).Remove(result.level.id, nullptr, error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_NE(error.find(linked.front()), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(Contents(folder), here);
    EXPECT_EQ(Contents(elsewhere.path()), there);

    const ImportResult through =
        ImportSong(data.path(), Shipped(2), ImportDifficulty::kEasy, false);
    EXPECT_FALSE(through.ok);
    EXPECT_NE(through.error.find("symbolic link"), std::string::npos) << through.error;
    EXPECT_EQ(Contents(folder), here);
    EXPECT_EQ(Contents(elsewhere.path()), there);
  }
}

// A song file whose name is not UTF-8 imports: the name is a label, with the bad bytes
// replaced; the file is copied by id.
TEST(PlayerLevels, ASongFileNameThatIsNotUtf8Imports) {
  test::TempDir songs("zigbeat-import-songs"), data("zigbeat-import");
  const fs::path song = songs.path() / "caf\xe9 \xff night.ogg";
  fs::copy_file(Shipped(1), song);
  const ImportResult result = ImportSong(data.path(), song, ImportDifficulty::kEasy, false);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.level.name, "caf\uFFFD \uFFFD night");
  const std::vector<PlayerLevel> listed = PlayerLevelStore(data.path(), Assets()).List();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].name, result.level.name);
  EXPECT_EQ(listed[0].sourceFile, "caf\uFFFD \uFFFD night.ogg");
  EXPECT_EQ(Bytes(PlayerLevelStore::FolderIn(data.path()) / "Musics" /
                  (std::to_string(result.level.id) + ".ogg")),
            Bytes(Shipped(1)));
}

// The same song file again is known by its bytes: it says which level it is and writes
// nothing; with --again it becomes a level of its own.
TEST(PlayerLevels, TheSameSongTwiceSaysSoUnlessAgain) {
  test::TempDir songs("zigbeat-import-songs"), data("zigbeat-import");
  const fs::path folder = PlayerLevelStore::FolderIn(data.path());
  const ImportResult first = ImportSong(data.path(), Shipped(1), ImportDifficulty::kEasy, false);
  ASSERT_TRUE(first.ok) << first.error;
  const fs::path renamed = songs.path() / "the same song.ogg";
  fs::copy_file(Shipped(1), renamed);
  const std::map<std::string, std::string> before = Contents(folder);
  const ImportResult again = ImportSong(data.path(), renamed, ImportDifficulty::kHard, false);
  EXPECT_FALSE(again.ok);
  EXPECT_TRUE(again.alreadyImported);
  EXPECT_EQ(again.level.id, first.level.id);
  EXPECT_NE(again.error.find("already imported as level " + std::to_string(first.level.id)),
            std::string::npos)
      << again.error;
  EXPECT_EQ(Contents(folder), before);
  EXPECT_EQ(AlreadyImportedLine(again.level).rfind("already imported as level 10001", 0), 0u);

  const ImportResult forced =
      ImportSong(data.path(), renamed, ImportDifficulty::kHard, false, /*again=*/true);
  ASSERT_TRUE(forced.ok) << forced.error;
  EXPECT_EQ(forced.level.id, first.level.id + 3 + 2) << "the new song's hard map";
  EXPECT_EQ(PlayerLevelStore(data.path(), Assets()).List().size(), 6u);
}

// Imports one after another in one process, each asked for other things: each lays the tempo
// it asked for (or the song's own), runs its own check and tells its own listener, and none
// adds to the app's catalogue or writes a line of its own to stdout.
TEST(PlayerLevels, ImportsInOneProcessTakeNothingFromTheOneBefore) {
  test::TempDir data("zigbeat-import");
  struct Asked {
    const char* what;
    double bpm;  // 0: the song's own
    bool checked;
    double laidBpm;
    const char* pulseFrom;
  };
  const Asked asks[] = {
      {"--bpm 53, checked", 53, true, 53, "the tempo asked for"},
      {"no tempo, unchecked", 0, false, 106, "the onsets' grid"},
      {"no tempo, checked", 0, true, 106, "the onsets' grid"},
  };
  const size_t catalogueBefore = GetDataOnGame::listLevels.size();
  std::vector<int> checks(std::size(asks)), told(std::size(asks));
  for (size_t k = 0; k < std::size(asks); ++k) {
    const Asked& a = asks[k];
    SCOPED_TRACE(a.what);
    ImportRequest request;
    request.song = Shipped(1);
    request.again = true;
    request.pulse.bpm = a.bpm;
    std::string pulseFrom;
    request.pulse.found = [&, k](const SongBeats& beats) {
      ++told[k];
      pulseFrom = beats.pulseFrom;
    };
    if (a.checked)
      request.check = [&, k](const fs::path&, const std::vector<int>& ids) {
        checks[k] += static_cast<int>(ids.size());
        return std::vector<std::string>(ids.size());
      };
    testing::internal::CaptureStdout();
    const ImportResult result = PlayerLevelStore(data.path(), Assets()).Import(request);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_NEAR(result.level.bpm, a.laidBpm, 0.05);
    EXPECT_EQ(pulseFrom, a.pulseFrom);
    EXPECT_EQ(told[k], 1);
    EXPECT_EQ(checks[k], a.checked ? static_cast<int>(result.levels.size()) : 0);
    for (size_t before = 0; before < k; ++before) {
      EXPECT_EQ(told[before], 1) << "import " << before << "'s listener heard a later import";
      EXPECT_EQ(checks[before], asks[before].checked ? 3 : 0)
          << "import " << before << "'s check ran on a later import";
    }
    EXPECT_EQ(GetDataOnGame::listLevels.size(), catalogueBefore);
  }
}

// A game of a player's level, recorded and replayed on its data folder: the replay prints the
// recorded game's JSON line byte for byte, and its record names the player's map; another map
// under the same id is said.
TEST(PlayerLevels, AReplayOfAPlayersLevelUnderItsDataDirPlaysTheSameGame) {
  test::TempDir data("zigbeat-import");
  const ImportResult result = ImportSong(data.path(), Shipped(1), ImportDifficulty::kEasy, false);
  ASSERT_TRUE(result.ok) << result.error;
  const fs::path map = PlayerLevelStore::FolderIn(data.path()) / "Maps" /
                       (std::to_string(result.level.id) + ".json");
  const fs::path recording = data.path() / "game.replay";
  Options record;
  record.headless = true;
  record.play = result.level.id;
  record.autoplay = true;
  record.record = recording.string();
  record.dataDir = data.path().string();
  record.assets = Assets().string();
  record.seed = 5;
  testing::internal::CaptureStdout();
  const int recorded = RunGame(record);
  const std::string playedLine = testing::internal::GetCapturedStdout();
  ASSERT_EQ(recorded, 0) << playedLine;
  ASSERT_NE(playedLine.find("\"result\":\"win\""), std::string::npos) << playedLine;
  EXPECT_NE(Bytes(recording).find("\nmap " + FileHash(map) + "\n"), std::string::npos)
      << "the record names the player's map";

  Options replay;
  replay.replay = recording.string();
  replay.dataDir = data.path().string();
  replay.assets = Assets().string();
  {
    LogCapture log;
    testing::internal::CaptureStdout();
    const int code = RunGame(replay);
    const std::string replayedLine = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << log.text();
    EXPECT_EQ(replayedLine, playedLine);
    EXPECT_FALSE(log.Contains("not the one")) << log.text();
  }
  // Another map under the same id: the replay says so.
  std::ofstream(map, std::ios::app) << " ";
  LogCapture log;
  testing::internal::CaptureStdout();
  RunGame(replay);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(log.Contains("not the one it was recorded on")) << log.text();
}

}  // namespace
}  // namespace zb::import_test
