// A level file in the menu: the game opened with one ("zigbeat FILE.zigbeat", a double
// click) imports it and shows its card; EXPORT on that card writes the song again as a level
// file into the desktop's download folder and says where; the same file opened again asks
// before it adds a second copy.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "import/level_file.h"
#include "import/level_file_store.h"
#include "import/player_levels.h"
#include "menu/my_songs.h"
#include "menu_session.h"
#include "platform/toast.h"
#include "platform/text_mesh.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

// Frames at about real speed until `done` holds, within a generous deadline: the import and
// the export run in the game's own program beside the menu.
bool FramesUntil(Session& s, const std::function<bool()>& done) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + minutes(2);
  while (steady_clock::now() < deadline) {
    if (done()) return true;
    s.Frames(1);
    std::this_thread::sleep_for(milliseconds(5));
  }
  return done();
}

TEST(LevelFileMenu, OpenedWithAFileTheMenuShowsItsCardAndItsExportSaysWhere) {
  const fs::path dir = fs::temp_directory_path() / ("zb-level-file-menu-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "config");
  const fs::path downloads = dir / "Downloads";
  fs::create_directories(downloads);
  // The desktop's download folder, as xdg-user-dir reads it.
  std::ofstream(dir / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string()
                                                   << "\"\n";
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const fs::path file = dir / "friend.zigbeat";
  const std::string exportCommand = std::string(ZIGBEAT_GAME) + " --export 3 '" + file.string() +
                                    "' --data-dir '" + (dir / "friend").string() + "' >/dev/null";
  ASSERT_EQ(std::system(exportCommand.c_str()), 0);

  const fs::path data = dir / "data";
  {
    Session s(data, "nofill", false, file.string());
    ASSERT_TRUE(s.OpenMenu());
    ASSERT_TRUE(FramesUntil(s, [] { return MySongs::ins && !MySongs::ins->importing(); }));
    EXPECT_FALSE(MySongs::ins->ImportFailed->activeInHierarchy())
        << MySongs::ins->ImportFailedText->text;
    const std::vector<PlayerLevel> mine = PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List();
    ASSERT_EQ(mine.size(), 1u);
    GameObject* cardObject = MENUGAMEMANAGER::ins->CardOf(mine[0].id);
    ASSERT_NE(cardObject, nullptr) << "the opened level has its card";
    InfoLevel& card = *cardObject->GetComponent<InfoLevel>();
    EXPECT_EQ(card.NAMESONG->text, "Glass Elevator");
    s.Frames(2);
    EXPECT_NEAR(card.BG_Star->gameObject().position().y, kMenuCardRestY, 1)
        << "the menu has come to the new card";

    ASSERT_TRUE(card.Export->activeInHierarchy());
    const Vec3 at = card.Export->position();
    s.Tap(at.x, at.y);
    ASSERT_TRUE(FramesUntil(s, [] { return !MySongs::ins->exporting(); }));
    EXPECT_FALSE(MySongs::ins->ImportFailed->activeInHierarchy())
        << MySongs::ins->ImportFailedText->text;
    const fs::path exported = downloads / "Glass Elevator.zigbeat";
    EXPECT_TRUE(fs::exists(exported));
    GameObject* toast = s.world().Find(kToastObject);
    ASSERT_NE(toast, nullptr) << "the export says where it wrote the file";
    std::string said;
    for (int i = 0; i < toast->childCount(); ++i)
      if (auto* text = toast->GetChild(i)->GetComponent<TextMesh>()) said += text->text;
    if (auto* text = toast->GetComponent<TextMesh>()) said += text->text;
    EXPECT_NE(said.find("Downloads/Glass Elevator.zigbeat"), std::string::npos) << said;

    // The same song once more: asked about, nothing added.
    s.Drop(exported.string());
    ASSERT_TRUE(FramesUntil(s, [] { return !MySongs::ins->importing(); }));
    EXPECT_TRUE(MySongs::ins->AlreadyAsk->activeInHierarchy());
    EXPECT_EQ(PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List().size(), 1u);
  }
  unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zb
