#include "cli/version_text.h"

#include "platform/ffmpeg/ffmpeg_library.h"

namespace tovik::cli {

std::string VersionText() {
  return std::string("tovik-convert ") + TOVIK_VERSION + "\n" + FfmpegVersionText() + "\n";
}

}  // namespace tovik::cli
