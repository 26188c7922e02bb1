/*
 * Checks the plane and frame resamplers against the geometry that ComputeFrameFit produces. The
 * tests cover flat planes staying flat with their letterbox rows filled, ramps staying monotonic,
 * nearest picking exact source positions, interpolating kernels hitting known values across a
 * step, and the bilinear kernels matching a reference formula computed here from the fit. Resample
 * runs one plane and Fitted runs a whole 4:2:0 frame. Both prefill their output with 0xEE, so a
 * sample the resampler never writes fails the comparison. Two-stage filters are run by hand as
 * luma into an intermediate plane sized from fit.luma's destination, then luma2 from that plane to
 * the output.
 */
#include "convert/frame_resample.h"
#include "convert/plane_resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using tovik::ComputeFrameFit;
using tovik::FrameFit;
using tovik::FrameResampler;
using tovik::PlaneFit;
using tovik::PlaneResampler;
using tovik::ScaleKernel;

using Plane = std::vector<uint8_t>;

// The output is sized nDestWidth by nDestHeight from the fit alone. `fill` is handed to the
// resampler for rows outside the picture; the default 16 is the black luma that the letterbox
// checks expect.
Plane Resample(const PlaneFit& fit, ScaleKernel kernel, const Plane& source, uint8_t fill = 16) {
  Plane out(fit.nDestWidth * fit.nDestHeight, 0xEE);
  PlaneResampler resampler(fit, kernel, fill);
  resampler.Run(source.data(), out.data());
  return out;
}

