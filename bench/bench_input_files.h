#pragma once
// Input files of the source-reading benchmarks: made by ffmpeg once, in a
// folder of the system's temporary folder, and reused on later runs.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct InputFile {
  const char* name;
  const char* options;  // ffmpeg's output options for this file
};

// Appends the paths of the made files to files; false once ffmpeg fails.
inline bool MakeInputFiles(const char* folderName, const std::string& input, const std::vector<InputFile>& made,
                           std::vector<std::string>& files) {
  const auto folder = std::filesystem::temp_directory_path() / folderName;
  std::filesystem::create_directories(folder);
  for (const auto& m : made) {
    const auto path = (folder / m.name).string();
    if (!std::filesystem::exists(path) &&
        std::system(("ffmpeg -nostdin -v error -y " + input + " " + m.options + " " + Quote(path)).c_str()) != 0) {
      std::fprintf(stderr, "ffmpeg could not make %s\n", path.c_str());
      return false;
    }
    files.push_back(path);
  }
  return true;
}

}  // namespace bench
