#pragma once
// What a Windows Media file is written from and what it holds: the pictures
// and sound handed to the writer, and the coded streams a profile asks for.
#include <cstdint>

#include "platform/ffmpeg/media_types.h"

namespace tovik {

// The coded streams: WMV 8 video and WMA 2 sound.
struct WindowsMediaOutput {
  int32_t nVideoKbps = 0;
  int32_t nWidth = 0;  // coded frame size; pictures of another size are scaled whole
  int32_t nHeight = 0;
  int32_t nFrameRateCap = 0;  // pictures per second at most; faster input loses pictures
  int32_t nKeyFrameSeconds = 0;
  int32_t nAudioKbps = 0;
  int32_t nSampleRate = 0;
  int32_t nChannels = 0;
};

// The pictures (32-bit rows, bottom-up) and 16-bit interleaved PCM handed over.
struct WindowsMediaInput {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  MediaRate frameRate;
  int32_t nSampleRate = 0;
  int32_t nChannels = 0;
};

}  // namespace tovik
