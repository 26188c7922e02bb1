#pragma once
// Small helpers shared by the test programs: running peer tools, temporary
// folders and reading whole files.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

struct CommandResult {
  int exitCode = -1;   // -1 when the command could not be run or was killed
  std::string output;  // stdout and stderr together
};

// Runs a shell command line; stderr is merged into the captured output.
CommandResult Run(const std::string& commandLine);

// Runs a program (no shell) on a pseudo-terminal, so that it draws its
// progress line as for a user, and sends it `signal` once that line reports
// at least `frames` frames done. Everything it printed comes back, with its
// exit code; a program that ends first is not interrupted.
CommandResult RunInterruptedAfterFrames(const std::vector<std::string>& arguments, int frames, int signal = SIGINT);

// True when the named program is on PATH.
bool HaveTool(const std::string& program);

// Empty when every named peer tool is on PATH, else a sentence naming the
// missing ones and the Debian package that brings each.
std::string MissingTools(std::initializer_list<const char*> programs);

// True when the tests run under continuous integration (CI=true), where a
// missing peer is a failure rather than a skip.
bool UnderCi();

// Quotes one argument for the shell.
std::string ShellQuote(const std::string& text);

// PATH holds only the given folder while the object lives.
class PathOnly {
 public:
  explicit PathOnly(const std::filesystem::path& folder) : saved_(std::getenv("PATH")) {
    setenv("PATH", folder.c_str(), 1);
  }
  ~PathOnly() { setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// The frames ffprobe decodes from the file's first video stream; -1 when it fails.
int CountVideoFrames(const std::filesystem::path& file);

// The build folder the tests were built in (for finding built programs).
std::filesystem::path BuildDir();

}  // namespace testsupport

// At the top of a test (or its SetUp): without the named peer tools the test
// is skipped, visibly; under CI it fails, naming the packages to install.
#define TOVIK_REQUIRE_TOOLS(...)                                                  \
  do {                                                                            \
    const std::string tovikMissingTools = ::testsupport::MissingTools({__VA_ARGS__}); \
    if (!tovikMissingTools.empty()) {                                             \
      if (::testsupport::UnderCi()) FAIL() << tovikMissingTools;                  \
      GTEST_SKIP() << tovikMissingTools;                                          \
    }                                                                             \
  } while (false)
