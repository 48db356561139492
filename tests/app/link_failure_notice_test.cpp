// A link that cannot be opened is said on screen: a toast with one short line, over the
// scene, for three seconds.
#include "app/link_failure_notice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/game_object.h"
#include "platform/links/link_opener.h"
#include "platform/log.h"
#include "platform/text_mesh.h"
#include "platform/toast.h"
#include "platform/world.h"

namespace zb {
namespace {

TEST(LinkFailureNotice, ALinkThatCannotBeOpenedShowsAToastForThreeSeconds) {
  const char* display = std::getenv("DISPLAY");
  const std::optional<std::string> saved =
      display ? std::optional<std::string>(display) : std::nullopt;
  setenv("DISPLAY", ":0", 1);  // a desktop, whose opener the fake below fails to start
  LinkOpener links(true, [](const std::vector<std::string>&) { return false; });
  World world{Services{.links = &links}};
  LinkFailureNotice notice(links);
  world.AddSystem(&notice);
  world.Step(1.0 / 60);
  EXPECT_EQ(world.Find(kToastObject), nullptr);

  LogCapture log;
  links.Open("https://github.com/zigbeat/zigbeat");
  world.Step(1.0 / 60);
  GameObject* toast = world.Find(kToastObject);
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->FindChild("Text")->GetComponent<TextMesh>()->text,
            "Cannot open github.com/zigbeat/zigbeat");
  for (int i = 0; i < 170; ++i) world.Step(1.0 / 60);
  EXPECT_NE(world.Find(kToastObject), nullptr) << "still there before three seconds";
  for (int i = 0; i < 20; ++i) world.Step(1.0 / 60);
  EXPECT_EQ(world.Find(kToastObject), nullptr) << "gone after three seconds";
  world.RemoveSystem(&notice);
  if (saved)
    setenv("DISPLAY", saved->c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
}  // namespace zb
