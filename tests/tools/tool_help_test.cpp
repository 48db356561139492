// The content pipeline's two tools on their own command lines: --help prints what they do
// and exits 0; a wrong option or value stops with a line naming it, never a crash.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct ToolRun {
  int code = -1;
  std::string out;
};

// Runs `command` with stderr joined to stdout when `joinErrors`, else stderr dropped.
ToolRun RunTool(const std::string& command, bool joinErrors) {
  ToolRun run;
  FILE* pipe = popen((command + (joinErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct Tool {
  const char* name;
  const char* path;
};
const Tool kTools[] = {{"zigbeat-compose", ZIGBEAT_COMPOSE_EXE},
                       {"zigbeat-build-maps", ZIGBEAT_BUILD_MAPS_EXE}};

TEST(ToolCommandLine, HelpPrintsTheUsageAndEveryOptionOnStdoutAndExitsZero) {
  for (const Tool& tool : kTools) {
    for (const char* flag : {"--help", "-h"}) {
      // Even after options that would start real work: --help does nothing else.
      const ToolRun run = RunTool(std::string(tool.path) + " --assets /nonexistent " + flag, false);
      EXPECT_EQ(run.code, 0) << tool.name << " " << flag;
      EXPECT_EQ(run.out.rfind(std::string("usage: ") + tool.name, 0), 0u) << run.out;
      for (const char* option : {"--assets", "--jobs", "--help"})
        EXPECT_NE(run.out.find(std::string("  ") + option), std::string::npos)
            << tool.name << " does not explain " << option << ":\n"
            << run.out;
    }
  }
}

TEST(ToolCommandLine, BuildMapsRefusesAWrongValueInOneLineNamingIt) {
  const char* cases[][2] = {
      {"--jobs many", "many"}, {"--jobs 0", "0"},       {"--dt 1e999", "1e999"},
      {"--dt -1", "-1"},       {"--dt 0.01s", "0.01s"}, {"--frobnicate", "--frobnicate"},
  };
  for (const auto& [args, named] : cases) {
    const ToolRun run =
        RunTool(std::string(ZIGBEAT_BUILD_MAPS_EXE) + " --assets /nonexistent " + args, true);
    EXPECT_EQ(run.code, 2) << args << ": " << run.out;
    EXPECT_NE(run.out.find(named), std::string::npos) << args << ": " << run.out;
    EXPECT_EQ(run.out.find("terminate"), std::string::npos) << args << ": " << run.out;
  }
}

}  // namespace
