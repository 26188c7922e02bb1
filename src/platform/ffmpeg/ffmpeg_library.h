#pragma once
// The FFmpeg libraries as a whole: their log lines go through the message
// layer as information lines (shown only when verbose), and their versions.
#include <string>

namespace tovik {

// Installs the log routing once; every user of the decoders calls it first.
void RouteFfmpegLogging();

// "FFmpeg 5.1.6 (libavformat 59.27.100, libavcodec 59.37.100, ...)".
std::string FfmpegVersionText();

}  // namespace tovik
