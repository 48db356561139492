// Object templates: save a live tree, load it back, and reject bad files with a place.
#include "platform/templates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/json_errors.h"
#include "platform/log.h"
#include "platform/platform_room.h"
#include "platform/sprite.h"
#include "platform/sprite_animator.h"
#include "platform/world.h"
#include "temp_dir.h"

namespace zb {
namespace {

// A component with one field of each kind that the error and reference cases need: a number of
// either type, a reference to an object, one to a component, and a list of references.
class Linker : public Component {
  ZB_COMPONENT(Linker)
 public:
  int count = 0;
  float speed = 0;
  Ref<GameObject> target;
  Ref<Sprite> sprite;
  std::vector<Ref<GameObject>> pool;
  // The strings are the JSON keys, so renaming one breaks the hand-written files below. A key that
  // no call here names is an error: "cuont" is refused as an unknown field of Linker.
  void Fields(FieldVisitor& v) override {
    v.Field("count", count);
    v.Field("speed", speed);
    v.Field("target", target);
    v.Field("sprite", sprite);
    v.Field("pool", pool);
  }
};

class TemplatesTest : public ::testing::Test {
 protected:
  // Components are created from their "type" string through the registry, so a file naming Linker
  // fails as an unknown component without this. It runs before every test on one global registry,
  // so registering twice must do no harm.
  void SetUp() override {
    RegisterPlatformComponents();
    ComponentRegistry::Global().Register<Linker>();
  }
  // The stream is a temporary: it closes at the end of the statement, so the text is on disk
  // before a library reads it. Writing a name again replaces the old text.
  void Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((dir / name).parent_path());
    std::ofstream(dir / name) << text;
  }
  // A folder of its own: the same test may run at once in another build of the tree.
  test::TempDir temp_{"zb-templates"};
  // Must stay below temp_: members are initialised in the order they are declared, and this copies
  // the path that temp_ has just made.
  const std::filesystem::path dir = temp_.path();
};

// The JSON comparison covers names, transforms and fields. The pointer checks after it show that
// the copy's references lead to the copy's own objects and not back into the tree that was saved.
TEST_F(TemplatesTest, SavedTreeLoadsBackAsTheSameTree) {
  World world;
  GameObject* root = world.CreateObject("Map");
  root->SetPosition({10, 20, 3});
  GameObject* folder = world.CreateObject("Conner", root);
  GameObject* node = world.CreateObject("1", folder);
  node->SetLocalEulerAngles({0, 0, 45});
  node->SetTag("line");
  auto* sprite = node->AddComponent<Sprite>();
  sprite->picture = "line_conner";
  sprite->color = {2, 0.5f, 0, 1};
  GameObject* hidden = world.CreateObject("hidden", root);
  hidden->SetActive(false);
  auto* link = root->AddComponent<Linker>();
  link->count = 7;
  link->speed = 450.5f;
  link->target = node;
  link->sprite = sprite;
  // Listed in the opposite order to the children, so that a list rebuilt in child order would
  // fail: pool[0] must come back as child 1.
  link->pool = {Ref<GameObject>(hidden), Ref<GameObject>(folder)};

  TemplateLibrary lib(dir);
  ASSERT_TRUE(lib.Save(*root, "Maps/9"));
  auto tpl = lib.Load("Maps/9");
  ASSERT_TRUE(tpl);
  GameObject* copy = TemplateLibrary::Instantiate(world, *tpl);
  EXPECT_EQ(TemplateLibrary::ToJson(*copy), TemplateLibrary::ToJson(*root));
  auto* copyLink = copy->GetComponent<Linker>();
  ASSERT_NE(copyLink, nullptr);
  EXPECT_EQ(copyLink->target.get(), copy->GetChild(0)->GetChild(0));
  EXPECT_EQ(copyLink->sprite.get(), copy->GetChild(0)->GetChild(0)->GetComponent<Sprite>());
  ASSERT_EQ(copyLink->pool.size(), 2u);
  EXPECT_EQ(copyLink->pool[0].get(), copy->GetChild(1));
  EXPECT_FALSE(copy->GetChild(1)->activeSelf());
  EXPECT_EQ(copy->position(), (Vec3{10, 20, 3}));
  EXPECT_EQ(tpl->position(), (Vec3{10, 20, 3}));

  // A position and rotation given here replace the template's own for the root; without them the
  // copy above stood at the saved (10, 20, 3).
  GameObject* placed = TemplateLibrary::Instantiate(world, *tpl, {1, 2, 3}, {0, 0, 90});
  EXPECT_EQ(placed->position(), (Vec3{1, 2, 3}));
  EXPECT_FLOAT_EQ(placed->worldRotationZ(), 90);
}

// The player's folder (the data folder's levels) stands beside the assets: a map it holds is
// loaded from it, every other template still from the assets, and with saving there (an
// installed game, whose assets are not writable) a saved map goes into it, the assets
// untouched.
TEST_F(TemplatesTest, APlayerFolderIsReadFirstAndSavedIntoWhenAsked) {
  const std::filesystem::path assets = dir / "assets", player = dir / "player";
  Write("assets/templates/Piece.json", R"({"name": "piece"})");
  Write("assets/Maps/3.json", R"({"name": "shipped"})");
  Write("player/Maps/10001.json", R"({"name": "mine"})");
  World world;
  GameObject* root = world.CreateObject("authored");

  TemplateLibrary reading(assets);
  reading.SetPlayerFolder(player, /*saveThere=*/false);
  ASSERT_TRUE(reading.Load("Maps/10001"));
  EXPECT_EQ(reading.Load("Maps/10001")->root()["name"], "mine");
  EXPECT_EQ(reading.Load("Maps/3")->root()["name"], "shipped");
  EXPECT_EQ(reading.Load("templates/Piece")->root()["name"], "piece");
  // With saveThere false the player's folder is for reading alone, and the new map lands among the
  // assets.
  ASSERT_TRUE(reading.Save(*root, "Maps/4"));
  EXPECT_TRUE(std::filesystem::exists(assets / "Maps/4.json"));

  TemplateLibrary installed(assets);
  installed.SetPlayerFolder(player, /*saveThere=*/true);
  // Where a map would be saved and where it is read from differ here: the player's folder has no
  // Maps/3.json yet, so reading still falls back to the assets.
  EXPECT_EQ(installed.SaveFileFor("Maps/3"), player / "Maps/3.json");
  EXPECT_EQ(installed.FileFor("Maps/3"), assets / "Maps/3.json") << "until it is saved there";
  ASSERT_TRUE(installed.Save(*root, "Maps/3"));
  EXPECT_EQ(installed.Load("Maps/3")->root()["name"], "authored");
  // This library has the same player folder, which by now holds a Maps/3.json, yet it must still
  // answer with the map it loaded before that file existed.
  EXPECT_EQ(reading.Load("Maps/3")->root()["name"], "shipped") << "the assets' map was changed";
  // Reads the bytes from disk, past both libraries, to show that the save left the shipped file as
  // it was.
  std::ifstream shipped(assets / "Maps/3.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(shipped), {}), R"({"name": "shipped"})");
  EXPECT_EQ(installed.Load("templates/Piece")->root()["name"], "piece");
}

// Lines and columns count from 1, and a bad value is placed at its first character: in 2:46 the
// "b" starts at column 46. 1e400 fits no double, so the parser itself refuses it, at the number's
// last character. 1e300 and 1099511627776 parse but do not fit the field's type, and 3e38 fits a
// float but not the range of "dimensions".
TEST_F(TemplatesTest, BadFilesNameTheFileAndThePlaceAndCreateNothing) {
  struct Case {
    const char* text;
    const char* expect;  // in the message
  } cases[] = {
      {"{\n  \"name\": \"x\",\n  \"children\": [ {\"name\": 3} ]\n}", "bad.json:3:"},
      {"{\"name\": \"x\", \"position\": [1, 2]}", "position"},
      {"{\n\"components\": [\n  {\"type\": \"Nonesuch\"}\n]}", "unknown component \"Nonesuch\""},
      {"{\"components\": [{\"type\": \"Linker\", \"count\": \"seven\"}]}",
       "\"count\": expected a whole number"},
      {"{\"components\": [{\"type\": \"Linker\", \"cuont\": 1}]}", "unknown field of Linker"},
      {"{\"name\": \"x\",, }", "bad.json: not valid JSON at line 1, column"},
      {"{\"colour\": 1}", "unknown key \"colour\""},
      {"{\"name\": \"x\",\n \"position\": [1e400, 0, 0]}",
       "bad.json: not valid JSON at line 2, column 19"},
      {"{\"components\": [{\"type\": \"Linker\", \"count\": 1e300}]}", "\"count\": out of range"},
      {"{\"components\": [{\"type\": \"Linker\", \"count\": 1099511627776}]}",
       "\"count\": out of range"},
      {"{\"components\": [{\"type\": \"Linker\", \"count\": -3e9}]}", "\"count\": out of range"},
      {"{\"components\": [{\"type\": \"Linker\", \"speed\": 1e300}]}", "\"speed\": out of range"},
      {"{\"position\": [0, 1e39, 0]}", "expected [x, y, z]"},
      // Fields with a range of their own: play would compute with them.
      {"{\"components\": [{\"type\": \"SpriteAnimator\", \"framesPerSecond\": -10}]}",
       "\"framesPerSecond\": out of range (-10; allowed 0 ... 1000)"},
      {"{\"components\": [{\"type\": \"TiledSprite\", \"dimensions\": [160, 3e38]}]}",
       "\"dimensions\": out of range"},
      {"{\"components\": [{\"type\": \"TiledSprite\", \"tileLength\": -5}]}",
       "\"tileLength\": out of range"},
      {"{\"children\": [{\"name\": \"a\"}],\n \"components\": [{\"type\": \"Linker\", \"target\": "
       "\"b\"}]}",
       "bad.json:2:46: \"target\": no object at path \"b\""},
      {"{\"components\": [{\"type\": \"Linker\", \"pool\": [null, \"0\"]}]}",
       "no object at path \"0\""},
      {"{\"components\": [{\"type\": \"Linker\", \"target\": \"99999999999\"}]}",
       "no object at path"},
  };
  World world;
  TemplateLibrary lib(dir);
  for (auto& c : cases) {
    Write("bad.json", c.text);
    LogCapture log;
    // The cases share the name "bad", so each gets a new library; one that remembered an earlier
    // load could answer without reading the new text.
    TemplateLibrary fresh(dir);
    EXPECT_EQ(fresh.Load("bad"), nullptr) << c.text;
    EXPECT_EQ(log.lines(), 1) << log.text();
    EXPECT_TRUE(log.Contains(c.expect)) << log.text();
  }
  EXPECT_EQ(world.objectCount(), 0u);
  LogCapture log;
  EXPECT_EQ(lib.Load("Maps/none"), nullptr);
  EXPECT_TRUE(log.Contains("Maps/none.json"));
}

// Hand-written templates may name the children on a reference's path; digits are indexes.
TEST_F(TemplatesTest, ReferencePathsMayNameChildren) {
  // Two children are named Panel and the first match wins, so the second is reached by its index
  // "1". The empty path is the root itself, and null is an empty reference that still keeps its
  // place in the list.
  Write("named.json", R"({"name": "Root", "children": [
      {"name": "Panel", "children": [{"name": "Label"}, {"name": "Button"}, {"name": "7"}]},
      {"name": "Panel"},
      {"children": [{"name": "deep"}]}],
    "components": [{"type": "Linker", "target": "Panel/Button", "sprite": null,
                    "pool": ["Panel/0", "1", "Object/deep", "Panel/2", "", null]}]})");
  LogCapture log;
  TemplateLibrary lib(dir);
  auto tpl = lib.Load("named");
  ASSERT_TRUE(tpl) << log.text();
  World world;
  GameObject* root = TemplateLibrary::Instantiate(world, *tpl);
  auto* link = root->GetComponent<Linker>();
  GameObject* panel = root->GetChild(0);
  EXPECT_EQ(link->target.get(), panel->GetChild(1)) << "the first child named Panel";
  ASSERT_EQ(link->pool.size(), 6u);
  EXPECT_EQ(link->pool[0].get(), panel->GetChild(0));
  EXPECT_EQ(link->pool[1].get(), root->GetChild(1));
  EXPECT_EQ(link->pool[2].get(), root->GetChild(2)->GetChild(0)) << "an unnamed node is Object";
  EXPECT_EQ(link->pool[3].get(), panel->GetChild(2)) << "a child named 7 is reached by index";
  EXPECT_EQ(link->pool[4].get(), root);
  EXPECT_EQ(link->pool[5].get(), nullptr);
  EXPECT_EQ(log.lines(), 0) << log.text();

