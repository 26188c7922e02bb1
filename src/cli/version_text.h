#pragma once
// --version: the program's version and the versions of the libraries it runs with.
#include <string>

namespace tovik::cli {

std::string VersionText();

}  // namespace tovik::cli
