/*
 * Builds ad requests through chained setters and writes a request as one log line. The setters
 * change the builder's own request and Build returns a copy, so further calls on the builder leave
 * requests already built as they were.
 */
#include "platform/ads_sdk/ad_request.h"

#include <chrono>
#include <cstdio>

#include "platform/log.h"

namespace zb::ads {
namespace {

// Items are joined without quotes: a and b give [a,b], an empty list gives [].
std::string JoinList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += items[i];
  }
  return out + "]";
}

const char* GenderName(Gender gender) {
  switch (gender) {
    case Gender::Male:
      return "male";
    case Gender::Female:
      return "female";
    case Gender::Unknown:
      break;
  }
  return "unknown";
}

}  // namespace

// Lists and gender are always written; the birthday, the child-directed tag and extras appear only
// when set, extras in key order.
std::string AdRequest::Describe() const {
  std::string out = "test_devices=" + JoinList(testDevices_) + " keywords=" + JoinList(keywords_) +
                    " gender=" + GenderName(gender_);
  if (birthday_) {
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", birthday_->year, birthday_->month,
                  birthday_->day);
    out += std::string(" birthday=") + date;
  }
  if (childDirected_) out += *childDirected_ ? " child_directed=yes" : " child_directed=no";
  for (const auto& [key, value] : extras_) out += " " + key + "=" + value;
  return out;
}

AdRequest::Builder& AdRequest::Builder::AddTestDevice(std::string deviceId) {
  request_.testDevices_.push_back(std::move(deviceId));
  return *this;
}

AdRequest::Builder& AdRequest::Builder::AddKeyword(std::string keyword) {
  request_.keywords_.push_back(std::move(keyword));
  return *this;
}

AdRequest::Builder& AdRequest::Builder::SetGender(Gender gender) {
  request_.gender_ = gender;
  return *this;
}

AdRequest::Builder& AdRequest::Builder::SetBirthday(int year, int month, int day) {
  // The calendar check catches 31 April and 29 February of a common year as well.
  const std::chrono::year_month_day date{std::chrono::year{year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  // The sign is tested on the original ints because the unsigned casts above could turn a negative
  // value into a plausible one. A refused date leaves an earlier birthday in place.
  if (month < 1 || day < 1 || !date.ok()) {
    char text[64];
    std::snprintf(text, sizeof text, "%d-%d-%d", year, month, day);
    LogWarning(std::string("ad request: birthday ") + text + " is not a date; ignored");
    return *this;
  }
  request_.birthday_ = Birthday{year, month, day};
  return *this;
}

// Passing false is not the same as never calling this: the request then says no instead of leaving
// the tag empty.
AdRequest::Builder& AdRequest::Builder::TagForChildDirectedTreatment(bool childDirected) {
  request_.childDirected_ = childDirected;
  return *this;
}

AdRequest::Builder& AdRequest::Builder::AddExtra(std::string key, std::string value) {
  request_.extras_[std::move(key)] = std::move(value);
  return *this;
}

}  // namespace zb::ads
