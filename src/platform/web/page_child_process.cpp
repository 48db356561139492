// The page's ChildProcess: a page has no processes, so a child is a Web Worker that runs the
// game's own import module (import.js, the same sources as the game built for a worker) with
// the same command line, and hands back the same output lines, input answers and exit code.
// web/page_import.js runs it (Module.zbChild*): the song's samples from the browser's decoder,
// the player's levels folder copied in, and the levels it laid written back to the page's
// storage before its last line is read.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/child_process.h"

namespace zb {
namespace {

// clang-format off
EM_JS(int, PageChildStart, (const char* command, int withInput), {
  return Module.zbChildStart ? Module.zbChildStart(JSON.parse(UTF8ToString(command)), !!withInput) : 0;
});
// {"out": [...], "err": [...], "exit": null or the code}, malloc'd.
EM_JS(char*, PageChildPoll, (int id), {
  var got = Module.zbChildPoll(id);
  var text = JSON.stringify(got), size = lengthBytesUTF8(text) + 1, out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});
EM_JS(int, PageChildWrite, (int id, const char* line), {
  return Module.zbChildWrite(id, UTF8ToString(line)) ? 1 : 0;
});
EM_JS(void, PageChildCloseInput, (int id), { Module.zbChildCloseInput(id); });
EM_JS(void, PageChildStop, (int id), { Module.zbChildStop(id); });
// clang-format on

}  // namespace

// A page has no programs to run but its own import worker.
std::string ProgramOnPath(const std::string&, const std::string&) { return {}; }
std::string ProgramOnPath(const std::string&) { return {}; }

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !exitCode_) PageChildStop(pid_);
}

bool ChildProcess::Start(const std::vector<std::string>& command, std::string& error,
                         bool withInput) {
  const std::string text = nlohmann::json(command).dump();
  const int id = PageChildStart(text.c_str(), withInput ? 1 : 0);
  if (id <= 0) {
    error = "the page cannot run " + (command.empty() ? std::string("it") : command.front());
    return false;
  }
  pid_ = id;
  in_ = withInput ? 1 : -1;
  return true;
}

bool ChildProcess::WriteLine(const std::string& line) {
  if (pid_ <= 0 || in_ < 0) return false;
  return PageChildWrite(pid_, line.c_str()) != 0;
}

void ChildProcess::CloseInput() {
  if (pid_ > 0 && in_ >= 0) PageChildCloseInput(pid_);
  in_ = -1;
}

void ChildProcess::Poll(std::vector<std::string>& outLines, std::vector<std::string>& errLines) {
  if (pid_ <= 0 || exitCode_) return;
  char* raw = PageChildPoll(pid_);
  const nlohmann::json got = nlohmann::json::parse(raw, nullptr, false);
  std::free(raw);
  if (!got.is_object()) return;
  for (const auto& line : got.value("out", nlohmann::json::array())) outLines.push_back(line);
  for (const auto& line : got.value("err", nlohmann::json::array())) errLines.push_back(line);
  if (got.contains("exit") && got["exit"].is_number_integer()) exitCode_ = got["exit"].get<int>();
}

void ChildProcess::Drain(Stream&, std::vector<std::string>&) {}

}  // namespace zb
#endif
