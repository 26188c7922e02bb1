#include "platform/ffmpeg/ffmpeg_library.h"

#include <cstdarg>
#include <mutex>

#include "platform/messages/messages.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tovik {
namespace {

// FFmpeg hands a line over in pieces; each thread gathers its own.
void ForwardLogLine(void* context, int level, const char* format, va_list args) {
  if (level > av_log_get_level()) return;
  thread_local std::string pending;
  thread_local int printPrefix = 1;
  char piece[1024];
  av_log_format_line2(context, level, format, args, piece, sizeof piece, &printPrefix);
  pending += piece;
  for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
    if (end > 0) ShowInformation(pending.substr(0, end));
    pending.erase(0, end + 1);
  }
}

std::string VersionOf(const char* name, unsigned version) {
  return FormatMessage("%s %u.%u.%u", name, AV_VERSION_MAJOR(version), AV_VERSION_MINOR(version),
                       AV_VERSION_MICRO(version));
}

}  // namespace

void RouteFfmpegLogging() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(ForwardLogLine);
  });
}

std::string FfmpegVersionText() {
  return std::string("FFmpeg ") + av_version_info() + " (" + VersionOf("libavformat", avformat_version()) + ", " +
         VersionOf("libavcodec", avcodec_version()) + ", " + VersionOf("libavutil", avutil_version()) + ", " +
         VersionOf("libswscale", swscale_version()) + ", " + VersionOf("libswresample", swresample_version()) + ")";
}

}  // namespace tovik