  // What is saved holds index paths, the file a designer's hand wrote or not.
  const nlohmann::json saved = TemplateLibrary::ToJson(*root)["components"][0];
  // "Panel/Button" was resolved to an object on loading, so saving writes where that object
  // stands: child 0 of the root, then child 1 of that. Renaming a child later cannot break such a
  // path.
  EXPECT_EQ(saved["target"], "0/1");
  EXPECT_EQ(saved["pool"], nlohmann::json({"0/0", "1", "2/0", "0/2", "", nullptr}));
}

// Nesting far beyond any map is one line, not a stack overflow, and a line quoting a
// huge or control-laden token stays short and printable.
TEST_F(TemplatesTest, DeepNestingAndHugeTokensGiveOneShortLine) {
  std::string deep;
  // Each round opens an object and an array, so 60,000 brackets are open at the innermost {}. The
  // text is valid JSON; depth is the sole reason to refuse it.
  for (int i = 0; i < 30000; ++i) deep += "{\"children\": [";
  deep += "{}";
  for (int i = 0; i < 30000; ++i) deep += "]}";
  const std::string cases[] = {
      deep,
      "{\"" + std::string(10'000'000, 'k') + "\": 1}",
      "{\"name\": \"x\", \"tag\": tr\x01\x1b[2Jue}",
  };
  for (const std::string& text : cases) {
    Write("odd.json", text);
    LogCapture log;
    TemplateLibrary lib(dir);
    EXPECT_EQ(lib.Load("odd"), nullptr);
    EXPECT_EQ(log.lines(), 1);
    // The second case has a key of ten million bytes, so this fails if the message quotes the
    // token whole.
    EXPECT_LT(log.text().size(), kMaxLogLine + 100);
    EXPECT_TRUE(log.Contains("odd.json")) << log.text().substr(0, 300);
    // The last character is left out because it is the line's own end. The cast matters where char
    // is signed: bytes from 0x80 up would turn negative and fail the comparison with 0x20.
    for (char c : log.text().substr(0, log.text().size() - 1))
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) << log.text();
  }
}

