// Speed of the video encoder's kernels on one core, in CPU time: forward and
// inverse DCT, quantisers, zig-zag order and block codes, block measures
// (the dct_type measure too), macroblock prediction, and motion estimation
// plus prediction of whole 720 x 576 and 352 x 288 pictures of moving content.
//   bench_video_kernels [REPEATS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "kernel_timing.h"
#include "mpeg/video/block_sad.h"
#include "mpeg/video/coefficient_codes.h"
#include "mpeg/video/dct_type.h"
#include "mpeg/video/forward_dct.h"
#include "mpeg/video/inverse_dct.h"
#include "mpeg/video/macroblock.h"
#include "mpeg/video/macroblock_transform.h"
#include "mpeg/video/motion_estimation.h"
#include "mpeg/video/prediction.h"
#include "mpeg/video/quantise.h"
#include "mpeg/video/video_kernels.h"
#include "mpeg/video/video_state.h"
#include "mpeg/video/zig_zag_order.h"

namespace {

using bench::CpuSeconds;
using bench::gSink;
using bench::MovingPicture;
using bench::NanosecondsPerCall;

// Motion estimation and prediction of one P and two B pictures per pass.
void BenchPictures(int w, int h, int range, int passes) {
  using namespace tovik;
  // The pictures of one group: old0 (frame 0) and new3 (frame 3) are the two references, and cur1
  // and cur2 (frames 1 and 2) lie between them. With grainStep 0 the grain stays put while the
  // texture moves, so new3 is shifted 4.5 pels right and 1.5 down from old0.
  const std::vector<uint8_t> old0 = MovingPicture(w, h, 0, 0), new3 = MovingPicture(w, h, 3, 0),
                             cur1 = MovingPicture(w, h, 1, 0), cur2 = MovingPicture(w, h, 2, 0);
  // One flat plane of 128 with w*h/4 samples, a quarter of the luma. It is copied into both chroma
  // prediction buffers and shared by every chroma reference.
  std::vector<uint8_t> chroma(size_t(w) * h / 4, 128), pred[3];
  pred[0].resize(size_t(w) * h);
  pred[1] = pred[2] = chroma;
  // One record per whole 16 x 16 macroblock, with the division truncating: 45 x 36 = 1620 records
  // at 720 x 576, and 22 x 18 = 396 at 352 x 288.
  std::vector<_MB_INFO> records(size_t(w / 16) * (h / 16));
  // MotionEstimatePicture and PredictPicture take no arguments, so everything they work on is set
  // here on the shared gVideo.
  VideoState& v = gVideo;
  v.width = w;
  v.height = h;
  v.chromaWidth = w / 2;
  v.mbWidth = w / 16;
  v.mbHeight = h / 16;
  v.mbCount = v.mbWidth * v.mbHeight;
  v.mbInfo = records.data();
  for (int c = 0; c < 3; ++c) v.pred[c] = pred[c].data();
  // The const_cast is needed because the state holds non-const pointers. The original and
  // reference luma of each side point at the same samples here.
  v.oldOrg[0] = v.oldRef[0] = const_cast<uint8_t*>(old0.data());
  v.newOrg[0] = v.newRef[0] = const_cast<uint8_t*>(new3.data());
  // Only luma gets real pictures; every chroma reference is the same flat plane.
  v.oldRef[1] = v.oldRef[2] = v.newRef[1] = v.newRef[2] = chroma.data();
  // Each of two kernel variants is timed over the same pictures and search ranges.
  for (int variant : {0, 3}) {
    v.kernels = VideoKernelsFor(variant, 0);
    double me = 0, prediction = 0;
    for (int pass = 0; pass < passes; ++pass) {
      for (int picture = 0; picture < 3; ++picture) {
        // Picture 0 takes type 2 and predicts new3 from old0; pictures 1 and 2 take type 3.
        v.pictureType = picture == 0 ? 2 : 3;
        v.curOrg[0] = const_cast<uint8_t*>(picture == 0 ? new3.data() : picture == 1 ? cur1.data() : cur2.data());
        // The forward horizontal range grows with the distance from old0. With range 3, pictures
        // 0, 1 and 2 get 9, 3 and 6, and the backward range is 6 for all three. Only the
        // horizontal ranges are set here.
        v.searchRange[kForward][kHorizontal] = picture == 0 ? 3 * range : picture * range;
        v.searchRange[kBackward][kHorizontal] = 2 * range;
        // The two stages are timed apart, so neither figure includes the other.
        double t = CpuSeconds();
        MotionEstimatePicture();
        me += CpuSeconds() - t;
        t = CpuSeconds();
        PredictPicture();
        prediction += CpuSeconds() - t;
      }
    }
    // There are three pictures per pass. The pictures/s figure counts motion estimation time
    // alone.
    const double pictures = 3.0 * passes;
    std::printf("%dx%d variant %d, range %d: motion estimation %.3f ms/picture (%.0f pictures/s), "
                "prediction %.3f ms/picture\n",
                w, h, variant, range, 1e3 * me / pictures, pictures / me, 1e3 * prediction / pictures);
  }
  // Every pointer set above points into vectors local to this function that die on return, so
  // gVideo is reset to a value-initialised state before it can be used again.
  gVideo = VideoState{};
}

}  // namespace

