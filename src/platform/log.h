#pragma once
// One-line messages from the platform: a bad file, an unusable device, a refused request.
// Every message is a single line on stderr; tests can capture them instead.
#include <functional>
#include <string>
#include <string_view>

namespace zb {

enum class LogLevel { Info, Warning, Error };

// Writes "zigbeat: <message>" (warnings: "zigbeat: warning: <message>") as one line.
// The message passes through Excerpt(message, kMaxLogLine) first, so text quoted from a
// damaged file can neither break the line nor flood the terminal.
void Log(LogLevel level, std::string_view message);
inline constexpr size_t kMaxLogLine = 1000;
inline void LogInfo(std::string_view m) {
  Log(LogLevel::Info, m);
}
inline void LogWarning(std::string_view m) {
  Log(LogLevel::Warning, m);
}
inline void LogError(std::string_view m) {
  Log(LogLevel::Error, m);
}

// A short, printable form of `text`: control bytes become \n, \t or \xHH escapes, and text
// longer than `maxBytes` is cut at a character boundary with "... (N more bytes)" after it.
std::string Excerpt(std::string_view text, size_t maxBytes);

// Replaces the stderr sink (tests); pass an empty function to restore it. Not thread-safe
// against concurrent Log calls: set it before starting threads that log.
using LogSink = std::function<void(LogLevel, std::string_view)>;
void SetLogSink(LogSink sink);

// RAII capture of every line logged while it lives (tests; a check whose lines would only
// repeat what the game says later). A capture made while another lives takes the lines
// until it ends, then hands the sink back.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::string& text() const { return text_; }
  int lines() const { return lines_; }
  bool Contains(std::string_view s) const { return text_.find(s) != std::string::npos; }

 private:
  std::string text_;
  int lines_ = 0;
  LogSink outer_;
};

}  // namespace zb
