// Names of assets from files (a template's picture) pick a file inside their folder only.
#include "platform/asset_names.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

TEST(AssetNames, OnlyNamesInsideTheFolderPass) {
  struct Case {
    const char* name;
    bool inside;
  };
  const Case cases[] = {
      {"line_conner", true},
      {"Maps/3", true},
      {"a..b", true},
      {"..hidden", true},
      {"", false},
      {"..", false},
      {"../../../tmp/x", false},
      {"Maps/../../x", false},
      {"Maps/..", false},
      {"/etc/passwd", false},
      {"a\\..\\..\\x", false},
      {"bad\nname", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StaysInsideItsFolder(c.name), c.inside) << c.name;
}

}  // namespace
}  // namespace zb
