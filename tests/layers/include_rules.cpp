#include "include_rules.h"

#include <regex>
#include <sstream>

namespace layers {
namespace {

struct Layer {
  const char* folder;
  int rank;
  const char* engine;  // engines may not use each other; empty for shared layers
};

// Lowest first. Folders of one rank are siblings and may not use each other.
constexpr Layer kLayers[] = {
    {"base", 0, ""},
    {"platform/messages", 1, ""},
    {"platform/cpu", 2, ""},
    {"platform/avifile", 2, ""},
    {"platform/ffmpeg", 2, ""},
    {"platform/mpg123", 2, ""},
    {"platform/lame", 2, ""},
    {"platform/disctools", 2, ""},
    {"platform/menupicture", 2, ""},
    {"media", 3, ""},
    {"core", 4, ""},
    {"convert", 5, ""},
    {"mpeg/mux", 6, "mpeg"},
    {"mpeg/audio", 7, "mpeg"},
    {"mpeg/video", 7, "mpeg"},
    {"mpeg/front", 8, "mpeg"},
    {"writers/avi", 8, "avi"},
    {"writers/wmv", 8, "wmv"},
    {"factory", 9, ""},
    {"cli", 10, ""},
    {"ui", 10, ""},
};

const Layer* LayerOf(const std::string& path) {
  const Layer* best = nullptr;
  for (const Layer& layer : kLayers) {
    const std::string prefix = std::string(layer.folder) + "/";
    if (path.rfind(prefix, 0) == 0 && (!best || prefix.size() > std::string(best->folder).size() + 1))
      best = &layer;
  }
  return best;
}

std::string Describe(const Layer& layer) {
  return std::string(layer.folder) + " (layer " + std::to_string(layer.rank) + ")";
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const Layer* layer = LayerOf(path);
  return layer ? layer->folder : "";
}

std::vector<Violation> CheckIncludes(const std::map<std::string, std::string>& files) {
  static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Violation> found;
  for (const auto& [path, text] : files) {
    const Layer* own = LayerOf(path);
    if (!own) {
      found.push_back({path, "", "its folder has no place in the layer table"});
      continue;
    }
    std::istringstream lines(text);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
      if (!std::regex_search(line, match, includeLine)) continue;
      const std::string include = match[1];
      if (include.find('/') == std::string::npos) continue;  // a file of the same folder
      const Layer* target = LayerOf(include);
      if (!target) {
        found.push_back({path, include, "it names no folder of the layer table"});
        continue;
      }
      if (target == own) continue;
      std::string why;
      if (target->rank > own->rank)
        why = Describe(*own) + " may not use " + Describe(*target) + ", a layer above it";
      else if (target->rank == own->rank)
        why = Describe(*own) + " may not use its sibling " + Describe(*target);
      else if (*own->engine && *target->engine && std::string(own->engine) != target->engine)
        why = std::string(own->folder) + " may not use another engine's " + target->folder;
      if (!why.empty()) found.push_back({path, include, why});
    }
  }
  return found;
}

}  // namespace layers
