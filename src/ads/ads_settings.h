#pragma once
// The six ad ids are settings, kept in the assets as "ads" (<assets>/ads.json):
//   { "Offical_AppID":    "ca-app-pub-<16 digits>~<10 digits>",
//     "Offical_VideoID":  "ca-app-pub-<16 digits>/<10 digits>",
//     "Offical_RewardID": "ca-app-pub-<16 digits>/<10 digits>",
//     "Test_AppID": ..., "Test_VideoID": ..., "Test_RewardID": ... }
// The publisher's own three are the ones in use; the test three are the ad network's
// published test ids.
#include "data/text_asset.h"

namespace zb {

class ADSMANAGER;

// Gives `manager` the six ids from `file`. A file that cannot be read, is not a JSON object,
// or lacks an id, or an id not of its form, gives one warning line naming the file and the
// id; the game then runs without ads (the manager's isCodeGame is set) and the manager's ids
// are left as they were. Returns whether the ids were taken. Call before the manager starts.
bool LoadAdsSettings(const TextAsset& file, ADSMANAGER& manager);

}  // namespace zb
