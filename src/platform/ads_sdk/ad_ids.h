#pragma once
// The two id forms the ad network accepts. Anything else is refused when it is used.
#include <string_view>

namespace zb::ads {

// "ca-app-pub-" + 16 digits + "~" + 10 digits, e.g. ca-app-pub-1234567890123456~1234567890.
bool IsValidAppId(std::string_view id);
// "ca-app-pub-" + 16 digits + "/" + 10 digits, e.g. ca-app-pub-1234567890123456/1234567890.
bool IsValidAdUnitId(std::string_view id);

}  // namespace zb::ads
