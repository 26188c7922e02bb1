// Reading media-stream files (MPEG-2 program stream, H.264 in MP4, WMV) of
// 720 x 576 front to back, against ffmpeg decoding the same file to nothing.
// Three readers are timed: the FFmpeg layer alone (pictures into its 32-bit
// surface), the media-stream source (frames in the frame layout and the sound
// of every frame), and ffmpeg. Wall clock and processor time (all threads)
// are both shown; on a busy machine the processor time is the fairer one.
//   bench_media_stream_read [FILE ...]   (default: files made here by ffmpeg)
//   bench_media_stream_read --source-only FILE   (only the source's read, for
//   timing the whole process against `ffmpeg -i FILE -f null -`)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_input_files.h"
#include "media/multi_video_object.h"
#include "platform/ffmpeg/media_stream.h"

namespace {

struct Timing {
  double wall = -1;
  double processor = -1;
};

double ProcessorSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times body(); who is RUSAGE_SELF or RUSAGE_CHILDREN.
template <typename Body>
Timing Measure(int who, Body body) {
  const auto start = std::chrono::steady_clock::now();
  const double processor = ProcessorSeconds(who);
  if (!body()) return {};
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          ProcessorSeconds(who) - processor};
}

bool ReadThroughLayer(const std::string& path, int64_t frames) {
  tovik::MediaStream stream;
  if (!stream.Open(path)) return false;
  const tovik::MediaRate rate = stream.FrameRate();
  for (int64_t k = 0; k < frames; ++k) {
    if (stream.ReadFrame(k * tovik::kTicksPerSecond * rate.den / rate.num) != tovik::StreamReadResult::Ready)
      return false;
    if (!stream.Surface().pixels) return false;
  }
  return true;
}

bool ReadThroughSource(const std::string& path, int64_t& frames, double& prepareSeconds) {
  const auto start = std::chrono::steady_clock::now();
  TOrvoMultiVideoObject source;
  if (!source.Open(path.c_str()) || !source.Prepare()) return false;
  prepareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  _bufferPtr<char> frame, sound;
  int32_t stride = 0, bytes = 0, samples = 0;
  for (uint32_t k = 0; k < source.nFrameCount; ++k) {
    if (!source.GetFrame(k, frame, stride)) return false;
    source.GetAudio(k, sound, bytes, samples);
  }
  frames = source.nFrameCount;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--source-only") {
    int64_t frames = 0;
    double prepare = 0;
    return ReadThroughSource(argv[2], frames, prepare) ? 0 : 1;
  }
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) {
    const std::string input =
        "-f lavfi -i testsrc2=size=720x576:rate=25:duration=20 -f lavfi -i sine=sample_rate=48000:duration=20";
    if (!bench::MakeInputFiles("tovik-bench-media-stream", input,
                               {{"mpeg2_mp2.vob", "-c:v mpeg2video -b:v 6M -g 12 -bf 2 -c:a mp2 -b:a 192k -ac 2 -f vob"},
                                {"h264_aac.mp4", "-c:v libx264 -preset veryfast -c:a aac -ac 2"},
                                {"wmv2_wma2.wmv", "-c:v wmv2 -b:v 4M -c:a wmav2 -ac 2"}},
                               files))
      return 1;
  }
  // Open and Prepare (which finds where the pictures end) are part
  // of the source's time; their wall clock is also shown apart.
  std::printf("frames/s            | wall clock                         | processor                    | open+prepare\n");
  std::printf("%-14s %5s| %7s %7s %7s %5s | %7s %7s %7s %5s | %8s %s\n", "file", "frames", "layer", "source", "ffmpeg",
              "ratio", "layer", "source", "ffmpeg", "ratio", "ms", "ratio without");
  for (const std::string& path : files) {
    int64_t frames = 0;
    double prepare = 0;
    const Timing source = Measure(RUSAGE_SELF, [&] { return ReadThroughSource(path, frames, prepare); });
    const Timing layer = Measure(RUSAGE_SELF, [&] { return ReadThroughLayer(path, frames); });
    const Timing ffmpeg = Measure(RUSAGE_CHILDREN, [&] {
      return std::system(("ffmpeg -nostdin -v error -i " + bench::Quote(path) + " -f null -").c_str()) == 0;
    });
    const std::string name = std::filesystem::path(path).filename().string();
    if (source.wall <= 0 || layer.wall <= 0 || ffmpeg.wall <= 0) {
      std::printf("%-14s failed\n", name.c_str());
      continue;
    }
    // ratio: the source's speed as a share of ffmpeg's.
    std::printf("%-14s %5lld| %7.1f %7.1f %7.1f %5.2f | %7.1f %7.1f %7.1f %5.2f | %8.0f %5.2f\n", name.c_str(),
                static_cast<long long>(frames), frames / layer.wall, frames / source.wall, frames / ffmpeg.wall,
                ffmpeg.wall / source.wall, frames / layer.processor, frames / source.processor,
                frames / ffmpeg.processor, ffmpeg.processor / source.processor, prepare * 1000,
                ffmpeg.wall / (source.wall - prepare));
  }
  return 0;
}
