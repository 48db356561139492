// Quoting a bad JSON value in a message: short, and safe for values nested very deep.
#include "platform/json_excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace zb {
namespace {

using json = nlohmann::json;

TEST(JsonExcerpt, ShortValuesReadAsTheirCompactText) {
  for (const char* text : {"1.5", "\"fast\"", "null", "true", "[]", "{}", "[1,[2,3],{\"a\":\"b\"}]",
                           "{\"a\":{\"b\":[null,false]},\"c\":-3}"}) {
    const json value = json::parse(text);
    EXPECT_EQ(JsonExcerpt(value, 60), value.dump()) << text;
  }
}

TEST(JsonExcerpt, LongValuesAreCutShort) {
  const std::string cut = JsonExcerpt(json(std::string(100000, 'x')), 60);
  EXPECT_EQ(cut, "\"" + std::string(59, 'x') + "...");
  json wide = json::array();
  for (int i = 0; i < 100000; ++i) wide.push_back(i);
  EXPECT_EQ(JsonExcerpt(wide, 10), "[0,1,2,3,4...");
  // A cut never splits a character.
  EXPECT_EQ(JsonExcerpt(json("\u00e9\u00e9\u00e9\u00e9"), 4), "\"\u00e9...");
}

// Nested far deeper than a recursive writer's stack allows (it overflowed at 50,000).
TEST(JsonExcerpt, DeeplyNestedValuesNeedNoRecursion) {
  constexpr int kDepth = 300000;
  const json nested = json::parse(std::string(kDepth, '[') + std::string(kDepth, ']'));
  EXPECT_EQ(JsonExcerpt(nested, 20), std::string(20, '[') + "...");
  std::string text;
  for (int i = 0; i < kDepth / 10; ++i) text += "{\"k\":";
  text += "1" + std::string(kDepth / 10, '}');
  EXPECT_EQ(JsonExcerpt(json::parse(text), 12), "{\"k\":{\"k\":{\"...");
}

}  // namespace
}  // namespace zb