// These are the filter values 0 to 12 of ChooseScaleFilter; 7 to 12 select two-stage filters,
// which go through an intermediate plane.
const int kFilters[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Holds a 4:2:0 frame: the chroma planes are half the width and half the height, rounded down, and
// every plane is filled with one value.
struct Frame {
  int width, height;
  Plane y, cb, cr;
  Frame(int w, int h, uint8_t luma, uint8_t chroma)
      : width(w), height(h), y(w * h, luma), cb((w / 2) * (h / 2), chroma), cr((w / 2) * (h / 2), chroma) {}
};

// Fits with no crop box and resamples the three planes in y, cb, cr order into a frame of the
// output size.
Frame Fitted(const Frame& source, int mode, int filter, int W, int H) {
  const FrameFit fit = ComputeFrameFit(mode, filter, {}, source.width, source.height, W, H);
  Frame out(W, H, 0xEE, 0xEE);
  FrameResampler resampler(fit);
  resampler.Run({source.y.data(), source.cb.data(), source.cr.data()}, {out.y.data(), out.cb.data(), out.cr.data()});
  return out;
}

TEST(PlaneResample, FlatPlanesStayFlatAndBorderRowsAreFilled) {
  const Frame source(80, 64, 200, 60);
  for (int filter : kFilters) {
    for (int mode : {0, 3}) {
      SCOPED_TRACE(testing::Message() << "filter " << filter << " mode " << mode);
      const Frame out = Fitted(source, mode, filter, 96, 48);
      const FrameFit fit = ComputeFrameFit(mode, filter, {}, 80, 64, 96, 48);
      // With two stages the black border of stage one is blended into the
      // rows next to it; check the rows well inside the picture.
      const int margin = fit.filter.bTwoStage ? 2 : 0;
      const PlaneFit& rows = fit.filter.bTwoStage ? fit.luma2 : fit.luma;
      // For mode 0 the picture spans from (1.32 - 1) / 2 = 0.16 of the height to 0.84. At 48 rows,
      // 0.16 * 48 = 7.68 gives 7, plus one gives 8, and 0.84 * 48 = 40.32 gives 40, so luma rows 8
      // to 39 are checked.
      const int first = mode == 0 ? static_cast<int>(0.16 * 48) + 1 : 0;
      const int end = mode == 0 ? static_cast<int>(0.84 * 48) : 48;
      for (int r = first + margin; r < end - margin; ++r)
        for (int c = 0; c < 96; ++c) ASSERT_EQ(out.y[r * 96 + c], 200) << r << "," << c;
      // Chroma rows are the luma bounds halved: rows 4 to 19 for mode 0.
      for (int r = first / 2 + margin; r < end / 2 - margin; ++r)
        for (int c = 0; c < 48; ++c) {
          ASSERT_EQ(out.cb[r * 48 + c], 60) << r << "," << c;
          ASSERT_EQ(out.cr[r * 48 + c], 60) << r << "," << c;
        }
      // Border values are checked only for one stage, since two stages blend the border. Luma is
      // black at 16 and chroma at 128; chroma row 23 is the last of 24, inside the bottom border,
      // and cb[0] lies in the top border.
      if (mode == 0 && !fit.filter.bTwoStage) {
        for (int r = 0; r < rows.nFirstRow; ++r) ASSERT_EQ(out.y[r * 96], 16) << r;
        for (int r = rows.nEndRow; r < 48; ++r) ASSERT_EQ(out.y[r * 96 + 95], 16) << r;
        ASSERT_EQ(out.cb[0], 128);
        ASSERT_EQ(out.cr[(23) * 48], 128);
      }
    }
  }
}

TEST(PlaneResample, RampsStayMonotonic) {
  // A ramp across and one down the plane, enlarged and reduced.
  const int w = 64, h = 48;
  // The ramps reach 63 * 4 = 252 across and 47 * 5 = 235 down, so both fit in a byte without
  // wrapping.
  Plane across(w * h), down(w * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      across[r * w + c] = static_cast<uint8_t>(c * 4);
      down[r * w + c] = static_cast<uint8_t>(r * 5);
    }
  for (int filter : kFilters) {
    // Mode 3 stretches the whole frame, once as an enlargement to 112x80 and once as a reduction
    // to 32x32.
    for (auto [W, H] : {std::pair{112, 80}, std::pair{32, 32}}) {
      SCOPED_TRACE(testing::Message() << "filter " << filter << " to " << W << "x" << H);
      const FrameFit fit = ComputeFrameFit(3, filter, {}, w, h, W, H);
      Plane a(W * H), d(W * H);
      // The first stage writes the intermediate plane of luma's destination size, and the second
      // reads it with luma2's fit.
      if (fit.filter.bTwoStage) {
        Plane midA(fit.luma.nDestWidth * fit.luma.nDestHeight), midD(midA.size());
        PlaneResampler first(fit.luma, fit.filter.kernel, 16), second(fit.luma2, fit.filter.kernel, 16);
        first.Run(across.data(), midA.data());
        second.Run(midA.data(), a.data());
        first.Run(down.data(), midD.data());
        second.Run(midD.data(), d.data());
      } else {
        a = Resample(fit.luma, fit.filter.kernel, across);
        d = Resample(fit.luma, fit.filter.kernel, down);
      }
      for (int r = 0; r < H; ++r)
        for (int c = 1; c < W; ++c) ASSERT_LE(a[r * W + c - 1], a[r * W + c]) << r << "," << c;
      for (int r = 1; r < H; ++r)
        for (int c = 0; c < W; ++c) ASSERT_LE(d[(r - 1) * W + c], d[r * W + c]) << r << "," << c;
      // The strict comparison of the two ends rules out a constant output, which would also pass
      // the monotonic checks.
      EXPECT_LT(a[0], a[W - 1]);
      EXPECT_LT(d[0], d[(H - 1) * W]);
    }
  }
}

TEST(PlaneResample, NearestPicksTheRoundedPositions) {
  // Samples encode their own position: value = 16 * row + column.
  const int w = 16, h = 8;
  Plane source(w * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) source[r * w + c] = static_cast<uint8_t>(16 * r + c);
  // Mode 3, 16x8 to 8x4: x from 1.0000153 by 1.625, y from 0 by 1.75.
  const FrameFit fit = ComputeFrameFit(3, 0, {}, w, h, 8, 4);
  const Plane out = Resample(fit.luma, ScaleKernel::Nearest, source);
  // These are the sample positions rounded to the nearest column and row. Column 4 sits at
  // 1.0000153 + 4 * 1.625 = 7.5000153 and rounds to 8; row 2 sits at 3.5 and rounds to 4.
  const int columns[] = {1, 3, 4, 6, 8, 9, 11, 12};
  const int rows[] = {0, 2, 4, 5};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(out[r * 8 + c], 16 * rows[r] + columns[c]) << r << "," << c;

  // Mode 4 reads from the crop window: left 4, top 2.
  const FrameFit crop = ComputeFrameFit(4, 0, tovik::CropFractions{0.25, 0.25, 1.0, 1.0}, w, h, 8, 4);
  ASSERT_EQ(crop.luma.nSourceLeft, 4);
  ASSERT_EQ(crop.luma.nSourceTop, 2);
  const Plane cropped = Resample(crop.luma, ScaleKernel::Nearest, source);
  // The first sample reads row 2, the window's top, and column 5, one past the window's left,
  // matching the column offset of the stretch above.
  EXPECT_EQ(cropped[0], 16 * 2 + 4 + 1);
}

TEST(PlaneResample, BilinearAndCubicInterpolateBetweenSamples) {
  // A step from 0 to 200 between columns 3 and 4; halfway across it every
  // interpolating kernel gives 100.
  const int w = 8, h = 8;
  Plane source(w * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) source[r * w + c] = c < 4 ? 0 : 200;
  // This is a hand-built fit with one output column at a fixed x and four rows at unit vertical
  // step, so every row samples the same place.
  PlaneFit fit;
  fit.nPlaneWidth = w;
  fit.nPlaneHeight = h;
  fit.nSourceWidth = w;
  fit.nSourceHeight = h;
  fit.nDestWidth = 1;
  fit.nDestHeight = 4;
  fit.nEndRow = 4;
  fit.nX0 = 3 * 65536 + 32768;  // halfway between columns 3 and 4
  fit.nYStep = 65536;
  struct KernelCase {
    ScaleKernel kernel;
    int expected;
  };
  // At x = 3.5 nearest rounds up to column 4, which holds 200.
  for (const KernelCase& c : {KernelCase{ScaleKernel::Nearest, 200}, KernelCase{ScaleKernel::Bilinear16, 100},
                              KernelCase{ScaleKernel::Bilinear15, 100}, KernelCase{ScaleKernel::CubicBSpline, 100}}) {
    const Plane out = Resample(fit, c.kernel, source);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(out[r], c.expected) << static_cast<int>(c.kernel) << " row " << r;
  }
  // A quarter of the way: bilinear 50; the B-spline also weighs the columns
  // beyond, k(0.75) + k(1.75) = 0.318 of 200.
  fit.nX0 = 3 * 65536 + 16384;
  // At x = 3.25 bilinear gives 0.75 * 0 + 0.25 * 200 = 50; the B-spline's 63.6 rounds to 64.
  EXPECT_EQ(Resample(fit, ScaleKernel::Bilinear16, source)[1], 50);
  EXPECT_EQ(Resample(fit, ScaleKernel::Bilinear15, source)[1], 50);
  EXPECT_EQ(Resample(fit, ScaleKernel::CubicBSpline, source)[1], 64);
}

TEST(PlaneResample, BilinearKernelsFollowTheirFormulas) {
  // Random samples, an enlargement with a letterbox: each output sample
  // against the two-pass bilinear formula worked out here from the fit.
  const int w = 50, h = 30;
  std::mt19937 random(11);
  Plane source(w * h);
  for (auto& v : source) v = static_cast<uint8_t>(random());
  // Mode 1 is the 1.16 letterbox; 50x30 enlarged to 72x40 leaves border rows, which the loop
  // checks for fill.
  const FrameFit fit = ComputeFrameFit(1, 2, {}, w, h, 72, 40);
  const PlaneFit& f = fit.luma;
  // Coordinates are clamped to the plane, so reference reads past an edge repeat the edge sample.
  auto at = [&](int64_t x, int64_t y) {
    return int64_t{source[std::clamp<int64_t>(y, 0, h - 1) * w + std::clamp<int64_t>(x, 0, w - 1)]};
  };
  for (ScaleKernel kernel : {ScaleKernel::Bilinear15, ScaleKernel::Bilinear16}) {
    const int bits = kernel == ScaleKernel::Bilinear15 ? 15 : 16;
    const Plane out = Resample(f, kernel, source);
    for (int r = 0; r < f.nDestHeight; ++r)
      for (int c = 0; c < f.nDestWidth; ++c) {
        if (r < f.nFirstRow || r >= f.nEndRow) {
          ASSERT_EQ(out[r * f.nDestWidth + c], 16);
          continue;
        }
        // Positions are 16.16 fixed point. Rows are measured from nRowOrigin, not from nFirstRow,
        // matching how the fit defines its step origin.
        const int64_t py = int64_t{r - f.nRowOrigin} * f.nYStep, px = f.nX0 + int64_t{c} * f.nXStep;
        const int64_t y0 = py >> 16, x0 = px >> 16;
        // The 16-bit fraction is cut to `bits` bits; the 15-bit kernel drops the lowest fraction
        // bit.
        const int64_t fy = (py & 0xFFFF) >> (16 - bits), fx = (px & 0xFFFF) >> (16 - bits);
        const int64_t one = int64_t{1} << bits;
        auto column = [&](int64_t x) {
          const int64_t sum = at(x, y0) * (one - fy) + at(x, y0 + 1) * fy;
          return bits == 15 ? (sum + (1 << 14)) >> 15 : (sum + 128) >> 8;  // 16-bit keeps 8 extra bits
        };
        const int64_t sum = column(x0) * (one - fx) + column(x0 + 1) * fx;
        // After the vertical pass the 16-bit kernel holds 8 extra bits, and its 16-bit horizontal
        // weights add 16 more, hence the shift by 24 with 1 << 23 for rounding. For example,
        // samples 10 and 20 at fy = 0x8000 give (983040 + 128) >> 8 = 3840, which is 15 * 256.
        const int64_t expected = bits == 15 ? (sum + (1 << 14)) >> 15 : (sum + (1 << 23)) >> 24;
        ASSERT_EQ(out[r * f.nDestWidth + c], expected) << bits << " bits at " << r << "," << c;
      }
  }
}

}  // namespace
