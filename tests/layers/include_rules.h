#pragma once
// The layer each source folder belongs to, and the check that every include
// points down: a folder may use the layers below its own and itself, never a
// layer above, a sibling of its own layer, or another engine.
#include <map>
#include <string>
#include <vector>

namespace layers {

struct Violation {
  std::string file;     // path below src/
  std::string include;  // as written
  std::string why;
};

// The folder of a path below src/ as the layer table names it ("mpeg/video"
// for "mpeg/video/rate_control.cpp"); empty when no entry names it.
std::string FolderOf(const std::string& path);

// Every include of every file (path below src/ -> text) that breaks the rule;
// a file in a folder the table does not know is a violation too.
std::vector<Violation> CheckIncludes(const std::map<std::string, std::string>& files);

}  // namespace layers