// A map shared by a player may be a pipe (which would hang the load) or a link to a device
// (which would fill the memory): one line, and nothing is created.
TEST_F(TemplatesTest, AMapThatIsNotARegularFileGivesOneLine) {
  std::filesystem::create_directories(dir / "Maps");
  // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. The
  // kind of file must therefore be found out before it is opened.
  ASSERT_EQ(mkfifo((dir / "Maps" / "1.json").c_str(), 0600), 0);
  // The link has to be followed to see what it is: its target is a device that yields zeros
  // without end, so reading to the end of the file would never finish.
  std::filesystem::create_symlink("/dev/zero", dir / "Maps" / "2.json");
  for (const char* path : {"Maps/1", "Maps/2"}) {
    LogCapture log;
    TemplateLibrary lib(dir);
    EXPECT_EQ(lib.Load(path), nullptr) << path;
    EXPECT_EQ(log.lines(), 1) << log.text();
    EXPECT_TRUE(log.Contains(std::string(path) + ".json: the template cannot be read"))
        << log.text();
    EXPECT_TRUE(log.Contains("not a regular file")) << log.text();
  }
}

// The file exists and is valid, one level above the library's folder, so the refusal can come only
// from where it lies and not from a failed read.
TEST_F(TemplatesTest, APathOutsideTheAssetsFolderIsRefused) {
  Write("outside.json", "{\"name\": \"x\"}");
  LogCapture log;
  TemplateLibrary lib(dir / "Maps");
  EXPECT_EQ(lib.Load("../outside"), nullptr);
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("../outside.json: names a file outside the assets folder"))
      << log.text();
}

