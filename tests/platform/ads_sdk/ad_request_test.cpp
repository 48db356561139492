// Ad ids and the request builder.
#include "platform/ads_sdk/ad_request.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ads_sdk/ad_ids.h"
#include "platform/log.h"

namespace zb::ads {
namespace {

// Checks the id validators and the request builder on their own, with no network involved. Every
// id in the table goes through both validators, so a string that one accepts is also shown to be
// refused by the other. The builder tests read a finished request back through its accessors and
// its Describe text, and count the warnings of refused input with a LogCapture.
struct IdCase {
  std::string id;
  bool appId;
  bool unitId;
};

// The accepted form is the lower-case prefix, 16 digits, a separator and 10 digits, with nothing
// before or after. The separator alone decides the kind: "~" for an application, "/" for an ad
// unit.
TEST(AdIds, OnlyTheDocumentedFormsPass) {
  const IdCase cases[] = {
      {"ca-app-pub-1234567890123456~1234567890", true, false},
      {"ca-app-pub-1234567890123456/1234567890", false, true},
      {"", false, false},
      {"ca-app-pub-", false, false},
      {"ca-app-pub-1234567890123456", false, false},
      {"ca-app-pub-123456789012345~1234567890", false, false},     // 15 digits
      {"ca-app-pub-12345678901234567~1234567890", false, false},   // 17 digits
      {"ca-app-pub-1234567890123456~123456789", false, false},     // 9 digits
      {"ca-app-pub-1234567890123456/12345678901", false, false},   // 11 digits
      {"ca-app-pub-1234567890123456-1234567890", false, false},    // wrong separator
      {"ca-app-pub-123456789012345a/1234567890", false, false},    // letter
      {" ca-app-pub-1234567890123456/1234567890", false, false},   // leading space
      {"ca-app-pub-1234567890123456/1234567890\n", false, false},  // trailing newline
      {"CA-APP-PUB-1234567890123456/1234567890", false, false},
  };
  for (const IdCase& c : cases) {
    EXPECT_EQ(IsValidAppId(c.id), c.appId) << "'" << c.id << "'";
    EXPECT_EQ(IsValidAdUnitId(c.id), c.unitId) << "'" << c.id << "'";
  }
}

TEST(AdRequestBuilder, EmptyRequestTargetsNothing) {
  const AdRequest request = AdRequest::Builder().Build();
  EXPECT_TRUE(request.testDevices().empty());
  EXPECT_TRUE(request.keywords().empty());
  EXPECT_EQ(request.gender(), Gender::Unknown);
  // Birthday and the child tag are optional, so "never set" stays distinct from a value such as
  // false.
  EXPECT_FALSE(request.birthday().has_value());
  EXPECT_FALSE(request.childDirected().has_value());
  EXPECT_TRUE(request.extras().empty());
}

TEST(AdRequestBuilder, KeepsOrderAndLetsALaterExtraReplaceAnEarlierOne) {
  const AdRequest request = AdRequest::Builder()
                                .AddKeyword("music")
                                .AddKeyword("game")
                                .AddExtra("npa", "0")
                                .AddExtra("npa", "1")
                                .TagForChildDirectedTreatment(false)
                                .SetGender(Gender::Male)
                                .Build();
  EXPECT_EQ(request.keywords(), (std::vector<std::string>{"music", "game"}));
  ASSERT_EQ(request.extras().size(), 1u);
  EXPECT_EQ(request.extras().at("npa"), "1");
  // An explicit false must be kept as an answer; Describe prints it as "no".
  EXPECT_EQ(request.childDirected(), false);
  // The whole text is compared: the unset birthday is left out, and the extra appears once with
  // its later value.
  EXPECT_EQ(request.Describe(),
            "test_devices=[] keywords=[music,game] gender=male child_directed=no npa=1");
}

TEST(AdRequestBuilder, BirthdayThatIsNotADateIsIgnoredWithOneWarning) {
  struct Date {
    int year, month, day;
  };
  // Covers months 13, 0 and -1, day 0, 31 April, and 29 February in 2001, which is not a leap
  // year.
  for (const Date& d : {Date{2001, 13, 1}, Date{2001, 0, 1}, Date{2001, 4, 31}, Date{2001, 2, 29},
                        Date{2001, 1, 0}, Date{2001, -1, 5}}) {
    // A new capture for each date, so the count of one warning belongs to that date alone.
    LogCapture log;
    const AdRequest request = AdRequest::Builder().SetBirthday(d.year, d.month, d.day).Build();
    EXPECT_FALSE(request.birthday().has_value()) << d.year << "-" << d.month << "-" << d.day;
    EXPECT_EQ(log.lines(), 1);
  }
  // 2000 is a leap year because it divides by 400, although it is a century year.
  const AdRequest leap = AdRequest::Builder().SetBirthday(2000, 2, 29).Build();
  EXPECT_EQ(leap.birthday(), (Birthday{2000, 2, 29}));
  EXPECT_NE(leap.Describe().find("birthday=2000-02-29"), std::string::npos);
}

}  // namespace
}  // namespace zb::ads
