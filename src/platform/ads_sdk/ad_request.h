#pragma once
// What the game tells the ad network about a load: test devices, keywords and targeting.
// The simulated network records the last request (AdNetwork::LastRequest) so tests and logs
// can read what the ad manager asked for.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zb::ads {

enum class Gender { Unknown, Male, Female };

struct Birthday {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31, valid for the month
  bool operator==(const Birthday&) const = default;
};

// An immutable request, made with AdRequest::Builder.
class AdRequest {
 public:
  class Builder;

  AdRequest() = default;

  const std::vector<std::string>& testDevices() const { return testDevices_; }
  const std::vector<std::string>& keywords() const { return keywords_; }
  Gender gender() const { return gender_; }
  const std::optional<Birthday>& birthday() const { return birthday_; }
  // Empty when the request did not tag child-directed treatment either way.
  const std::optional<bool>& childDirected() const { return childDirected_; }
  const std::map<std::string, std::string>& extras() const { return extras_; }

  // One line for logs: "keywords=[music,rhythm] gender=female birthday=2001-02-03 ...".
  std::string Describe() const;

 private:
  std::vector<std::string> testDevices_;
  std::vector<std::string> keywords_;
  Gender gender_ = Gender::Unknown;
  std::optional<Birthday> birthday_;
  std::optional<bool> childDirected_;
  std::map<std::string, std::string> extras_;
};

// Collects a request; every setter returns the builder so calls chain. A later extra with the
// same key replaces the earlier one. A birthday that is not a real date is ignored with one
// warning line.
class AdRequest::Builder {
 public:
  Builder& AddTestDevice(std::string deviceId);
  Builder& AddKeyword(std::string keyword);
  Builder& SetGender(Gender gender);
  Builder& SetBirthday(int year, int month, int day);
  Builder& TagForChildDirectedTreatment(bool childDirected);
  Builder& AddExtra(std::string key, std::string value);
  AdRequest Build() const { return request_; }

 private:
  AdRequest request_;
};

}  // namespace zb::ads
