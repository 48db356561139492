/*
 * Runs another program as a child process and exchanges lines of text with it over pipes. Start
 * launches the program and keeps the parent's pipe ends. WriteLine then feeds its standard input,
 * if one was asked for, and repeated Poll calls collect whole lines from its output and error
 * streams. The exit code is set only after both streams have ended, and from then on Poll does
 * nothing. A child without an exit code is stopped by the destructor.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace zb {
namespace {

// Resetting to -1 makes a repeated call harmless, so a descriptor number the system has since
// reused is not closed by mistake.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

// Returns the first executable match, or an empty string. Empty entries are skipped: with "/a::/b"
// the loop tries "/a" (0 to 2), passes over the empty entry at 3, tries "/b" (4 to 6) and ends
// with at = 7.
std::string ProgramOnPath(const std::string& name, const std::string& path) {
  size_t at = 0;
  while (at <= path.size()) {
    const size_t end = std::min(path.find(':', at), path.size());
    const std::filesystem::path candidate = std::filesystem::path(path.substr(at, end - at)) / name;
    if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    at = end + 1;
  }
  return {};
}

std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  return ProgramOnPath(name, path ? path : "/usr/bin:/bin");
}

ChildProcess::~ChildProcess() {
  CloseInput();
  if (pid_ > 0 && !exitCode_) {
    // The negative id signals the whole process group set up in Start; waitpid then blocks until
    // the child has ended and leaves no zombie.
    kill(-pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  CloseFd(out_.fd);
  CloseFd(err_.fd);
}

bool ChildProcess::Start(const std::vector<std::string>& command, std::string& error,
                         bool withInput) {
  if (command.empty()) {
    error = "no program to run";
    return false;
  }
  int inPipe[2] = {-1, -1};
  // Close-on-exec keeps these descriptors out of the child; the copies dup2 makes on 0, 1 and 2
  // lose the flag and stay open.
  if (withInput && pipe2(inPipe, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  auto closeInput = [&] {
    CloseFd(inPipe[0]);
    CloseFd(inPipe[1]);
  };
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    closeInput();
    return false;
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(outPipe[0]);
    close(outPipe[1]);
    closeInput();
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (withInput)
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // The child leads a process group of its own: stopping it stops the processes it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // posix_spawn does not search PATH, so command[0] must already be a path. It returns the error
  // number instead of setting errno.
  const int failed = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While the parent held these write ends, read would never report end of file and Poll could not
  // finish.
  close(outPipe[1]);
  close(errPipe[1]);
  CloseFd(inPipe[0]);
  out_.fd = outPipe[0];
  err_.fd = errPipe[0];
  in_ = inPipe[1];
  if (failed != 0) {
    pid_ = -1;
    CloseFd(out_.fd);
    CloseFd(err_.fd);
    CloseFd(in_);
    error = command[0] + ": cannot be started (" + std::strerror(failed) + ")";
    return false;
  }
  // Non-blocking reads let Drain stop when the pipe is empty instead of stalling the caller.
  fcntl(out_.fd, F_SETFL, O_NONBLOCK);
  fcntl(err_.fd, F_SETFL, O_NONBLOCK);
  return true;
}

bool ChildProcess::WriteLine(const std::string& line) {
  if (in_ < 0) return false;
  const std::string text = line + "\n";
  // A child that has gone would raise SIGPIPE, which ends the game: it is held back on this
  // thread while the line is written, and one it raised is taken before it is let through.
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  ssize_t written;
  do {
    written = write(in_, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0 && errno == EPIPE) {
    const timespec none{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // A partial write also counts as failure.
  return written == static_cast<ssize_t>(text.size());
}

void ChildProcess::CloseInput() {
  CloseFd(in_);
}

void ChildProcess::Drain(Stream& s, std::vector<std::string>& lines) {
  if (s.fd < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(s.fd, buffer, sizeof buffer);
    if (got > 0) {
      s.partial.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got == 0) {  // the child closed it: what is left is its last line
      if (!s.partial.empty() && s.partial.back() != '\n') s.partial += '\n';
      CloseFd(s.fd);
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  // Only complete lines are handed out: "ab\ncd" yields "ab", and "cd" stays in partial until its
  // newline or the end of the stream.
  size_t start = 0;
  for (size_t end; (end = s.partial.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(s.partial.substr(start, end - start));
  s.partial.erase(0, start);
}

void ChildProcess::Poll(std::vector<std::string>& outLines, std::vector<std::string>& errLines) {
  if (pid_ <= 0 || exitCode_) return;
  Drain(out_, outLines);
  Drain(err_, errLines);
  // Finished only once both streams are closed, so no line is lost.
  if (out_.fd >= 0 || err_.fd >= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) {
    // Stands in when the child's status cannot be collected, so later polls still see it as
    // finished.
    exitCode_ = 127;
    return;
  }
  // Death by a signal maps to 128 plus its number: SIGTERM (15) gives 143.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zb
