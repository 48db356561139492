// The shipped content fits together: every level of the level file has its song and its
// map, and each map has one corner node per tap after the start tap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/game_rooms.h"
#include "platform/templates.h"
#include "platform/world.h"
#include "track/map_manager.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

struct ShippedLevel {
  int id;
  std::string name;
  std::string strLine;
};

std::vector<ShippedLevel> ReadLevelFile() {
  std::ifstream in(fs::path(ZIGBEAT_TEST_ASSETS) / "levels.json");
  nlohmann::json file = nlohmann::json::parse(in);
  std::vector<ShippedLevel> levels;
  for (auto& l : file["Level"]) {
    std::string line;
    for (int k = 1; k <= 5; ++k) line += l.value("line_" + std::to_string(k), std::string());
    levels.push_back({l["id"].get<int>(), l["name"].get<std::string>(), line});
  }
  return levels;
}

TEST(ShippedContentTest, EveryLevelHasItsSongAndAMapThatMatchesItsLevelString) {
  auto levels = ReadLevelFile();
  ASSERT_GE(levels.size(), 8u);
  World world;
  RegisterGameRooms(world);
  TemplateLibrary templates(ZIGBEAT_TEST_ASSETS);
  for (size_t i = 0; i < levels.size(); ++i) {
    const ShippedLevel& level = levels[i];
    SCOPED_TRACE("level " + std::to_string(level.id) + " " + level.name);
    EXPECT_EQ(level.id, static_cast<int>(i) + 1);
    EXPECT_TRUE(
        fs::exists(fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / (std::to_string(level.id) + ".ogg")));
    EXPECT_GT(level.strLine.size(), 11u);
    auto tpl = templates.Load("Maps/" + std::to_string(level.id));
    ASSERT_TRUE(tpl);
    GameObject* map = TemplateLibrary::Instantiate(world, *tpl);
    auto* manager = map->GetComponent<MapManager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->numNodeAll, static_cast<int>(level.strLine.size()));
    EXPECT_EQ(manager->numOneStar, static_cast<int>(float(manager->numNodeAll) / 3.0f));
    ASSERT_GE(map->childCount(), 2);
    EXPECT_EQ(map->GetChild(0)->childCount(), static_cast<int>(level.strLine.size()) - 1);
    // Start piece, one straight per node, the end piece and its straight.
    EXPECT_EQ(map->GetChild(1)->childCount(), static_cast<int>(level.strLine.size()) + 2);
    world.Destroy(map);
    world.Step(1.0 / 60);
  }
}

}  // namespace
}  // namespace zb
