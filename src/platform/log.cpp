/*
 * Turns a message into one printable line and hands it to a single process-wide destination: the
 * installed sink, or stderr (the console on a browser page) when none is set. Log escapes and cuts
 * the text before it takes the mutex, then holds the mutex while it writes, so a sink that itself
 * logs would deadlock. LogCapture borrows the sink for its lifetime, so nested captures must end
 * in reverse order.
 */
#include "platform/log.h"

#include <cstdio>
#include <mutex>
#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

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

// The limit counts input bytes, so escapes can make the result longer. "aé" is 3 bytes; with
// maxBytes 2 the cut would fall inside the é, so keep backs up to 1 and the result is "a... (2
// more bytes)".
std::string Excerpt(std::string_view text, size_t maxBytes) {
  size_t keep = text.size();
  if (keep > maxBytes) {
    keep = maxBytes;
    // Do not split a UTF-8 sequence: back up over continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string out;
  out.reserve(keep + 32);
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < keep; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (keep < text.size()) out += "... (" + std::to_string(text.size() - keep) + " more bytes)";
  return out;
}

void Log(LogLevel level, std::string_view raw) {
  const std::string message = Excerpt(raw, kMaxLogLine);
  std::lock_guard lock(SinkMutex());
  if (Sink()) {
    Sink()(level, message);
    return;
  }
  const char* prefix = level == LogLevel::Warning ? "zigbeat: warning: "
                       : level == LogLevel::Error ? "zigbeat: error: "
                                                  : "zigbeat: ";
#ifdef __EMSCRIPTEN__
  // The browser's console keeps the levels apart: information to console.log, warnings to
  // console.warn, errors alone to console.error (stderr would make every line an error).
  const int console = level == LogLevel::Warning ? EM_LOG_CONSOLE | EM_LOG_WARN
                      : level == LogLevel::Error ? EM_LOG_CONSOLE | EM_LOG_ERROR
                                                 : EM_LOG_CONSOLE;
  emscripten_log(console, "%s%.*s", prefix, static_cast<int>(message.size()), message.data());
#else
  std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(message.size()), message.data());
#endif
}

void SetLogSink(LogSink sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

LogCapture::LogCapture() {
  std::lock_guard lock(SinkMutex());
  outer_ = std::move(Sink());
  // The sink holds a bare pointer to this capture, so the destructor must put the outer sink back
  // before the object goes.
  Sink() = [this](LogLevel, std::string_view m) {
    text_.append(m);
    text_.push_back('\n');
    ++lines_;
  };
}

LogCapture::~LogCapture() {
  SetLogSink(std::move(outer_));
}

}  // namespace zb