// Each kernel is run a fixed number of times on generated data, and its CPU nanoseconds per call
// are printed, one line per kernel and form.
int main(int argc, char** argv) {
  using namespace tovik;
  // atoi gives 0 for text that is not a number, and max turns that, or any negative count, into 1.
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  // The fixed seed makes every run measure the same data.
  std::mt19937 rng(1);
  std::vector<int16_t> blocks(64 * 1024);
  // These are 1024 blocks of 64 values. Each value is rng() % 61 - 30, in -30..30, and the first
  // value of each block is raised by 200 to 170..230.
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = int16_t(int(rng() % 61) - 30 + ((i % 64) == 0 ? 200 : 0));
  std::vector<int16_t> out(64);
  // The portable forms run a quarter or a sixteenth as many calls. Their figures stay comparable
  // because NanosecondsPerCall divides by its own count.
  const long calls = 400000L * repeats;
  // The index 64 * (i & 1023) cycles through all 1024 blocks in order.
  std::printf("forward DCT packed   %6.1f ns/block\n",
              NanosecondsPerCall(calls, [&](long i) { ForwardDctFixed(&blocks[64 * (i & 1023)], out.data()); }));
  std::printf("forward DCT portable %6.1f ns/block\n", NanosecondsPerCall(calls / 4, [&](long i) {
                ForwardDctFixedPortable(&blocks[64 * (i & 1023)], out.data());
              }));
  {
    // Whole macroblocks from samples of two 720 x 576 pictures (chroma read from them too).
    const int w = 720, h = 576;
    // Source and prediction are frames 0 and 1 of the moving texture.
    const std::vector<uint8_t> source = MovingPicture(w, h, 0, 0), prediction = MovingPicture(w, h, 1, 0);
    std::vector<int16_t> coefficients(6 * 64);
    auto run = [&](ForwardDctMacroblockFunction form, long n) {
      return NanosecondsPerCall(n, [&](long i) {
        // i % 45 picks one of the 45 macroblock columns and (i / 45) % 18 one of the top 18 rows.
        // For example, i = 46 gives row 1, column 1, luma = 16*720 + 16 = 11536 and chroma = 2884,
        // with the second chroma pointer w/2 = 360 samples further on.
        const size_t luma = size_t(16 * ((i / 45) % 18)) * w + 16 * (i % 45), chroma = luma / 4;
        const uint8_t* s[3] = {source.data() + luma, source.data() + chroma, source.data() + chroma + w / 2};
        const uint8_t* p[3] = {prediction.data() + luma, prediction.data() + chroma,
                               prediction.data() + chroma + w / 2};
        form(s, p, w, coefficients.data());
      });
    };
    // Each call transforms six blocks, so a quarter of the calls are made.
    std::printf("forward DCT of a macroblock's error packed   %6.1f ns\n", run(ForwardDctMacroblock, calls / 4));
    // The wide and 512-bit forms are timed only when HaveWideVectors or HaveVeryWideVectors
    // returns true.
    if (HaveWideVectors())
      std::printf("forward DCT of a macroblock's error wide     %6.1f ns\n", run(ForwardDctMacroblockWide, calls / 4));
    if (HaveVeryWideVectors())
      std::printf("forward DCT of a macroblock's error 512-bit  %6.1f ns\n",
                  run(ForwardDctMacroblockVeryWide, calls / 4));
    std::printf("forward DCT of a macroblock's error portable %6.1f ns\n",
                run(ForwardDctMacroblockPortable, calls / 16));
  }
  // The inverse DCT takes a single block pointer and works on the buffer it is given. work is
  // therefore a copy, refilled from blocks before each form so that every form starts on the same
  // values. Past 1024 calls, the same blocks are transformed again.
  std::vector<int16_t> work(blocks);
  std::printf("inverse DCT packed   %6.1f ns/block\n",
              NanosecondsPerCall(calls, [&](long i) { InverseDctFixed(&work[64 * (i & 1023)]); }));
  if (HaveWideVectors()) {
    work = blocks;
    std::printf("inverse DCT wide     %6.1f ns/block\n",
                NanosecondsPerCall(calls, [&](long i) { InverseDctFixedWide(&work[64 * (i & 1023)]); }));
    work = blocks;
    // Each call covers two blocks (128 values, i & 511), so half the calls are made and the time
    // is halved to give a per-block figure.
    std::printf("inverse DCT wide pair%6.1f ns/block\n", NanosecondsPerCall(calls / 2, [&](long i) {
                  InverseDctFixedWidePair(&work[128 * (i & 511)]);
                }) / 2);
  }
  if (HaveVeryWideVectors()) {
    work = blocks;
    // The four-block form works the same way: 256 values at i & 255, a quarter of the calls, and
    // the time divided by 4.
    std::printf("inverse DCT 512-bit four %6.1f ns/block\n", NanosecondsPerCall(calls / 4, [&](long i) {
                  InverseDctFixedVeryWideQuad(&work[256 * (i & 255)]);
                }) / 4);
  }
  work = blocks;
  std::printf("inverse DCT portable %6.1f ns/block\n",
              NanosecondsPerCall(calls / 4, [&](long i) { InverseDctFixedPortable(&work[64 * (i & 1023)]); }));
  uint16_t matrix[64];
  BuildNonIntraMatrix(0, matrix);
  float reciprocals[64];
  BuildQuantiserReciprocals(matrix, 16, reciprocals);
  QuantiserRule rule;
  rule.matrix = matrix;
  rule.q = 8;
  // This line and the next timing call the same function. They differ only in rule.reciprocals,
  // which is assigned between them.
  std::printf("non-intra quantiser packed     %6.1f ns/block\n", NanosecondsPerCall(calls, [&](long i) {
                gSink = QuantiseNonIntraBlockPacked(&blocks[64 * (i & 1023)], out.data(), rule);
              }));
  rule.reciprocals = reciprocals;
  std::printf("non-intra quantiser reciprocal %6.1f ns/block\n", NanosecondsPerCall(calls, [&](long i) {
                gSink = QuantiseNonIntraBlockPacked(&blocks[64 * (i & 1023)], out.data(), rule);
              }));
  if (HaveWideVectors())
    std::printf("non-intra quantiser wide       %6.1f ns/block\n", NanosecondsPerCall(calls, [&](long i) {
                  gSink = QuantiseNonIntraBlockWide(&blocks[64 * (i & 1023)], out.data(), rule);
                }));
  if (HaveVeryWideVectors())
    std::printf("non-intra quantiser 512-bit    %6.1f ns/block\n", NanosecondsPerCall(calls, [&](long i) {
                  gSink = QuantiseNonIntraBlockVeryWide(&blocks[64 * (i & 1023)], out.data(), rule);
                }));
  {
    // The intra rule has its own matrix, reciprocals and q, separate from rule.
    QuantiserRule intra;
    float intraReciprocals[64];
    BuildQuantiserReciprocals(kDefaultIntraMatrix, 1, intraReciprocals);
    intra.matrix = kDefaultIntraMatrix;
    intra.q = 8;
    intra.reciprocals = intraReciprocals;
    // Packed is always listed; the wider forms are appended only when the processor checks allow,
    // and the loop prints one line per entry.
    std::vector<std::pair<const char*, QuantiseIntraFunction>> forms = {{"packed", QuantiseIntraBlockPacked}};
    if (HaveWideVectors()) forms.emplace_back("wide", QuantiseIntraBlockWide);
    if (HaveVeryWideVectors()) forms.emplace_back("512-bit", QuantiseIntraBlockVeryWide);
    for (const auto& [name, form] : forms)
      std::printf("intra quantiser %-8s      %6.1f ns/block\n", name,
                  NanosecondsPerCall(calls, [&](long i) { form(&blocks[64 * (i & 1023)], out.data(), intra); }));
  }
  // rule still has reciprocals set here, so the portable form sees the same rule as the second
  // packed timing.
  std::printf("non-intra quantiser portable   %6.1f ns/block\n", NanosecondsPerCall(calls / 4, [&](long i) {
                gSink = QuantiseNonIntraBlock(&blocks[64 * (i & 1023)], out.data(), rule);
              }));
  // bMpeg1 is cleared before the inverse quantisers. intra copies rule below, so both rules carry
  // it.
  rule.bMpeg1 = false;
  {
    std::vector<std::tuple<const char*, InverseQuantiseFunction, InverseQuantiseFunction>> forms = {
        {"packed", InverseQuantiseIntraBlockPacked, InverseQuantiseNonIntraBlockPacked}};
    if (HaveWideVectors()) forms.emplace_back("wide", InverseQuantiseIntraBlockWide, InverseQuantiseNonIntraBlockWide);
    if (HaveVeryWideVectors())
      forms.emplace_back("512-bit", InverseQuantiseIntraBlockVeryWide, InverseQuantiseNonIntraBlockVeryWide);
    // The copy keeps q 8, the reciprocals and bMpeg1 from rule and swaps only the matrix.
    QuantiserRule intra = rule;
    intra.matrix = kDefaultIntraMatrix;
    // Each line times one form twice, intra first and then non-intra, on the same blocks.
    for (const auto& [name, intraForm, nonIntraForm] : forms)
      std::printf("inverse quantiser %-8s intra %6.1f ns/block, non-intra %6.1f ns/block\n", name,
                  NanosecondsPerCall(calls, [&](long i) { intraForm(&blocks[64 * (i & 1023)], out.data(), intra); }),
                  NanosecondsPerCall(calls, [&](long i) { nonIntraForm(&blocks[64 * (i & 1023)], out.data(), rule); }));
  }
  {
    // Levels as grainy DVD pictures give them: a few up to most of a block
    // non-zero, small magnitudes with some escapes.
    std::vector<int16_t> levels(64 * 1024, 0);
    // The density runs from 2 to 41 as b % 40 cycles, so each coefficient is drawn non-zero with a
    // chance from 2/64 to 41/64. One draw in 16 gives a value in -100..100 and the rest give
    // -3..3, so a drawn value can still come out zero.
    for (size_t b = 0; b < 1024; ++b) {
      const unsigned density = 2 + b % 40;
      for (size_t i = 0; i < 64; ++i)
        if (rng() % 64 < density) levels[64 * b + i] = int16_t(rng() % 16 == 0 ? int(rng() % 201) - 100 : int(rng() % 7) - 3);
    }
    // The output block is aligned to 64 bytes.
    alignas(64) int16_t ordered[64];
    std::vector<std::pair<const char*, ZigZagOrderFunction>> orders = {{"plain", ZigZagOrder}};
    if (HaveVeryWideVectors()) orders.emplace_back("512-bit", ZigZagOrderVeryWide);
    for (const auto& [name, order] : orders)
      std::printf("zig-zag order %-8s %6.1f ns/block\n", name, NanosecondsPerCall(calls, [&](long i) {
                    gSink = int(order(&levels[64 * (i & 1023)], ordered));
                  }));
    // The same code-word buffer and three zero DC values are passed to every call.
    uint64_t words[kMaxMacroblockCodeWords];
    int dc[3] = {0, 0, 0};
    std::printf("block codes of a macroblock   %6.1f ns intra, %6.1f ns non-intra\n",
                NanosecondsPerCall(calls / 4, [&](long i) {
                  // i % 170 walks 170 macroblocks of six blocks each, which is 1020 of the 1024
                  // blocks. The two timings differ only in the second argument, true and then
                  // false.
                  gSink = CodeMacroblockBlocks(&levels[6 * 64 * (i % 170)], true, 0x3F, false, dc, words);
                }),
                NanosecondsPerCall(calls / 4, [&](long i) {
                  gSink = CodeMacroblockBlocks(&levels[6 * 64 * (i % 170)], false, 0x3F, false, dc, words);
                }));
  }

  // The remaining measures read blocks from two frames of the moving texture, a and b.
  const int w = 720, h = 576;
  const std::vector<uint8_t> a = MovingPicture(w, h, 0, 0), b = MovingPicture(w, h, 1, 0);
  for (const auto& [name, m] : {std::pair{"packed", &kPackedMeasures}, std::pair{"portable", &kPortableMeasures}}) {
    std::printf("SAD %-8s full %6.1f ns, limit 2000 %6.1f ns, half-pel centre %6.1f ns, SSE %6.1f ns\n", name,
                NanosecondsPerCall(calls, [&](long i) {
                  // The block in a lies at column 16 * (i % 30), row 32. The block in b lies at
                  // column 16 * (i % 29) + 3, row 33. For example, i = 5 reads a at 80 + 23040 =
                  // 23120 and b at 83 + 23760 = 23843. The last argument is the stopping limit:
                  // 65536 for the full sum and 2000 on the next line.
                  gSink = m->sad(&a[(i % 30) * 16 + w * 32], &b[(i % 29) * 16 + 3 + w * 33], w, 65536);
                }),
                NanosecondsPerCall(calls, [&](long i) {
                  gSink = m->sad(&a[(i % 30) * 16 + w * 32], &b[(i % 29) * 16 + 3 + w * 33], w, 2000);
                }),
                NanosecondsPerCall(calls, [&](long i) {
                  // The two 1 arguments give the case the label calls the half-pel centre.
                  gSink = m->halfPelSad(&a[(i % 30) * 16 + w * 32], &b[(i % 29) * 16 + 3 + w * 33], w, 1, 1, 65536);
                }),
                NanosecondsPerCall(calls, [&](long i) {
                  gSink = m->sse(&a[(i % 30) * 16 + w * 32], &b[(i % 29) * 16 + 3 + w * 33], w, 1, 0);
                }));
  }
  {
    // The packed activity comes from the kPackedMeasures table; the wide and 512-bit forms are
    // named functions.
    std::vector<std::pair<const char*, ActivityFunction>> activities = {{"packed", kPackedMeasures.activity}};
    if (HaveWideVectors()) activities.emplace_back("wide", ActivityWide);
    if (HaveVeryWideVectors()) activities.emplace_back("512-bit", ActivityVeryWide);
    for (const auto& [name, activity] : activities)
      std::printf("activity %-8s %6.1f ns\n", name, NanosecondsPerCall(calls, [&](long i) {
                    gSink = activity(&a[(i % 30) * 16 + w * 32], w);
                  }));
  }
  {
    // The dct_type measure of interlaced pictures.
    const std::pair<const char*, VerticalActivityFunction> forms[] = {{"portable", VerticalActivityPortable},
                                                                     {"packed", VerticalActivityPacked}};
    for (const auto& [name, form] : forms)
      std::printf("vertical activity %-8s %6.1f ns\n", name, NanosecondsPerCall(calls, [&](long i) {
                    // The two results are summed into gSink so that both are used.
                    uint32_t activity[2];
                    form(&a[(i % 30) * 16 + w * 32], &b[(i % 29) * 16 + 3 + w * 33], w, activity);
                    gSink = int(activity[0] + activity[1]);
                  }));
  }
  {
    // The squared-difference measures over every half-pel case in turn.
    std::vector<std::tuple<const char*, SseFunction, InterpolatedSseFunction>> forms = {
        {"packed", kPackedMeasures.sse, kPackedMeasures.interpolatedSse}};
    if (HaveWideVectors()) forms.emplace_back("wide", SseWide, InterpolatedSseWide);
    if (HaveVeryWideVectors()) forms.emplace_back("512-bit", SseVeryWide, InterpolatedSseVeryWide);
    for (const auto& [name, sse, interpolated] : forms)
      std::printf("SSE %-8s %6.1f ns, interpolated %6.1f ns\n", name, NanosecondsPerCall(calls, [&](long i) {
                    // Bits 0 and 1 of i give the half-pel flags, so the four cases repeat every
                    // four calls. The interpolated form adds a second block of b at column 16 * (i
                    // % 27) + 5, row 34, with its flags from bits 2 and 3, so all 16 combinations
                    // repeat every 16 calls.
                    gSink = sse(&a[(i % 30) * 16 + w * 32], &b[(i % 29) * 16 + 3 + w * 33], w, i & 1, (i >> 1) & 1);
                  }),
                  NanosecondsPerCall(calls, [&](long i) {
                    gSink = interpolated(&a[(i % 30) * 16 + w * 32], &b[(i % 29) * 16 + 3 + w * 33], i & 1,
                                         (i >> 1) & 1, &b[(i % 27) * 16 + 5 + w * 34], (i >> 2) & 1, (i >> 3) & 1, w);
                  }));
  }
  {
    // One macroblock's prediction by kind, over every half-pel case in turn,
    // from references in the first cache (the picture loop's own figure
    // below counts the trips to memory too).
    const int cw = w / 2;
    // These are flat chroma planes of 100 and 140, each 360 x 288 samples, a quarter of the luma.
    const std::vector<uint8_t> chroma0(size_t(cw) * h / 2, 100), chroma1(size_t(cw) * h / 2, 140);
    std::vector<uint8_t> predLuma(size_t(w) * h), predCb(chroma0.size()), predCr(chroma0.size());
    uint8_t* pred[3] = {predLuma.data(), predCb.data(), predCr.data()};
    const uint8_t* forwardRef[3] = {a.data(), chroma0.data(), chroma1.data()};
    // The backward references pair the two chroma planes in the opposite order to the forward
    // ones.
    const uint8_t* backwardRef[3] = {b.data(), chroma1.data(), chroma0.data()};
    // Both is the union of the forward and backward flags.
    const std::pair<const char*, int> kinds[] = {
        {"intra", kMbIntra}, {"forward", kMbForward}, {"backward", kMbBackward}, {"both", kMbForward | kMbBackward}};
    const std::pair<const char*, PredictMacroblockFunction> forms[] = {{"packed", PredictMacroblockPacked},
                                                                       {"portable", PredictMacroblockPortable}};
    for (const auto& [name, form] : forms) {
      std::printf("macroblock prediction %-8s", name);
      for (const auto& [kind, type] : kinds)
        std::printf(" %s %6.1f ns", kind, NanosecondsPerCall(std::string_view(name) == "portable" ? calls / 16 : calls,
                                                              [&](long i) {
                                                                // x takes 8 values from 32 to 144 and y takes 3
                                                                // values from 32 to 64, giving 24 positions.
                                                                const int x = 32 + 16 * (i % 8), y = 32 + 16 * (i % 3);
                                                                // The two vectors take their components from
                                                                // successive two-bit fields of i, all in -2..2. The
                                                                // first pair spans -1..2 and -2..1, the second -2..1
                                                                // and -1..2, and all combinations repeat every 256
                                                                // calls.
                                                                const MacroblockPrediction mb{
                                                                    type, false, {int(i & 3) - 1, int(i >> 2 & 3) - 2},
                                                                    {int(i >> 4 & 3) - 2, int(i >> 6 & 3) - 1}};
                                                                form(pred, forwardRef, backwardRef, w, x, y, mb);
                                                              }));
      std::printf("\n");
    }
    // One predicted sample is read into gSink after every form has run.
    gSink = predLuma[w * 40 + 40];
    // The reconstruction's last step: prediction plus the six residuals.
    std::vector<uint8_t> reconstructed[3] = {predLuma, predCb, predCr};
    std::vector<std::pair<const char*, AddMacroblockFunction>> adds = {{"packed", AddMacroblockPacked}};
    if (HaveVeryWideVectors()) adds.emplace_back("512-bit", AddMacroblockVeryWide);
    for (const auto& [name, add] : adds)
      std::printf("macroblock addition %-8s %6.1f ns\n", name, NanosecondsPerCall(calls, [&](long i) {
                    const int16_t* residual[6];
                    // Six consecutive residual blocks are taken from blocks, wrapping at 1024 by
                    // the mask.
                    for (int k = 0; k < 6; ++k) residual[k] = &blocks[64 * ((6 * i + k) & 1023)];
                    // i % 36 picks the row and i % 45 the column, covering all 36 rows of the
                    // picture. For example, i = 37 gives row 1, column 37, luma = 11520 + 592 =
                    // 12112 and chroma = 3028.
                    const size_t luma = size_t(16 * (i % 36)) * w + 16 * (i % 45), chroma = luma / 4;
                    const uint8_t* const from[3] = {pred[0] + luma, pred[1] + chroma, pred[2] + chroma};
                    uint8_t* const to[3] = {reconstructed[0].data() + luma, reconstructed[1].data() + chroma,
                                            reconstructed[2].data() + chroma};
                    add(residual, from, to, w);
                  }));
  }
  // The nine half-pel SADs around an interior integer position.
  std::vector<std::pair<const char*, NineHalfPelSadsFunction>> nines = {
      {"packed", kPackedMeasures.nineHalfPelSads}, {"portable", kPortableMeasures.nineHalfPelSads}};
  // The wider forms are inserted at the front, so when both checks pass the 512-bit form is listed
  // first and the wide form second.
  if (HaveWideVectors()) nines.insert(nines.begin(), {"wide", NineHalfPelSadsWide});
  if (HaveVeryWideVectors()) nines.insert(nines.begin(), {"512-bit", NineHalfPelSadsVeryWide});
  for (const auto& [name, nine] : nines)
    std::printf("nine half-pel SADs %-8s %6.1f ns\n", name,
                NanosecondsPerCall(std::string_view(name) == "portable" ? calls / 16 : calls, [&](long i) {
                  // Reading one of the nine sums, chosen by i % 9, keeps the whole array live.
                  int sads[9];
                  nine(&a[(i % 30) * 16 + w * 32], &b[(i % 29) * 16 + 3 + w * 33], w, sads);
                  gSink = sads[i % 9];
                }));
  // One coarse-grid row of a +-9 window per call, the integer search's inner
  // loop: from no best yet (every sum whole), and from a best of 2000 (most
  // candidates lose, some stop early, as in grainy pictures).
  std::vector<std::pair<const char*, CandidateRowFunction>> scans = {{"packed", kPackedMeasures.scanRow},
                                                                     {"portable", kPortableMeasures.scanRow}};
  if (HaveWideVectors()) scans.insert(scans.begin(), {"wide", ScanRowWide});
  if (HaveVeryWideVectors()) scans.insert(scans.begin(), {"512-bit", ScanRowVeryWide});
  for (const auto& [name, scan] : scans)
    for (int best : {65536, 2000})
      std::printf("row scan %-8s best %5d: step 2 %6.1f ns, step 1 %6.1f ns\n", name, best,
                  NanosecondsPerCall(calls / 4, [&](long i) {
                    // x runs from 32 to 656 and y from 32 to 496. The state holds the block of a
                    // at (x, y), the whole of b, and a starting best of 65536 or 2000.
                    const int x = 32 + 16 * (i % 40), y = 32 + 16 * (i % 30);
                    IntegerSearchState state{&a[y * w + x], b.data(), w, x, y, x, y, best};
                    // Step 2 scans rows y-9, y-7, ... up to y+9 as i % 10 cycles, over columns
                    // x-9..x+9. Step 1 below takes each of the 19 rows from y-9 to y+9.
                    gSink = scan(state, y - 9 + 2 * (i % 10), x - 9, x + 9, 2);
                  }),
                  NanosecondsPerCall(calls / 4, [&](long i) {
                    const int x = 32 + 16 * (i % 40), y = 32 + 16 * (i % 30);
                    IntegerSearchState state{&a[y * w + x], b.data(), w, x, y, x, y, best};
                    gSink = scan(state, y - 9 + (i % 19), x - 9, x + 9, 1);
                  }));
  // The coarse grid of whole windows of P (+-27) and B (+-18, +-9) pictures,
  // row by row from no best yet.
  for (const auto& [name, scan] : scans)
    for (int range : {27, 18, 9})
      std::printf("grid %-8s +-%d: %7.1f ns\n", name, range, NanosecondsPerCall(calls / 64, [&](long i) {
                    // Each call scans the whole window row by row with step 2: 28 rows for +-27,
                    // 19 for +-18 and 10 for +-9. It stops at the first row for which scan returns
                    // true, and gSink takes the final best.
                    const int x = 32 + 16 * (i % 40), y = 32 + 16 * (i % 30);
                    IntegerSearchState s{&a[y * w + x], b.data(), w, x, y, x, y, 65536};
                    for (int cy = y - range; cy <= y + range; cy += 2)
                      if (scan(s, cy, x - range, x + range, 2)) break;
                    gSink = s.best;
                  }));
  // Steps 0 and 3 give ranges 3 and 12, so the forward horizontal ranges become 9/3/6 and
  // 36/12/24. The smaller pictures run three times as many passes.
  for (int step : {0, 3}) {
    BenchPictures(720, 576, 3 * step + 3, repeats);
    BenchPictures(352, 288, 3 * step + 3, 3 * repeats);
  }
  // Every figure has been printed to standard output, so the exit status carries no result.
  return 0;
}
