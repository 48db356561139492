/*
 * Reads the ad ids from a JSON text into the ad manager, driven by a table that ties each key to a
 * member and a form check. Loading runs in two passes: check and collect every id, then assign
 * them all. Every failure leaves through one helper, which logs the reason and turns ads off.
 */
#include "ads/ads_settings.h"

#include <nlohmann/json.hpp>
#include <string>

#include "ads/ads_manager.h"
#include "platform/ads_sdk/ad_ids.h"
#include "platform/log.h"

namespace zb {
namespace {

struct IdField {
  const char* key;
  std::string ADSMANAGER::*field;
  bool appId;  // an application id; otherwise an ad unit id
};

// A new row is enough to load another id, since both loops and the local array take their size
// from this table.
constexpr IdField kIds[] = {
    {"Offical_AppID", &ADSMANAGER::Offical_AppID, true},
    {"Offical_VideoID", &ADSMANAGER::Offical_VideoID, false},
    {"Offical_RewardID", &ADSMANAGER::Offical_RewardID, false},
    {"Test_AppID", &ADSMANAGER::Test_AppID, true},
    {"Test_VideoID", &ADSMANAGER::Test_VideoID, false},
    {"Test_RewardID", &ADSMANAGER::Test_RewardID, false},
};

// Returns false so that callers can refuse in a single return statement.
bool Refuse(ADSMANAGER& manager, const TextAsset& file, const std::string& why) {
  LogWarning("ads settings " + file.Describe() + ": " + why + "; the game runs without ads");
  manager.isCodeGame = true;
  return false;
}

}  // namespace

bool LoadAdsSettings(const TextAsset& file, ADSMANAGER& manager) {
  if (!file.readable()) return Refuse(manager, file, "cannot be read (" + file.readError + ")");
  // With exceptions off, bad JSON comes back as a discarded value, tested next.
  nlohmann::json root = nlohmann::json::parse(file.text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return Refuse(manager, file, "is not valid JSON");
  if (!root.is_object()) return Refuse(manager, file, "is not a JSON object");

  std::string ids[std::size(kIds)];
  for (size_t i = 0; i < std::size(kIds); ++i) {
    const IdField& id = kIds[i];
    auto it = root.find(id.key);
    if (it == root.end()) return Refuse(manager, file, std::string("has no \"") + id.key + "\"");
    // Must come before the get below, which throws on a non-string value.
    if (!it->is_string())
      return Refuse(manager, file, std::string("\"") + id.key + "\" is not a text");
    ids[i] = it->get<std::string>();
    const bool good = id.appId ? ads::IsValidAppId(ids[i]) : ads::IsValidAdUnitId(ids[i]);
    if (!good)
      return Refuse(manager, file,
                    std::string("\"") + id.key + "\" '" + ids[i] + "' is not of the form " +
                        (id.appId ? "ca-app-pub-<16 digits>~<10 digits>"
                                  : "ca-app-pub-<16 digits>/<10 digits>"));
  }
  // Reached only when all ids passed: a bad sixth id returns earlier, leaving the first five
  // unassigned too.
  for (size_t i = 0; i < std::size(kIds); ++i) manager.*kIds[i].field = std::move(ids[i]);
  return true;
}

}  // namespace zb
