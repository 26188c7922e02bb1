#pragma once
// Running an outside tool as a child process: the program and its arguments go
// straight to the program (no shell reads them), and everything it prints is
// appended to a log file.
#include <atomic>
#include <string>
#include <vector>

namespace tovik {

// The full path of `program` found along PATH; empty when it is not there.
std::string FindProgram(const std::string& program);

struct ToolRun {
  bool bStarted = false;  // false: the program could not be started at all
  int nExitCode = -1;     // the exit code; -1 when a signal ended it
  bool bCancelled = false;  // ended on request before it finished
};

// Runs argv[0] (looked up along PATH) with the rest as its arguments, standard
// input from /dev/null, standard output and error appended to logPath, and
// waits for it. extraEnvironment ("NAME=value") is added to this process's.
// When *cancel becomes true the program is ended (SIGTERM) and waited for.
// A tool that filters a stream reads inputPath and writes outputPath instead
// (its messages still go to the log); empty: /dev/null and the log.
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& logPath,
                const std::vector<std::string>& extraEnvironment = {}, const std::atomic<bool>* cancel = nullptr,
                const std::string& inputPath = {}, const std::string& outputPath = {});

}  // namespace tovik
