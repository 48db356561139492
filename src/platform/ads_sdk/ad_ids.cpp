/*
 * Checks the shape of ad network ids by length, prefix, digits and separator; both public checks
 * share one matcher and differ only in the separator they pass.
 */
#include "platform/ads_sdk/ad_ids.h"

namespace zb::ads {
namespace {

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool MatchesIdForm(std::string_view id, char separator) {
  constexpr std::string_view kPrefix = "ca-app-pub-";
  constexpr size_t kPublisherDigits = 16;
  constexpr size_t kSuffixDigits = 10;
  // The exact length, 11 + 16 + 1 + 10 = 38, is checked first so the indexing below stays in
  // range.
  if (id.size() != kPrefix.size() + kPublisherDigits + 1 + kSuffixDigits) return false;
  if (!id.starts_with(kPrefix)) return false;
  id.remove_prefix(kPrefix.size());
  return AllDigits(id.substr(0, kPublisherDigits)) && id[kPublisherDigits] == separator &&
         AllDigits(id.substr(kPublisherDigits + 1));
}

}  // namespace

bool IsValidAppId(std::string_view id) {
  return MatchesIdForm(id, '~');
}
bool IsValidAdUnitId(std::string_view id) {
  return MatchesIdForm(id, '/');
}

}  // namespace zb::ads