// The limit counts bytes of the source, before escaping. In the last case a cut after 3 bytes
// would split the two-byte character, so the cut moves back to 2 and 2 bytes are reported as left.
TEST(LogTest, ExcerptIsShortAndPrintable) {
  EXPECT_EQ(Excerpt("plain", 10), "plain");
  EXPECT_EQ(Excerpt("a\nb\tc\x01\x7f", 20), "a\\nb\\tc\\x01\\x7f");
  EXPECT_EQ(Excerpt("abcdefgh", 3), "abc... (5 more bytes)");
  EXPECT_EQ(Excerpt("ab\xc3\xa9", 3), "ab... (2 more bytes)") << "no half character";
}

TEST(JsonLocatorTest, FindsNestedValues) {
  std::string text = "{\n \"a\": [1,\n  {\"b\": true}]\n}";
  EXPECT_EQ(LocateJsonValue(text, {"a", "1", "b"}), (std::pair<int, int>{3, 9}));
  EXPECT_EQ(LocateJsonValue(text, {"zzz"}), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(LocateJsonValue("[1, [2, {\"k\": [3]}], \"x\"]", {"2"}), (std::pair<int, int>{1, 22}));
  EXPECT_EQ(LocateJsonValue("{\"a\": {}, \"b\": [], \"c\": 5}", {"c"}),
            (std::pair<int, int>{1, 25}));
  // Reaching "b" means skipping 600,000 brackets, which would exhaust the stack if the skip called
  // itself for each one. Six characters precede them, so the value 1 stands at column 600014.
  const std::string deep =
      "{\"a\": " + std::string(300000, '[') + std::string(300000, ']') + ", \"b\": 1}";
  EXPECT_EQ(LocateJsonValue(deep, {"b"}), (std::pair<int, int>{1, 600014}));
}

}  // namespace
}  // namespace zb
