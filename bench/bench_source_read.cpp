// Reading a 720 x 576 file front to back through the source group (every
// frame in the frame layout and its 44.1 kHz sound) against ffmpeg decoding
// the same file to nothing. Both are timed on the wall clock and in processor
// time (all threads): on a busy machine the processor time is the fairer one.
//   bench_source_read [FILE.avi ...]   (default: files made here by ffmpeg)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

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

Timing DecodeWithFfmpeg(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const double processor = ProcessorSeconds(RUSAGE_CHILDREN);
  if (std::system(("ffmpeg -nostdin -v error -i " + Quote(path) + " -f null -").c_str()) != 0) return {};
  return {Seconds(start), ProcessorSeconds(RUSAGE_CHILDREN) - processor};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  const auto folder = std::filesystem::temp_directory_path() / "tovik-bench-source-read";
  if (files.empty()) {
    std::filesystem::create_directories(folder);
    const std::string input =
        "-f lavfi -i testsrc2=size=720x576:rate=25:duration=20 -f lavfi -i sine=sample_rate=44100:duration=20";
    const struct {
      const char* name;
      const char* options;
    } made[] = {{"mpeg4_pcm.avi", "-c:v mpeg4 -vtag XVID -q:v 4 -c:a pcm_s16le -ac 2"},
                {"mjpeg_mp3.avi", "-c:v mjpeg -q:v 4 -c:a libmp3lame -ar 48000 -ac 2"},
                {"div3_pcm8.avi", "-c:v msmpeg4 -vtag DIV3 -q:v 4 -c:a pcm_u8 -ar 22050 -ac 1"}};
    for (const auto& m : made) {
      const auto path = (folder / m.name).string();
      if (!std::filesystem::exists(path) &&
          std::system(("ffmpeg -nostdin -v error -y " + input + " " + m.options + " " + Quote(path)).c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make %s\n", path.c_str());
        return 1;
      }
      files.push_back(path);
    }
  }
  std::printf("%-16s %6s | %-26s | %-26s\n", "", "", "wall clock: frames/s", "processor: frames/s");
  std::printf("%-16s %6s | %8s %8s %8s | %8s %8s %8s\n", "file", "frames", "group", "ffmpeg", "ratio", "group",
              "ffmpeg", "ratio");
  for (const std::string& path : files) {
    int64_t frames = 0;
    const Timing ours = ReadThroughGroup(path, frames);
    const Timing theirs = DecodeWithFfmpeg(path);
    if (ours.wall <= 0 || theirs.wall <= 0) {
      std::printf("%-16s failed\n", std::filesystem::path(path).filename().c_str());
      continue;
    }
    std::printf("%-16s %6lld | %8.1f %8.1f %8.2f | %8.1f %8.1f %8.2f\n",
                std::filesystem::path(path).filename().c_str(), static_cast<long long>(frames), frames / ours.wall,
                frames / theirs.wall, theirs.wall / ours.wall, frames / ours.processor, frames / theirs.processor,
                theirs.processor / ours.processor);
  }
  return 0;
}
