// The six ad ids as settings: the game's own file, and one clear line for a bad one.
#include "ads/ads_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "ads/ads_manager.h"
#include "platform/ads_sdk/ad_ids.h"
#include "platform/log.h"

namespace zb {
namespace {

// Runs LoadAdsSettings on a bare ADSMANAGER, with no world or network, and judges it by its return
// value, the captured log and the manager's fields. One test loads the game's own file and expects
// silence; the other feeds a table of broken texts, some made by spoiling one id of that same
// file. The manager's statics outlive a test, so they are reset on both sides of each one.
class AdsSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ADSMANAGER::ResetStatics(); }
  void TearDown() override { ADSMANAGER::ResetStatics(); }
};

TEST_F(AdsSettingsTest, TheGamesFileGivesSixIdsOfTheirForms) {
  ADSMANAGER manager;
  LogCapture log;
  ASSERT_TRUE(LoadAdsSettings(LoadTextAsset(ZIGBEAT_TEST_ASSETS, "ads"), manager));
  EXPECT_EQ(log.lines(), 0) << log.text();
  EXPECT_FALSE(manager.isCodeGame);
  for (const std::string* id : {&manager.Offical_AppID, &manager.Test_AppID})
    EXPECT_TRUE(ads::IsValidAppId(*id)) << *id;
  for (const std::string* id : {&manager.Offical_VideoID, &manager.Offical_RewardID,
                                &manager.Test_VideoID, &manager.Test_RewardID})
    EXPECT_TRUE(ads::IsValidAdUnitId(*id)) << *id;
  EXPECT_NE(manager.Offical_AppID, manager.Test_AppID) << "the publisher's own are in use";
  EXPECT_NE(manager.Offical_VideoID, manager.Offical_RewardID);
}

TEST_F(AdsSettingsTest, ABadFileOrIdIsNamedInOneLineAndTheGameRunsWithoutAds) {
  const std::string good = LoadTextAsset(ZIGBEAT_TEST_ASSETS, "ads").text;
  // The good file with one id's value (quotes included) replaced.
  auto with = [&](const std::string& key, const std::string& value) {
    // The key is searched with its quotes, so it matches only as a whole name. It must be present
    // with a quoted value, or the positions found are meaningless. Taking both quotes out lets a
    // case change the JSON type: "Test_VideoID" ends up followed by the bare number 1033173712.
    std::string text = good;
    const size_t colon = text.find(':', text.find("\"" + key + "\""));
    const size_t open = text.find('"', colon);
    const size_t close = text.find('"', open + 1);
    return text.replace(open, close + 1 - open, value);
  };
  const struct {
    const char* what;
    std::string text;
    // Set only for the missing file, which tells it apart from one that was read but is empty.
    std::string readError;
    const char* says;
  } cases[] = {
      {"missing", "", "No such file or directory", "cannot be read"},
      {"not JSON", "{\"Offical_AppID\": ", "", "is not valid JSON"},
      {"not an object", "[1, 2]", "", "is not a JSON object"},
      {"an id missing", "{}", "", "\"Offical_AppID\""},
      {"an id not a text", with("Test_VideoID", "1033173712"), "", "\"Test_VideoID\""},
      {"an app id of the unit form",
       with("Offical_AppID", "\"ca-app-pub-1234567890123456/1234567890\""), "",
       "\"Offical_AppID\" 'ca-app-pub-1234567890123456/1234567890'"},
      {"a unit id too short", with("Offical_RewardID", "\"ca-app-pub-1234/1\""), "",
       "\"Offical_RewardID\" 'ca-app-pub-1234/1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ADSMANAGER manager;
    // A marker to show partial loads: with only Offical_RewardID spoiled, the file's app id is
    // still good, yet must not replace it.
    manager.Offical_AppID = "before";
    LogCapture log;
    EXPECT_FALSE(
        LoadAdsSettings(TextAsset{"ads", c.text, "/game/assets/ads.json", c.readError}, manager));
    // One line even for several faults: "{}" lacks all six ids, but only Offical_AppID has to be
    // named.
    EXPECT_EQ(log.lines(), 1) << log.text();
    EXPECT_TRUE(log.Contains("/game/assets/ads.json")) << log.text();
    EXPECT_TRUE(log.Contains(c.says)) << log.text();
    EXPECT_TRUE(log.Contains("the game runs without ads")) << log.text();
    EXPECT_TRUE(manager.isCodeGame);
    EXPECT_EQ(manager.Offical_AppID, "before") << "no id is taken from a bad file";
  }
}

}  // namespace
}  // namespace zb
