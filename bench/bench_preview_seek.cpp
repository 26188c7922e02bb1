// The clip editor's jumps: random frames of a long file read through the
// source group, as the slider asks for them, against reading frames front to
// back. A jump should cost about one key-frame interval of decoding, however
// far into the file it lands.
//   bench_preview_seek [FILE ...]   (default: 5-minute files made here by ffmpeg)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_input_files.h"
#include "media/video_group.h"

namespace {

constexpr int kJumps = 40;
constexpr int kFrontToBackFrames = 250;

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

struct Timing {
  double meanJump = -1, slowestJump = -1, perFrame = -1, firstJump = -1, lastJump = -1;
  int64_t frames = 0;
};

Timing Measure(const std::string& path) {
  Timing timing;
  TOrvoVideoGroupObject group;
  if (!group.Open(path.c_str()) || group.nFrameCount < kFrontToBackFrames) return timing;
  timing.frames = group.nFrameCount;
  _bufferPtr<char> frame;
  int32_t stride = 0;
  auto start = std::chrono::steady_clock::now();
  for (uint32_t j = 0; j < kFrontToBackFrames; ++j)
    if (!group.GetFrame(j, frame, stride)) return timing;
  timing.perFrame = Milliseconds(start) / kFrontToBackFrames;

  // Spread over the whole file, back and forth, as a slider drag jumps.
  std::vector<double> jumps;
  for (int k = 0; k < kJumps; ++k) {
    const auto target = static_cast<uint32_t>((static_cast<int64_t>(k) * 7919 + 13) % group.nFrameCount);
    start = std::chrono::steady_clock::now();
    if (!group.GetFrame(target, frame, stride)) return timing;
    jumps.push_back(Milliseconds(start));
  }
  // The first and the last tenth of the file: a jump far in costs no more than one near the start.
  const auto near = [&](bool end) {
    start = std::chrono::steady_clock::now();
    for (int k = 0; k < 10; ++k) {
      const int64_t base = end ? group.nFrameCount - group.nFrameCount / 10 : 0;
      group.GetFrame(static_cast<uint32_t>(base + (k * 131) % (group.nFrameCount / 10)), frame, stride);
    }
    return Milliseconds(start) / 10;
  };
  timing.firstJump = near(false);
  timing.lastJump = near(true);
  double sum = 0;
  for (double jump : jumps) sum += jump;
  timing.meanJump = sum / static_cast<double>(jumps.size());
  timing.slowestJump = *std::max_element(jumps.begin(), jumps.end());
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) {
    const std::string input =
        "-f lavfi -i testsrc2=size=352x288:rate=25:duration=300 -f lavfi -i sine=sample_rate=44100:duration=300";
    if (!bench::MakeInputFiles("tovik-bench-preview-seek", input,
                               {{"mpeg2_gop12.mpg", "-c:v mpeg2video -g 12 -b:v 2000k -c:a mp2 -f vob"},
                                {"mpeg4_gop250.avi", "-c:v mpeg4 -vtag XVID -g 250 -q:v 4 -c:a pcm_s16le -ac 2"},
                                {"h264_gop250.mkv", "-c:v libx264 -preset veryfast -g 250 -c:a aac"}},
                               files))
      return 1;
  }
  std::printf("milliseconds; a jump should cost about one key-frame interval of front-to-back frames\n");
  std::printf("%-18s %7s | %9s | %9s %9s | %11s %11s\n", "file", "frames", "per frame", "mean jump", "slowest",
              "first 10 %", "last 10 %");
  for (const std::string& path : files) {
    const Timing t = Measure(path);
    const auto name = std::filesystem::path(path).filename().string();
    if (t.meanJump < 0) {
      std::printf("%-18s failed\n", name.c_str());
      continue;
    }
    std::printf("%-18s %7lld | %9.2f | %9.1f %9.1f | %11.1f %11.1f\n", name.c_str(), static_cast<long long>(t.frames),
                t.perFrame, t.meanJump, t.slowestJump, t.firstJump, t.lastJump);
  }
  return 0;
}
