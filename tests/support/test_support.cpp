/*
 * Runs peer tools and the program under test for the tests and provides the file and folder
 * helpers they share. Shell commands go through popen with stderr merged into the captured output;
 * HaveTool and CountVideoFrames quote their argument with ShellQuote before building such a
 * command. MissingTools turns failed HaveTool checks into one sentence, which the skip-or-fail
 * macro then reports. RunInterruptedAfterFrames bypasses the shell and drives the program through
 * a pseudo-terminal, watching its progress output as it arrives.
 */
#include "test_support.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>

namespace testsupport {

CommandResult Run(const std::string& commandLine) {
  CommandResult result;
  // The parentheses make 2>&1 apply to the whole command line, not only to its last command.
  const std::string full = "(" + commandLine + ") 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> chunk{};
  size_t got = 0;
  while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), got);
  const int status = pclose(pipe);
  // A command killed by a signal, or a failed pclose, leaves exitCode at -1.
  if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

namespace {

// The frames done in the last progress line of `output` ("] 123/3000 frames"), or -1.
int LastReportedFrames(const std::string& output) {
  // rfind takes the latest progress line; in "] 12/30 frames ", atoi stops at the slash and gives
  // 12.
  const size_t end = output.rfind(" frames ");
  if (end == std::string::npos) return -1;
  const size_t bracket = output.rfind("] ", end);
  if (bracket == std::string::npos) return -1;
  return std::atoi(output.c_str() + bracket + 2);
}

}  // namespace

CommandResult RunInterruptedAfterFrames(const std::vector<std::string>& arguments, int frames, int signal) {
  CommandResult result;
  std::vector<char*> argv;
  // execv does not search PATH, so arguments[0] must be a path to the program.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return result;
  if (pid == 0) {
    execv(argv[0], argv.data());
    // _exit leaves the parent's stdio buffers and atexit handlers alone if the exec fails.
    _exit(127);
  }
  bool interrupted = false;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(terminal, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    // Any error other than EINTR, or the end of data, ends the loop.
    if (got <= 0) break;  // the program closed the terminal
    result.output.append(chunk, static_cast<size_t>(got));
    // The signal is sent at most once, and reading continues so that everything the program prints
    // while stopping is still captured.
    if (!interrupted && LastReportedFrames(result.output) >= frames) {
      kill(pid, signal);
      interrupted = true;
    }
  }
  close(terminal);
  int status = 0;
  // A child ended by the signal instead of exiting keeps exitCode at -1.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

bool HaveTool(const std::string& program) {
  return Run("command -v " + ShellQuote(program) + " >/dev/null").exitCode == 0;
}

std::string MissingTools(std::initializer_list<const char*> programs) {
  // The Debian package of each peer the tests call.
  static const std::map<std::string, std::string> kPackages = {
      {"ffmpeg", "ffmpeg"},       {"ffprobe", "ffmpeg"},       {"mpeg2dec", "mpeg2dec"}, {"mpg123", "mpg123"},
      {"vcdimager", "vcdimager"}, {"dvdauthor", "dvdauthor"}, {"twolame", "twolame"},   {"python3", "python3"},
      {"bash", "bash"},           {"genisoimage", "genisoimage"}, {"isoinfo", "genisoimage"},
      {"vcdxrip", "vcdimager"},   {"cpack", "cmake"},           {"dpkg-deb", "dpkg"},     {"dpkg-query", "dpkg"}};
  std::string missing;
  for (const char* program : programs) {
    if (HaveTool(program)) continue;
    const auto package = kPackages.find(program);
    // Entries are joined with "; ", for example "ffprobe is not installed (Debian package ffmpeg);
    // bash is not installed (Debian package bash)".
    missing += std::string(missing.empty() ? "" : "; ") + program + " is not installed (Debian package " +
               (package == kPackages.end() ? std::string(program) : package->second) + ")";
  }
  return missing;
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  // Only the exact value "true" counts; "1" or "TRUE" do not.
  return ci != nullptr && std::string(ci) == "true";
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 rng(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("tovik-test-" + std::to_string(rng()));
    // create_directory returns false when the name is already taken, so a clash just tries another
    // random name, up to 100 times.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left behind.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path BuildDir() {
  const char* dir = std::getenv("TOVIK_BUILD_DIR");
  return std::filesystem::path(dir ? dir : TOVIK_DEFAULT_BUILD_DIR);
}

int CountVideoFrames(const std::filesystem::path& file) {
  const auto r =
      Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
          ShellQuote(file.string()));
  // Any failure gives -1; on success atoi reads the leading count from the output.
  return r.exitCode == 0 ? std::atoi(r.output.c_str()) : -1;
}

}  // namespace testsupport
