#pragma once
// --titles: one conversion per source into a file of its own, then one DVD
// image with each file as its own title.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "cli/written_files.h"
#include "core/job.h"

namespace tovik::cli {

// What one conversion left for the image.
struct TitleConversion {
  std::vector<WrittenFile> written;
  int32_t nFramesWritten = 0;
  _VID_ENC_SETTINGS settings{};
};
// Runs one conversion of `options` and, on success, fills in what it wrote;
// returns its exit code.
using ConvertOne = std::function<int(const Options& options, TitleConversion& done)>;

// The file of title n (1-based): "films.mpg" gives "films_title01.mpg".
std::string TitleFileName(const std::string& output, int title);

// The stream of menu page n (1-based): "films.mpg" gives "films_menu01.mpg".
std::string MenuFileName(const std::string& output, int page);

// True when the image gets a title menu: --menu, or more than one title.
bool WantsMenu(const Options& options);

// The sources one by one through `convert` (with --fill, at the rate that
// fills the disc with all of them, settled before any work), then the menu
// pages through `convert` too, then the image;
// the exit code of the first failure, or of the image.
int ConvertTitles(const Options& options, const Environment& environment, const ConvertOne& convert);

}  // namespace tovik::cli
