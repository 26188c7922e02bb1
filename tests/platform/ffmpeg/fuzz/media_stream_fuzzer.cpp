// libFuzzer target for the media-stream layer: whatever a user hands over as
// an MPEG file must open or be refused without a crash, and a stream that
// opens must read its pictures, its end and its sound. The bytes are written
// to a file named like the kind of stream the target is for (TOVIK_FUZZ_NAME),
// since the format probe weighs the extension as it does for a user's file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/ffmpeg/media_stream.h"

namespace {

std::string inputFolder;
std::string inputPath;

void RemoveInput() {
  std::remove(inputPath.c_str());
  rmdir(inputFolder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  char pattern[] = "/tmp/tovik-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) __builtin_trap();
  inputFolder = pattern;
  inputPath = inputFolder + "/" + TOVIK_FUZZ_NAME;
  std::atexit(RemoveInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(inputPath.c_str(), "wb");
  if (!file) __builtin_trap();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) __builtin_trap();
  std::fclose(file);

  tovik::MediaStream stream;
  if (!stream.Open(inputPath)) return 0;
  const int64_t step = stream.TimePerFrame() > 0 ? stream.TimePerFrame() : tovik::kTicksPerSecond / 25;
  for (int64_t frame : {0, 1, 7, 2}) {
    if (stream.ReadFrame(frame * step) != tovik::StreamReadResult::Ready) continue;
    const tovik::VideoSurface& surface = stream.Surface();
    if (surface.width <= 0 || surface.height <= 0 || surface.pitch < surface.width * 4) __builtin_trap();
    volatile uint8_t last = surface.pixels[static_cast<size_t>(surface.height - 1) * surface.pitch +
                                           static_cast<size_t>(surface.width) * 4 - 1];
    (void)last;
  }
  stream.FindVideoEnd();
  if (stream.HasAudio()) {
    const int32_t blockAlign = stream.AudioFormat().BlockAlign();
    if (blockAlign <= 0) __builtin_trap();
    std::vector<uint8_t> sound(static_cast<size_t>(blockAlign) * 4096);
    int32_t got = 0;
    for (int64_t position : {int64_t{0}, int64_t{20000}, int64_t{100}}) {
      stream.ReadAudio(position, 4096, sound.data(), got);
      if (got < 0 || got > 4096) __builtin_trap();
    }
    stream.FindAudioEnd();
  }
  return 0;
}
