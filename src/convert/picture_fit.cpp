#include "convert/picture_fit.h"

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// The smallest used part the horizontal geometry (w - 3) and the vertical one
// (h - 1) can work with.
constexpr int32_t kMinUsedWidth = 4;
constexpr int32_t kMinUsedHeight = 2;

int32_t Floor(double value) { return static_cast<int32_t>(std::floor(value)); }

bool LetterboxMode(int32_t nFitMode) { return nFitMode >= 0 && nFitMode <= 2; }

struct Window {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// The crop box in luma samples: left and right on multiples of 4, top and
// bottom even. Left and right stay inside the frame; top and bottom may reach
// beyond it, which shrinks the active rows instead.
// Fractions far outside the frame (or not numbers) would overflow the sample
// arithmetic; a box reaching one frame beyond either edge is the most allowed.
double SaneFraction(double fraction, double fallback) {
  return std::isnan(fraction) ? fallback : std::clamp(fraction, -1.0, 2.0);
}

Window CropWindow(const CropFractions& crop, int32_t w, int32_t h) {
  const int32_t left = std::clamp(Floor((w * SaneFraction(crop.dLeft, 0.0) + 1) / 4) * 4, 0, w);
  const int32_t right = std::clamp(Floor((w * SaneFraction(crop.dRight, 1.0) + 1) / 4) * 4, 0, w);
  const int32_t top = Floor(h * SaneFraction(crop.dTop, 0.0) + 1) & ~1;
  const int32_t bottom = Floor(h * SaneFraction(crop.dBottom, 1.0) + 1) & ~1;
  if (right - left < 2 * kMinUsedWidth || bottom - top < 2 * kMinUsedHeight) return {0, 0, w, h};
  return {left, top, right - left, bottom - top};
}

PlaneFit FitPlane(int32_t nFitMode, double f, int32_t planeWidth, int32_t planeHeight, const Window& used,
                  int32_t W, int32_t H) {
  PlaneFit fit;
  fit.nPlaneWidth = planeWidth;
  fit.nPlaneHeight = planeHeight;
  fit.nSourceLeft = used.left;
  fit.nSourceTop = used.top;
  fit.nSourceWidth = used.width;
  fit.nSourceHeight = used.height;
  fit.nDestWidth = W;
  fit.nDestHeight = H;
  const int32_t w = used.width, h = used.height;
  if (LetterboxMode(nFitMode)) {
    fit.nFirstRow = Floor((f - 1) * 0.5 * H);
    fit.nEndRow = Floor((3 - f) * 0.5 * H);
    fit.nRowOrigin = fit.nFirstRow;
    fit.nX0 = Floor((w - 3) * 65536.0 * (1.33333 - f) * 0.5) + 65537;
    fit.nXStep = Floor((f - 0.333333) * 65536 * (w - 3) / W);
    fit.nYStep = Floor((h - 1) / ((2 - f) * H) * 65536);
    return fit;
  }
  fit.nFirstRow = 0;
  fit.nEndRow = H;
  fit.nX0 = 65537;
  fit.nXStep = static_cast<int32_t>(int64_t{w - 3} * 65536 / W);
  fit.nYStep = static_cast<int32_t>(int64_t{h - 1} * 65536 / H);
  // A crop box beyond the top or bottom of the frame: only rows that exist in
  // the plane are used, the others keep the fill value.
  auto sourceRow = [&](int32_t r) { return used.top + static_cast<int32_t>(int64_t{r} * fit.nYStep >> 16); };
  while (fit.nFirstRow < fit.nEndRow && sourceRow(fit.nFirstRow) < 0) ++fit.nFirstRow;
  while (fit.nEndRow > fit.nFirstRow && sourceRow(fit.nEndRow - 1) > planeHeight - 1) --fit.nEndRow;
  return fit;
}

Window Halved(const Window& window) {
  return {window.left / 2, window.top / 2, window.width / 2, window.height / 2};
}

}  // namespace

ScaleFilterChoice ChooseScaleFilter(int32_t nScaleFilter) {
  ScaleFilterChoice choice;
  if (nScaleFilter < 0 || nScaleFilter > 12) return choice;
  choice.bTwoStage = nScaleFilter > 6;
  switch (choice.bTwoStage ? nScaleFilter - 6 : nScaleFilter) {
    case 0: choice.kernel = ScaleKernel::Nearest; break;
    case 1: choice.kernel = ScaleKernel::Bilinear16; break;
    case 5:
    case 6: choice.kernel = ScaleKernel::CubicBSpline; break;
    default: choice.kernel = ScaleKernel::Bilinear15; break;  // 2, 3 and 4
  }
  if (nScaleFilter == 8 || nScaleFilter == 9 || nScaleFilter == 12) choice.nIntermediateWidthMultiple = 4;
  if (nScaleFilter == 10) choice.nIntermediateWidthMultiple = 8;
  return choice;
}

double FitFactor(int32_t nFitMode) {
  switch (nFitMode) {
    case 0: return static_cast<double>(1.32f);
    case 1: return static_cast<double>(1.16f);
    default: return 1.0;
  }
}

FrameFit ComputeFrameFit(int32_t nFitMode, int32_t nScaleFilter, const CropFractions& crop, int32_t w, int32_t h,
                         int32_t W, int32_t H) {
  FrameFit frame;
  frame.filter = ChooseScaleFilter(nScaleFilter);
  const double f = FitFactor(nFitMode);
  const Window used = nFitMode == 4 ? CropWindow(crop, w, h) : Window{0, 0, w, h};
  // A picture already at the output size is used as it is; a crop window of
  // that size inside a larger frame still needs the resampler to reach it.
  frame.bNeedsFitting = LetterboxMode(nFitMode) || used.width != W || used.height != H || w != W || h != H;
  if (!frame.bNeedsFitting) return frame;

  int32_t stageWidth = W, stageHeight = H;
  if (frame.filter.bTwoStage) {
    const int32_t multiple = frame.filter.nIntermediateWidthMultiple;
    stageWidth = std::max((used.width + W) / 2 / multiple * multiple, kMinUsedWidth);
    stageHeight = (used.height + H) / 2;
  }
  frame.luma = FitPlane(nFitMode, f, w, h, used, stageWidth, stageHeight);
  frame.chroma = FitPlane(nFitMode, f, w / 2, h / 2, Halved(used), stageWidth / 2, stageHeight / 2);
  if (frame.filter.bTwoStage) {
    // The whole intermediate plane is stretched onto the output.
    const Window luma{0, 0, stageWidth, stageHeight};
    frame.luma2 = FitPlane(3, 1.0, stageWidth, stageHeight, luma, W, H);
    frame.chroma2 = FitPlane(3, 1.0, stageWidth / 2, stageHeight / 2, Halved(luma), W / 2, H / 2);
  }
  return frame;
}

}  // namespace tovik
