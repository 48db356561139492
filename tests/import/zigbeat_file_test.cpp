// A level as one file: exported and opened again it plays the same, each difficulty of a
// player's song and a shipped level alike; a hostile file is refused with one line and
// leaves the data folder (and the folder around the file) as it was.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/game_host.h"
#include "app/game_rooms.h"
#include "app/play_report.h"
#include "app/replay_file.h"
#include "app/run_modes.h"
#include "import/level_file.h"
#include "import/level_file_store.h"
#include "import_test_support.h"
#include "platform/log.h"

namespace zb::import_test {
namespace {

using json = nlohmann::ordered_json;

std::string Slurp(const fs::path& file) {
  // Binary, because the results are hashed and compared byte for byte. A file that cannot be
  // opened gives an empty string and no error.
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const fs::path& file, std::string_view bytes) {
  // The length comes from the view, so zero bytes inside an archive are written like the others. A
  // file already there is replaced.
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The autoplayed game of level `id` as its JSON line gives it, the level's id and the
// machine's timings left out: what a player would see of it.
std::string AutoplayLine(const fs::path& data, int id) {
  // The id is cleared because the same map gets another id in another data folder, and the two
  // lines would differ by that alone. When the game could not be played, the error text takes the
  // line's place.
  PlayReport r = PlayPlayerLevel(data, id);
  r.level = 0;
  return r.error.empty() ? r.Json(false) : r.error;
}

// `zigbeat --export ID FILE` on a headless host of the data folder `data`.
int Export(const fs::path& data, int id, const fs::path& file) {
  Options o;
  o.headless = true;
  o.noAds = true;
  o.dataDir = data.string();
  o.exportId = id;
  o.exportFile = file.string();
  // The statics are reset before the host is made and again after it is gone, so neither an
  // earlier game's state nor this one's carries over to the next test.
  ResetGameRoomStatics();
  int code = 1;
  {
    // The braces destroy the host before the second reset. A host that does not come up leaves
    // `code` at 1, so the caller sees a failed export.
    GameHost host(o, Assets());
    if (host.ok()) code = RunExportLevel(host);
  }
  ResetGameRoomStatics();
  return code;
}

// One song goes the whole way: imported into one data folder, exported to a file, opened in a
// second, empty folder. Each difficulty is then autoplayed in both folders and the two report
// lines are compared.
TEST(LevelFileRoundTrip, EachDifficultyOfAPlayersSongPlaysTheSameInAFreshDataFolder) {
  test::TempDir mine("zigbeat-lf-mine"), friends("zigbeat-lf-friend"), out("zigbeat-lf-out");
  const ImportResult imported =
      ImportSong(mine.path(), Assets() / "Musics" / "1.ogg", ImportDifficulty::kNormal, false);
  ASSERT_TRUE(imported.ok) << imported.error;
  ASSERT_EQ(imported.levels.size(), 3u);
  const fs::path file = out.path() / "song.zigbeat";
  // Only one level's id is given, yet the file has to carry all three difficulties, as the count
  // after opening checks.
  ASSERT_EQ(Export(mine.path(), imported.level.id, file), 0);

  const ImportResult opened = OpenLevelFile(friends.path(), Assets(), file, false);
  ASSERT_TRUE(opened.ok) << opened.error;
  ASSERT_EQ(opened.levels.size(), 3u);
  for (size_t d = 0; d < 3; ++d) {
    SCOPED_TRACE(kDifficultyNames[d]);
    const PlayerLevel& was = imported.levels[d];
    const PlayerLevel& is = opened.levels[d];
    EXPECT_EQ(is.difficulty, was.difficulty);
    EXPECT_EQ(is.name, was.name);
    EXPECT_EQ(is.strLine, was.strLine);
    EXPECT_EQ(is.songHash, was.songHash);
    // The ids may differ from those in the first folder, so songId is compared with the first
    // level opened here and not with the old one.
    EXPECT_EQ(is.songId, opened.levels[0].id) << "the three maps stay one song";
    const std::string before = AutoplayLine(mine.path(), was.id);
    // Two games that fail with the same error would give equal lines, so the win is looked for
    // before the lines are compared.
    EXPECT_NE(before.find("\"result\":\"win\""), std::string::npos) << before;
    EXPECT_EQ(AutoplayLine(friends.path(), is.id), before);
  }

  // The same file again is the song the player has: asked about, nothing added; asked
  // again, a second copy under new ids.
  const ImportResult twice = OpenLevelFile(friends.path(), Assets(), file, false);
  EXPECT_FALSE(twice.ok);
  EXPECT_TRUE(twice.alreadyImported);
  // The refusal still names a level: the first of the copy already there, so that the caller can
  // point to it.
  EXPECT_EQ(twice.level.id, opened.levels[0].id);
  const ImportResult again = OpenLevelFile(friends.path(), Assets(), file, true);
  ASSERT_TRUE(again.ok) << again.error;
  // The copy's first id lies past the third id of the first opening, so the two sets of three
  // cannot overlap.
  EXPECT_GE(again.levels[0].id, opened.levels[2].id + 1);
  // Three levels from the first opening and three from the copy; the refused opening in between
  // added none.
  EXPECT_EQ(PlayerLevelStore(friends.path(), Assets()).List().size(), 6u);
}

TEST(LevelFileRoundTrip, AShippedLevelOpenedPlaysAsTheShippedOne) {
  test::TempDir data("zigbeat-lf-data"), out("zigbeat-lf-out");
  // A folder for FILE: the file is named after the level.
  ASSERT_EQ(Export(data.path(), 3, out.path()), 0);
  const fs::path file = out.path() / LevelFileNameFor("Glass Elevator");
  // The folder's listing is only for the failure message: it shows what name the export chose when
  // the expected one is missing.
  std::string names;
  for (const auto& e : fs::directory_iterator(out.path())) names += e.path().filename().string();
  ASSERT_TRUE(fs::exists(file)) << names;
  const ImportResult opened = OpenLevelFile(data.path(), Assets(), file, false);
  ASSERT_TRUE(opened.ok) << opened.error;
  ASSERT_EQ(opened.levels.size(), 1u);
  EXPECT_EQ(opened.level.difficulty, -1) << "a song of one map";
  // Both games run in the same data folder: the opened copy under its new id, and the shipped
  // level 3 it was exported from.
  EXPECT_EQ(AutoplayLine(data.path(), opened.level.id), AutoplayLine(data.path(), 3));
}

// ---------------------------------------------------------------- hostile files

uint32_t Crc32(std::string_view bytes) {
  // The CRC-32 that zip uses, worked bit by bit from the low end: it starts at all ones and is
  // inverted at the end. The archives here are small enough to do without a table.
  uint32_t crc = 0xffffffffu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // 0u - (crc & 1u) is all ones when the low bit is set and 0 when it is not, so the polynomial
    // is mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// One entry of a zip written byte by byte, so that a case can lie where libzip would not.
struct RawEntry {
  std::string name;
  std::string data;
  // Left empty, the headers give the real size of `data`. When set, it goes into both the local
  // and the central header, so the two agree with each other and disagree only with the data.
  std::optional<uint32_t> declaredSize;  // the unpacked size the headers give
  uint32_t mode = 0100644;               // a plain file; 0120777 a link
};

// The entries are stored uncompressed. Each local header and its data go straight to `out`, while
// the central directory is gathered in `central` and appended after the last entry, since it needs
// every entry's offset. No name, size or mode is checked here, which is what lets a case be wrong
// on purpose.
std::string RawZip(const std::vector<RawEntry>& entries) {
  std::string out, central;
  // Zip numbers are little-endian, low byte first: 0x04034b50 comes out as the bytes 50 4b 03 04,
  // which begin with "PK".
  auto u16 = [](std::string& s, uint32_t v) {
    s.push_back(char(v & 0xff));
    s.push_back(char((v >> 8) & 0xff));
  };
  auto u32 = [&](std::string& s, uint32_t v) {
    u16(s, v & 0xffff);
    u16(s, v >> 16);
  };
  for (const RawEntry& e : entries) {
    // Taken before the local header is written, because the central record has to point at that
    // header's first byte.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    // The checksum and the packed size are those of the real data, so a case with a false declared
    // size is wrong in that one number only.
    const uint32_t crc = Crc32(e.data);
    const uint32_t packed = static_cast<uint32_t>(e.data.size());
    const uint32_t size = e.declaredSize.value_or(packed);
    u32(out, 0x04034b50);
    // Version 2.0, no flags, method 0 (stored), time 0, and the date 0x21, which is 1 January
    // 1980, the earliest a zip can give. A fixed date keeps the bytes the same on every run.
    u16(out, 20), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x21);
    u32(out, crc), u32(out, packed), u32(out, size);
    u16(out, static_cast<uint32_t>(e.name.size())), u16(out, 0);
    out += e.name + e.data;
    u32(central, 0x02014b50);
    // The high byte 3 says the entry was made on Unix. That gives the upper half of the external
    // attributes its meaning as a file mode, without which the link case would be no link.
    u16(central, 0x0314), u16(central, 20), u16(central, 0), u16(central, 0);
    u16(central, 0), u16(central, 0x21);
    u32(central, crc), u32(central, packed), u32(central, size);
    u16(central, static_cast<uint32_t>(e.name.size())), u16(central, 0), u16(central, 0);
    // The mode goes in the upper 16 bits of the external attributes: 0120777 there marks a
    // symbolic link, whose target is the entry's data.
    u16(central, 0), u16(central, 0), u32(central, e.mode << 16), u32(central, offset);
    central += e.name;
  }
  // Where the directory starts, noted before it is appended; the end record gives this offset
  // along with the directory's length.
  const uint32_t at = static_cast<uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0), u16(out, 0);
  u16(out, static_cast<uint32_t>(entries.size())), u16(out, static_cast<uint32_t>(entries.size()));
  u32(out, static_cast<uint32_t>(central.size())), u32(out, at), u16(out, 0);
  return out;
}

// A small good level file's entries: a 25-second WAV song, level 1's map and string, a
// picture.
struct GoodFile {
  std::string song, map, strLine;
  json levelJson;
  // The list is built anew on each call, so a change to `levelJson` or `song` made before it is
  // packed. The cases pick entries by position (0 level.json, 1 the song, 2 the map, 3 the
  // picture), so a new entry belongs at the end, and then the missing-picture case, which drops
  // the last one, must change too.
  std::vector<RawEntry> Entries() const {
    return {{"level.json", levelJson.dump(2)},
            {"song.wav", song},
            {"maps/normal.json", map},
            {"picture.png", std::string("\x89PNG\r\n\x1a\n", 8) + "a picture"}};
  }
};

GoodFile MakeGoodFile(const fs::path& scratch) {
  GoodFile g;
  const fs::path wav = scratch / "tone.wav";
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // 8000 samples a second for 25 seconds is 200000 samples.
  std::vector<float> samples(8000 * 25);
  // A plain tone: 0.2 radians a sample at 8000 samples a second is about 255 Hz, with its peak at
  // 0.3, well clear of clipping.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.3f * static_cast<float>(std::sin(i * 0.2));
  SNDFILE* sf = sf_open(wav.c_str(), SFM_WRITE, &info);
  sf_write_float(sf, samples.data(), static_cast<sf_count_t>(samples.size()));
  // Closed before the file is read back, because closing is what completes the header and flushes
  // the samples.
  sf_close(sf);
  g.song = Slurp(wav);
  fs::remove(wav);
  g.map = Slurp(Assets() / "Maps" / "1.json");
  const json levels = json::parse(Slurp(Assets() / "levels.json"));
  // The shipped catalogue splits a level string over line_1 to line_5, while a level file holds it
  // in one piece. It has to belong to the map taken above, as opening compares the map's nodes
  // with the string's taps.
  for (int k = 1; k <= 5; ++k) g.strLine += levels["Level"][0]["line_" + std::to_string(k)].get<std::string>();
  // The hash is taken from the very bytes packed as song.wav, so a case that changes the song has
  // to renew it unless the mismatch is what it tests.
  g.levelJson = {{"format", "1.0"},
                 {"name", "A Friend's Song"},
                 {"song", "song.wav"},
                 {"songHash", HashText(HashBytes(g.song))},
                 {"gain", 1.0},
                 {"bpm", 120.0},
                 {"levels", json::array({{{"difficulty", "normal"},
                                          {"speed", 450.0},
                                          {"level", g.strLine}}})}};
  return g;
}

// A zip whose one extra entry unpacks to far more than it packs to.
std::string ZipWithBomb(const GoodFile& g) {
  zip_error_t error;
  zip_error_init(&error);
  // The archive is written to memory. zip_close gives up the archive's hold on this source, so
  // zip_source_keep takes one more reference; without it the buffer would be gone before its bytes
  // could be read.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_source_keep(buffer);
  // libzip does not copy these buffers (the last argument of zip_source_buffer is 0) and reads
  // them only in zip_close, so the strings must live until then. Their addresses are taken once
  // the vector is full, since a growing vector would move them.
  std::vector<std::string> keep;
  for (const RawEntry& e : g.Entries()) keep.push_back(e.data);
  // 4 << 20 is 4194304 zero bytes. Deflate packs such a run to a few kilobytes, far below the
  // 41943 bytes at which the ratio would be 100.
  keep.push_back(std::string(4 << 20, '\0'));
  // In the order of Entries(), with the name of the extra entry last; the two lists are matched by
  // index.
  const char* names[] = {"level.json", "song.wav", "maps/normal.json", "picture.png", "maps/easy.json"};
  for (size_t k = 0; k < keep.size(); ++k) {
    zip_source_t* s = zip_source_buffer(zip, keep[k].data(), keep[k].size(), 0);
    const zip_int64_t at = zip_file_add(zip, names[k], s, 0);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(at), ZIP_CM_DEFLATE, 9);
  }
  zip_close(zip);
  // Asked after zip_close, when the source holds the finished archive, so the size is that of the
  // whole file.
  zip_stat_t st;
  zip_source_stat(buffer, &st);
  std::string bytes(st.size, '\0');
  zip_source_open(buffer);
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

struct Hostile {
  const char* what;
  // It gets the case's own copy of the good file and may change it freely.
  std::function<std::string(GoodFile&)> make;  // the file's bytes
  // Each of these pieces must occur in the message, in any order, so the wording around them can
  // change.
  std::vector<std::string> said;               // what its one line says
};

TEST(LevelFileRefuses, EachHostileFileWithOneLineAndWritesNothing) {
  test::TempDir scratch("zigbeat-lf-scratch");
  const GoodFile good = MakeGoodFile(scratch.path());
  // `with` changes the good file before it is packed, for faults in level.json or the song;
  // `entries` changes the list of entries after that, for faults in the archive. Both capture
  // `change` by value, because the lambda they return outlives the call.
  auto with = [](std::function<void(GoodFile&)> change) {
    return [change](GoodFile& g) {
      change(g);
      return RawZip(g.Entries());
    };
  };
  auto entries = [](std::function<void(std::vector<RawEntry>&)> change) {
    return [change](GoodFile& g) {
      std::vector<RawEntry> e = g.Entries();
      change(e);
      return RawZip(e);
    };
  };
  const Hostile cases[] = {
      {"an entry that climbs out",
       entries([](auto& e) { e.push_back({"maps/../../escape.txt", "x"}); }),
       {"maps/../../escape.txt", "climbs out"}},
      {"an absolute path",
       entries([](auto& e) { e.push_back({"/tmp/escape.txt", "x"}); }),
       {"/tmp/escape.txt", "absolute path"}},
      {"a link", entries([](auto& e) { e[1].mode = 0120777, e[1].data = "/etc/passwd"; }),
       {"song.wav", "symbolic link"}},
      {"an entry twice", entries([](auto& e) { e.push_back(e[0]); }),
       {"level.json", "twice"}},
      {"17 entries",
       entries([](auto& e) {
         // 13 more on top of the four good entries makes 17, one over the limit.
         for (int k = 0; k < 13; ++k) e.push_back({"extra" + std::to_string(k), "x"});
       }),
       {"17 entries", "at most 16"}},
      {"a declared size over 200 MB",
       entries([](auto& e) { e[2].declaredSize = 250u << 20; }),
       {"more than 200 MB"}},
      {"a real size over the declared one",
       entries([](auto& e) { e[2].declaredSize = static_cast<uint32_t>(e[2].data.size() / 2); }),
       {"maps/normal.json"}},
      {"a compression ratio over 100", [](GoodFile& g) { return ZipWithBomb(g); },
       {"maps/easy.json", "100 times", "zip bomb"}},
      {"a missing picture", entries([](auto& e) { e.pop_back(); }), {"no picture.png"}},
      {"a missing map", entries([](auto& e) { e.erase(e.begin() + 2); }),
       {"no maps/normal.json"}},
      {"an extra file", entries([](auto& e) { e.push_back({"readme.txt", "hello"}); }),
       {"readme.txt", "no file of a level file's"}},
      {"not a zip", [](GoodFile&) { return std::string("just some words\n"); },
       {"not a zip archive"}},
      {"no level.json", entries([](auto& e) { e.erase(e.begin()); }), {"no level.json"}},
      {"level.json not JSON", entries([](auto& e) { e[0].data = "{\"format\": "; }),
       {"level.json is not JSON"}},
      {"a newer major format", with([](GoodFile& g) { g.levelJson["format"] = "2.0"; }),
       {"format 2.0", "newer zigbeat"}},
      {"a speed the catalogue refuses",
       with([](GoodFile& g) { g.levelJson["levels"][0]["speed"] = 5; }),
       {"normal map: \"speed\" is 5"}},
      {"a level string the catalogue refuses",
       with([](GoodFile& g) { g.levelJson["levels"][0]["level"] = "0129"; }),
       {"normal map: the level string (\"level\")", "\"9\""}},
      {"a name with a control character",
       with([](GoodFile& g) { g.levelJson["name"] = "bad\x01name"; }),
       {"\"name\"", "control character"}},
      {"a name that reads as a path",
       with([](GoodFile& g) { g.levelJson["name"] = "../../outside"; }),
       {"../../outside", "cannot be a level's name"}},
      {"a map of another level string",
       with([](GoodFile& g) { g.levelJson["levels"][0]["level"] = "0121"; }),
       {"maps/normal.json", "64 nodes", "4 taps"}},
      {"a song that is not the one named",
       with([](GoodFile& g) { g.song[100] ^= 0x55; }), {"hash differs"}},
      {"a song that does not decode",
       with([](GoodFile& g) {
         g.song = std::string(5000, 'x');
         // The hash is renewed for the new bytes, so the file passes the hash check and is refused
         // by the decoder, not one step earlier.
         g.levelJson["songHash"] = HashText(HashBytes(g.song));
       }),
       {"song does not decode (song.wav: "}},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh folders for each case, so that whatever one case might leave cannot hide in the next
    // one's listing.
    test::TempDir around("zigbeat-lf-around"), data("zigbeat-lf-data");
    GoodFile g = good;
    const fs::path file = around.path() / "friend.zigbeat";
    Spit(file, c.make(g));
    // Listed after the file is written, so the file itself is part of what has to stay the same.
    // An entry that climbs out would show up here or in the data folder.
    const std::vector<std::string> aroundBefore = FilesUnder(around.path());
    ImportResult result;
    {
      // The log is captured only while the file is opened; the checks below run after the capture
      // has ended.
      LogCapture quiet;
      result = OpenLevelFile(data.path(), Assets(), file, false);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.alreadyImported);
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
    // The line has to name the file as well as the fault, since a player may have several.
    EXPECT_NE(result.error.find(file.string()), std::string::npos) << result.error;
    for (const std::string& part : c.said)
      EXPECT_NE(result.error.find(part), std::string::npos) << result.error << "\nlacks: " << part;
    EXPECT_EQ(FilesUnder(data.path()), std::vector<std::string>{}) << "nothing written";
    EXPECT_EQ(FilesUnder(around.path()), aroundBefore) << "nothing written beside the file";
  }
}

// The good file itself opens: the refusals above are the changes', not the file's.
TEST(LevelFileOpens, TheGoodFileAndANewerMinorVersion) {
  test::TempDir scratch("zigbeat-lf-scratch");
  for (const char* format : {"1.0", "1.7"}) {
    SCOPED_TRACE(format);
    test::TempDir data("zigbeat-lf-data");
    GoodFile g = MakeGoodFile(scratch.path());
    g.levelJson["format"] = format;
    // A key this game does not know must be passed over, as a newer minor version may add some.
    g.levelJson["aKeyOfANewerGame"] = {{"anything", 1}};
    const fs::path file = scratch.path() / "friend.zigbeat";
    Spit(file, RawZip(g.Entries()));
    const ImportResult result = OpenLevelFile(data.path(), Assets(), file, false);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.level.name, "A Friend's Song");
    EXPECT_EQ(result.level.difficulty, 1);
    // The file holds the normal map alone, yet the song still takes its three ids: songId is the
    // first, which would be easy's, and normal is the one after it.
    EXPECT_EQ(result.level.songId, result.level.id - 1) << "the normal map's id, after easy's";
    const fs::path levels = PlayerLevelStore::FolderIn(data.path());
    // The song is kept byte for byte under the normal level's id and with its own extension, not
    // converted.
    EXPECT_EQ(Slurp(levels / "Musics" / (std::to_string(result.level.id) + ".wav")), g.song);
    EXPECT_EQ(Slurp(levels / "Maps" / (std::to_string(result.level.id) + ".json")), g.map);
  }
}

// The ids a level file opens under are chosen as an import chooses them: past a shipped id
// that reaches the player's first, and never held back by a file named past every id.
TEST(LevelFileOpens, UnderTheIdsAnImportWouldTake) {
  test::TempDir scratch("zigbeat-lf-scratch"), shipped("zigbeat-lf-assets");
  // This assets folder has nothing but levels.json, which is enough to choose the ids.
  Spit(shipped.path() / "levels.json", R"({"Level": [{"id": 3}, {"id": 10001}]})");
  const GoodFile g = MakeGoodFile(scratch.path());
  const fs::path file = scratch.path() / "friend.zigbeat";
  Spit(file, RawZip(g.Entries()));
  const struct {
    const char* why;
    fs::path assets;
    const char* strayMap;  // left in Maps/ before the opening, or nullptr
    int32_t songId;
  } cases[] = {
      {"a shipped level has the player's first id", shipped.path(), nullptr,
       kFirstPlayerLevelId + 1},
      {"a map named past every id", Assets(), "9999999999.json", kFirstPlayerLevelId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempDir data("zigbeat-lf-data");
    if (c.strayMap) {
      // The levels folder does not exist yet, so it is made here with the stray map already in it
      // when the file is opened.
      const fs::path maps = PlayerLevelStore::FolderIn(data.path()) / "Maps";
      fs::create_directories(maps);
      Spit(maps / c.strayMap, "{}");
    }
    const ImportResult result = OpenLevelFile(data.path(), c.assets, file, false);
    ASSERT_TRUE(result.ok) << result.error;
    // songId is the first of the song's three ids, so it shows where counting began: one past the
    // player's first in the first case, and the player's first itself in the second, where the
    // ten-digit name holds no id.
    EXPECT_EQ(result.level.songId, c.songId);
  }
}

}  // namespace
}  // namespace zb::import_test
