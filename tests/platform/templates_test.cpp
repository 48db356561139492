// Object templates: save a live tree, load it back, and reject bad files with a place.
#include "platform/templates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "platform/sprites.h"
#include "platform/world.h"

namespace zb {
namespace {

class Linker : public Component {
  ZB_COMPONENT(Linker)
 public:
  int count = 0;
  float speed = 0;
  Ref<GameObject> target;
  Ref<Sprite> sprite;
  std::vector<Ref<GameObject>> pool;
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
  void SetUp() override {
    RegisterPlatformComponents();
    ComponentRegistry::Global().Register<Linker>();
    dir = std::filesystem::temp_directory_path() /
          ("zb-templates-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((dir / name).parent_path());
    std::ofstream(dir / name) << text;
  }
  std::filesystem::path dir;
};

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

  GameObject* placed = TemplateLibrary::Instantiate(world, *tpl, {1, 2, 3}, {0, 0, 90});
  EXPECT_EQ(placed->position(), (Vec3{1, 2, 3}));
  EXPECT_FLOAT_EQ(placed->worldRotationZ(), 90);
}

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
  };
  World world;
  TemplateLibrary lib(dir);
  for (auto& c : cases) {
    Write("bad.json", c.text);
    LogCapture log;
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

TEST(JsonLocatorTest, FindsNestedValues) {
  std::string text = "{\n \"a\": [1,\n  {\"b\": true}]\n}";
  EXPECT_EQ(LocateJsonValue(text, {"a", "1", "b"}), (std::pair<int, int>{3, 9}));
  EXPECT_EQ(LocateJsonValue(text, {"zzz"}), (std::pair<int, int>{0, 0}));
}

}  // namespace
}  // namespace zb
