#pragma once
// ChildProcess: a program run beside the game, whose output lines the game reads between
// frames without ever waiting for them (a long job, such as importing a song, runs there so
// every frame stays short and the job's statics and threads stay out of the game).
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zb {

// The program `name` as a shell would find it on `path` (a PATH's colon-separated folders; an
// empty entry is skipped), or empty. A child starts without a shell, so a program known by
// its bare name is looked up here first. The one-argument form searches the process's PATH
// ("/usr/bin:/bin" when it has none).
std::string ProgramOnPath(const std::string& name, const std::string& path);
std::string ProgramOnPath(const std::string& name);

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // a child still running is stopped (with all it started) and waited for
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `command` (the program first, then its arguments). Its standard input is empty,
  // or with `withInput` a pipe the game writes lines to (WriteLine). False, with one line in
  // `error`, when it cannot start.
  bool Start(const std::vector<std::string>& command, std::string& error, bool withInput = false);

  // Writes one line to the child's standard input (a short line: the pipe takes it whole).
  // False when the child has no input or no longer reads it; a child that went never stops
  // the game (no SIGPIPE).
  bool WriteLine(const std::string& line);
  // Closes the child's standard input: it reads the end of it.
  void CloseInput();

  // The whole lines the child wrote since the last call, standard output and standard error
  // each their own, never blocking. Once the child has ended and its output is read,
  // finished() holds and exitCode() says how it ended.
  void Poll(std::vector<std::string>& outLines, std::vector<std::string>& errLines);
  bool running() const { return pid_ > 0 && !exitCode_; }
  bool finished() const { return exitCode_.has_value(); }
  // 0 for success; the exit status, or 128 + the signal that ended it.
  int exitCode() const { return exitCode_.value_or(-1); }
  pid_t pid() const { return pid_; }

 private:
  struct Stream {
    int fd = -1;
    std::string partial;
  };
  static void Drain(Stream& s, std::vector<std::string>& lines);

  pid_t pid_ = -1;
  Stream out_, err_;
  int in_ = -1;  // the write end of the child's standard input, when it has one
  std::optional<int> exitCode_;
};

}  // namespace zb
