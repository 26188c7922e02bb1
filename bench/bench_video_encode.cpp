// Video encoding speed on one core, Quality 0 (search range step 0),
// processor variant 0: 720 x 576 MPEG-2 and 352 x 288 VCD. Prints frames per
// second, bits per picture, PSNR of the reconstruction against the source
// (the decoders agree with it, see the video tests) and the peak memory.
//   bench_video_encode [--frames N] [--runs R] [--source576 F.yuv] [--source288 F.yuv]
// Sources are raw 4:2:0 frames; without them a moving pattern is made here.
// For a reference, time on the same frames:
//   ffmpeg -threads 1 -f rawvideo -pix_fmt yuv420p -s 720x576 -r 25 -i F.yuv
//          -c:v mpeg2video -qscale:v 4 -g 15 -bf 2 -f null -
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../tests/mpeg/video/moving_frames.h"
#include "../tests/mpeg/video/tools/encode_harness.h"
#include "mpeg/mux/bit_writer.h"

namespace {

// The video encoder alone, on the parameters the engine entry derives from
// the type's preset, fed as the entry feeds it (the first frame at once, then
// three pictures every third frame): the sound and the multiplexer are left
// out so that only video is timed.
class VideoOnlyEncoder {
 public:
  explicit VideoOnlyEncoder(const videoharness::EncodeOptions& o) : options_(o) {}
  ~VideoOnlyEncoder() {
    if (tovik::VideoStarted()) tovik::VideoClose();
    tovik::SetPictureCodedHook(nullptr, nullptr, false);
  }
  bool Start() {
    if (!videoharness::ApplyPresets(options_, tovik::gVideo.params)) return false;
    tovik::clearUnitQueues();
    tovik::videoWriter.open();
    tovik::SetPictureCodedHook(&VideoOnlyEncoder::OnPicture, this, options_.keepReconstruction);
    return tovik::VideoStart() == 1;
  }
  bool PutFrame(const std::vector<uint8_t>& frame) {
    const size_t luma = size_t(options_.width) * options_.height;
    if (!tovik::VideoPutFrame(frame.data(), frame.data() + luma, frame.data() + luma + luma / 4)) return false;
    const int index = framesPut_++;
    const int pictures = index == 0 ? 1 : index % tovik::kAnchorDistance == 0 ? tovik::kAnchorDistance : 0;
    for (int i = 0; i < pictures; ++i)
      if (!tovik::VideoEncodePicture()) return false;
    return true;
  }
  void Finish() {
    tovik::VideoEndSequence();
    Drain();
    uint8_t chunk[4096];
    for (int n; (n = tovik::videoWriter.takeBytes(chunk, sizeof chunk)) > 0;) bytes_ += static_cast<size_t>(n);
    tovik::VideoClose();
  }
  size_t Bytes() const { return bytes_; }
  const std::map<int, std::vector<uint8_t>>& Reconstruction() const { return reconstruction_; }

 private:
  static void OnPicture(void* context) { static_cast<VideoOnlyEncoder*>(context)->Collect(); }
  void Collect() {
    const tovik::VideoState& v = tovik::gVideo;
    if (options_.keepReconstruction) {
      std::vector<uint8_t>& frame = reconstruction_[v.displayIndex];
      frame.resize(size_t(options_.width) * options_.height);
      for (int y = 0; y < options_.height; ++y)
        std::memcpy(frame.data() + size_t(y) * options_.width, v.curRef[0] + size_t(y) * v.width, options_.width);
    }
    Drain();
  }
  // The units whose bytes have all reached the writer's queue leave it.
  void Drain() {
    std::vector<uint8_t> sink;
    while (tovik::queuedVideoUnits() > 0) {
      const VideoUnit& unit = tovik::queuedVideoUnit(0);
      if (tovik::videoWriter.fill < static_cast<int32_t>(unit.bytes)) return;
      sink.resize(unit.bytes);
      tovik::videoWriter.takeBytes(sink.data(), static_cast<int>(unit.bytes));
      bytes_ += unit.bytes;
      VideoUnit taken;
      tovik::takeQueuedVideoUnit(taken);
    }
  }

  videoharness::EncodeOptions options_;
  int framesPut_ = 0;
  size_t bytes_ = 0;
  std::map<int, std::vector<uint8_t>> reconstruction_;
};

struct Case {
  const char* name;
  int type, width, height;
  std::string source;
};

std::vector<std::vector<uint8_t>> LoadFrames(const Case& c, int frames) {
  std::vector<std::vector<uint8_t>> out;
  const size_t bytes = size_t(c.width) * c.height * 3 / 2;
  if (c.source.empty()) {
    for (int i = 0; i < frames; ++i) out.push_back(videotest::MovingFrame(c.width, c.height, i));
    return out;
  }
  std::ifstream in(c.source, std::ios::binary);
  std::vector<uint8_t> frame(bytes);
  while (static_cast<int>(out.size()) < frames && in.read(reinterpret_cast<char*>(frame.data()), bytes))
    out.push_back(frame);
  return out;
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - b[i];
    sum += d * d;
  }
  return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / sum);
}

void RunCase(const Case& c, int frameCount, int runs) {
  const std::vector<std::vector<uint8_t>> frames = LoadFrames(c, frameCount);
  if (frames.empty()) {
    std::printf("%s: no frames\n", c.name);
    return;
  }
  videoharness::EncodeOptions o;
  o.type = c.type;
  o.width = c.width;
  o.height = c.height;
  double best = 1e30;
  size_t bytes = 0;
  double lumaPsnr = 0;
  for (int run = 0; run < runs; ++run) {
    o.keepReconstruction = run == 0;  // measured runs keep nothing
    VideoOnlyEncoder encoder(o);
    if (!encoder.Start()) return;
    const double start = CpuSeconds();
    for (const auto& f : frames)
      if (!encoder.PutFrame(f)) return;
    encoder.Finish();
    const double seconds = CpuSeconds() - start;
    if (run > 0 || runs == 1) best = std::min(best, seconds);
    bytes = encoder.Bytes();
    if (run == 0) {
      double sum = 0;
      for (const auto& [index, picture] : encoder.Reconstruction())
        sum += Psnr(picture, frames[index], size_t(c.width) * c.height);
      lumaPsnr = sum / frames.size();
    }
  }
  std::printf("%-14s %4zu frames  %7.1f frames/s  %8.0f bits/picture  luma PSNR %.2f dB\n", c.name,
              frames.size(), frames.size() / best, 8.0 * bytes / frames.size(), lumaPsnr);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 100, runs = 3;
  Case cases[] = {{"MPEG-2 720x576", 2, 720, 576, ""}, {"VCD 352x288", 1, 352, 288, ""}};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--source576")) cases[0].source = argv[i + 1];
    else if (!std::strcmp(argv[i], "--source288")) cases[1].source = argv[i + 1];
  }
  for (const Case& c : cases) RunCase(c, frames, runs);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MB (frames held in memory included)\n", usage.ru_maxrss / 1024.0);
  return 0;
}
