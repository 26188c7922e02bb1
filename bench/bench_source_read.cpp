// Reading a 720 x 576 file front to back through the source group (every
// frame in the frame layout and its 44.1 kHz sound) against ffmpeg decoding
// the same file to nothing. Both are timed on the wall clock and in processor
// time (all threads): on a busy machine the processor time is the fairer one.
//   bench_source_read [FILE.avi ...]   (default: files made here by ffmpeg)
//   bench_source_read --group-only FILE   (only the group's read, for timing
//   the whole process against `ffmpeg -i FILE -f null -`)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_input_files.h"
#include "media/video_group.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// User and system time of this process or of its finished children.
double ProcessorSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
  double wall = -1;
  double processor = -1;
};

// Time the group takes to deliver every frame and its sound; -1 on failure.
Timing ReadThroughGroup(const std::string& path, int64_t& frames) {
  const auto start = std::chrono::steady_clock::now();
  const double processor = ProcessorSeconds(RUSAGE_SELF);
  TOrvoVideoGroupObject group;
  if (!group.Open(path.c_str())) return {};
  group.nWidth = group.Members[0]->nWidth;
  group.nHeight = group.Members[0]->nHeight;
  group.dFrameRate = group.Members[0]->dFrameRate;
  _bufferPtr<char> frame, sound;
  int32_t stride = 0, bytes = 0, samples = 0;
  for (uint32_t j = 0; j < group.nFrameCount; ++j) {
    if (!group.GetFrame(j, frame, stride)) return {};
    group.GetAudio(j, sound, bytes, samples);
  }
  frames = group.nFrameCount;
  return {Seconds(start), ProcessorSeconds(RUSAGE_SELF) - processor};
}

// extra: output options, e.g. converting the pictures as the group does.
Timing DecodeWithFfmpeg(const std::string& path, const std::string& extra) {
  const auto start = std::chrono::steady_clock::now();
  const double processor = ProcessorSeconds(RUSAGE_CHILDREN);
  if (std::system(("ffmpeg -nostdin -v error -i " + bench::Quote(path) + " " + extra + " -f null -").c_str()) != 0) return {};
  return {Seconds(start), ProcessorSeconds(RUSAGE_CHILDREN) - processor};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--group-only") {
    int64_t frames = 0;
    return ReadThroughGroup(argv[2], frames).wall > 0 ? 0 : 1;
  }
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) {
    const std::string input =
        "-f lavfi -i testsrc2=size=720x576:rate=25:duration=20 -f lavfi -i sine=sample_rate=44100:duration=20";
    if (!bench::MakeInputFiles("tovik-bench-source-read", input,
                               {{"mpeg4_pcm.avi", "-c:v mpeg4 -vtag XVID -q:v 4 -c:a pcm_s16le -ac 2"},
                                {"mjpeg_mp3.avi", "-c:v mjpeg -q:v 4 -c:a libmp3lame -ar 48000 -ac 2"},
                                {"div3_pcm8.avi", "-c:v msmpeg4 -vtag DIV3 -q:v 4 -c:a pcm_u8 -ar 22050 -ac 1"}},
                               files))
      return 1;
  }
  // ffmpeg decoding to nothing is the target; ffmpeg converting to 32-bit
  // RGB as well does the work the group does for every frame.
  std::printf("frames/s (wall clock / processor time); ratio = ffmpeg time / group time\n");
  std::printf("%-16s %6s | %-15s | %-15s %-11s | %-15s %-11s\n", "file", "frames", "group", "ffmpeg decode",
              "ratio", "ffmpeg + RGB", "ratio");
  for (const std::string& path : files) {
    int64_t frames = 0;
    const Timing ours = ReadThroughGroup(path, frames);
    const Timing decode = DecodeWithFfmpeg(path, "");
    const Timing convert = DecodeWithFfmpeg(path, "-pix_fmt bgr0");
    if (ours.wall <= 0 || decode.wall <= 0 || convert.wall <= 0) {
      std::printf("%-16s failed\n", std::filesystem::path(path).filename().c_str());
      continue;
    }
    const auto f = static_cast<double>(frames);
    std::printf("%-16s %6lld | %6.0f / %6.0f | %6.0f / %6.0f %4.2f / %4.2f | %6.0f / %6.0f %4.2f / %4.2f\n",
                std::filesystem::path(path).filename().c_str(), static_cast<long long>(frames), f / ours.wall,
                f / ours.processor, f / decode.wall, f / decode.processor, decode.wall / ours.wall,
                decode.processor / ours.processor, f / convert.wall, f / convert.processor,
                convert.wall / ours.wall, convert.processor / ours.processor);
  }
  return 0;
}
