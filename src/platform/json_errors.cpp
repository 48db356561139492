#include "platform/json_errors.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/log.h"

namespace zb {

using json = nlohmann::json;

namespace {

// Line and column (from 1) of byte `offset`, counted as the JSON reader counts them.
std::pair<int, int> LineAndColumn(const std::string& s, size_t offset) {
  int line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset && i < s.size(); ++i) {
    if (s[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return {line, static_cast<int>(offset - lineStart)};
}

// Records the first failure of a parse, of any kind (bad syntax, a number too large), with
// the count of bytes read when it happened.
class ParseFailure : public nlohmann::json_sax<json> {
 public:
  size_t position = 0;
  std::string what;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t at, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    position = at;
    what = ex.what();
    return false;
  }
};

// Walks JSON text (already known to be valid) and notes where the value at a given path
// starts. It keeps its own stack of open containers instead of recursing, so that text
// nested without limit cannot exhaust the call stack.
class Locator {
 public:
  Locator(const std::string& s, const std::vector<std::string>& target) : s_(s), target_(target) {}
  std::pair<int, int> Run() {
    Walk();
    if (!found_) return {0, 0};
    auto [line, column] = LineAndColumn(s_, *found_);
    return {line, column + 1};
  }

 private:
  struct Open {
    char close;
    size_t nextIndex;  // arrays: the index of the next item
  };
  void Space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  std::string String() {
    std::string out;
    ++i_;  // opening quote
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
        out += s_[i_ + 1];
        i_ += 2;
      } else {
        out += s_[i_++];
      }
    }
    ++i_;
    return out;
  }
  bool OnTarget() const { return path_ == target_; }

  // Starts the value at i_: notes it when it is the target, opens a container or skips a
  // scalar. Returns false when the target was found.
  bool StartValue() {
    Space();
    if (i_ >= s_.size()) return true;
    if (OnTarget()) {
      found_ = i_;
      return false;
    }
    char c = s_[i_];
    if (c == '{' || c == '[') {
      ++i_;
      open_.push_back({c == '{' ? '}' : ']', 0});
      return true;
    }
    if (c == '"') {
      String();
    } else {
      while (i_ < s_.size() && !std::strchr(",]} \t\r\n", s_[i_])) ++i_;
    }
    if (!open_.empty()) path_.pop_back();  // the item's own path step
    return true;
  }

  void Walk() {
    if (!StartValue()) return;
    while (!open_.empty()) {
      Space();
      if (i_ >= s_.size()) return;
      Open& top = open_.back();
      if (s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (s_[i_] == top.close) {
        ++i_;
        open_.pop_back();
        if (!open_.empty()) path_.pop_back();  // the container was an item of its parent
        continue;
      }
      if (top.close == '}') {
        std::string key = String();
        Space();
        ++i_;  // colon
        path_.push_back(std::move(key));
      } else {
        path_.push_back(std::to_string(top.nextIndex++));
      }
      if (!StartValue()) return;
    }
  }

  const std::string& s_;
  const std::vector<std::string>& target_;
  std::vector<std::string> path_;
  std::vector<Open> open_;
  size_t i_ = 0;
  std::optional<size_t> found_;
};
}  // namespace

std::pair<int, int> LocateJsonValue(const std::string& text, const std::vector<std::string>& path) {
  return Locator(text, path).Run();
}

std::optional<nlohmann::json> ParseJsonText(const std::string& text, std::string& error) {
  json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_discarded()) return root;
  ParseFailure failure;
  json::sax_parse(text, &failure);
  // The library's text starts "[json.exception.<kind>] " and, for syntax errors, "parse
  // error at line L, column C: "; the place is given here for every kind.
  std::string_view what = failure.what;
  if (auto close = what.find("] "); close != std::string_view::npos) what.remove_prefix(close + 2);
  if (what.starts_with("parse error"))
    if (auto colon = what.find(": "); colon != std::string_view::npos)
      what.remove_prefix(colon + 2);
  auto [line, column] = LineAndColumn(text, failure.position);
  error = "at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
          Excerpt(what, 200);
  return std::nullopt;
}

}  // namespace zb
