#include "platform/log.h"

#include <cstdio>
#include <mutex>

namespace zb {
namespace {
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
LogSink& Sink() {
  static LogSink sink;
  return sink;
}
}  // namespace

void Log(LogLevel level, std::string_view message) {
  std::lock_guard lock(SinkMutex());
  if (Sink()) {
    Sink()(level, message);
    return;
  }
  const char* prefix = level == LogLevel::Warning ? "zigbeat: warning: "
                       : level == LogLevel::Error ? "zigbeat: error: "
                                                  : "zigbeat: ";
  std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(message.size()), message.data());
}

void SetLogSink(LogSink sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

LogCapture::LogCapture() {
  SetLogSink([this](LogLevel, std::string_view m) {
    text_.append(m);
    text_.push_back('\n');
    ++lines_;
  });
}

LogCapture::~LogCapture() {
  SetLogSink({});
}

}  // namespace zb
