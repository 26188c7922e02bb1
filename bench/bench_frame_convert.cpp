// Speed of the MPEG driver's per-frame work on 720 x 576 frames: colour
// conversion, chroma filtering to 4:2:0 and fitting into the output frame,
// for each resampling filter family. Times are the thread's processor time,
// so that other work on the machine does not count.
//   bench_frame_convert [FRAMES]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "convert/frame_resample.h"
#include "convert/picture_fit.h"
#include "mpeg/front/chroma_filter.h"
#include "mpeg/front/colour_convert.h"

namespace {

double ThreadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int w = 720, h = 576;
  std::vector<uint8_t> frame(size_t(w) * h * 4);
  std::mt19937 random(1);
  for (auto& b : frame) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> y(w * h), cb(w * h), cr(w * h), scratch((w / 2) * h), cb420(w * h / 4), cr420(w * h / 4);
  std::vector<uint8_t> outY(w * h), outCb(w * h / 4), outCr(w * h / 4);

  std::printf("%-26s %9s %9s %9s %9s\n", "fit (720x576 -> 720x576)", "colour", "chroma", "fit", "total");
  struct Setting {
    const char* name;
    int fitMode, filter;
  };
  for (const Setting& s : {Setting{"mode 0, nearest", 0, 0}, Setting{"mode 0, bilinear (default)", 0, 2},
                           Setting{"mode 0, B-spline", 0, 5}, Setting{"mode 0, two-stage bilinear", 0, 8}}) {
    tovik::FrameResampler resampler(tovik::ComputeFrameFit(s.fitMode, s.filter, {}, w, h, w, h));
    double colour = 0, chroma = 0, fit = 0;
    // Frame -1 is a warm-up: first touches of the buffers are not timed.
    for (int i = -1; i < frames; ++i) {
      const auto t0 = ThreadMilliseconds();
      tovik::ConvertFrameToYCbCr(frame.data(), w, h, w * 4, y.data(), cb.data(), cr.data());
      const auto t1 = ThreadMilliseconds();
      tovik::FilterChromaTo420(cb.data(), w, h, tovik::ChromaSiting::Mpeg2, tovik::ChromaFieldMode::Interlaced,
                               scratch.data(), cb420.data());
      tovik::FilterChromaTo420(cr.data(), w, h, tovik::ChromaSiting::Mpeg2, tovik::ChromaFieldMode::Interlaced,
                               scratch.data(), cr420.data());
      const auto t2 = ThreadMilliseconds();
      resampler.Run({y.data(), cb420.data(), cr420.data()}, {outY.data(), outCb.data(), outCr.data()});
      const auto t3 = ThreadMilliseconds();
      if (i < 0) continue;
      colour += t1 - t0;
      chroma += t2 - t1;
      fit += t3 - t2;
    }
    std::printf("%-26s %7.2fms %7.2fms %7.2fms %7.2fms\n", s.name, colour / frames, chroma / frames, fit / frames,
                (colour + chroma + fit) / frames);
  }
  return 0;
}
