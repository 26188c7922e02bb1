#pragma once
// Where the converted source picture goes in the output frame (nFitMode, crop
// box) and which resampling filter carries it there (nScaleFilter).
#include <cstdint>

namespace tovik {

// One plane's mapping: output row r in [nFirstRow, nEndRow) samples source row
// nSourceTop + ((r - nRowOrigin) * nYStep >> 16); output column c samples source
// column nSourceLeft + ((nX0 + c * nXStep) >> 16). Positions are 16.16 fixed
// point; rows outside the active range keep the fill value.
struct PlaneFit {
  int32_t nPlaneWidth = 0;  // the whole source plane (its stride)
  int32_t nPlaneHeight = 0;
  int32_t nSourceLeft = 0;  // top-left sample of the used part
  int32_t nSourceTop = 0;
  int32_t nSourceWidth = 0;  // size of the used part
  int32_t nSourceHeight = 0;
  int32_t nDestWidth = 0;
  int32_t nDestHeight = 0;
  int32_t nFirstRow = 0;
  int32_t nEndRow = 0;
  int32_t nRowOrigin = 0;  // the output row at vertical position 0
  int32_t nX0 = 0;
  int32_t nXStep = 0;
  int32_t nYStep = 0;
};

enum class ScaleKernel {
  Nearest,
  Bilinear16,    // 16-bit fractional weights
  Bilinear15,    // 15-bit fractional weights
  CubicBSpline,  // separable 4 x 4, bilinear on the first and last two rows
};

struct ScaleFilterChoice {
  ScaleKernel kernel = ScaleKernel::Bilinear15;
  bool bTwoStage = false;
  int32_t nIntermediateWidthMultiple = 1;  // two-stage only
};

// 0 nearest; 1 bilinear (16-bit); 2, 3, 4 bilinear (15-bit); 5, 6 cubic;
// 7..12 the same kernels (7 as 1, 8 as 2, ...) in two stages. Other values
// get the default filter 2.
ScaleFilterChoice ChooseScaleFilter(int32_t nScaleFilter);

// 1.32 and 1.16 are single-precision constants promoted to double.
double FitFactor(int32_t nFitMode);

// Crop fractions of the source frame (nFitMode 4).
struct CropFractions {
  double dLeft = 0.0;
  double dTop = 0.0;
  double dRight = 1.0;
  double dBottom = 1.0;
};

struct FrameFit {
  bool bNeedsFitting = true;
  ScaleFilterChoice filter;
  PlaneFit luma, chroma;    // the only stage, or the first of two
  PlaneFit luma2, chroma2;  // second stage: intermediate plane to output
};

// Source frame w x h (already at the job's size in most cases) into the output
// frame W x H (mode 5 as mode 3: the source group has already placed the
// picture with its shape); chroma planes use half of every size. Needs w >= 8, h >= 4 and
// W, H >= 2.
FrameFit ComputeFrameFit(int32_t nFitMode, int32_t nScaleFilter, const CropFractions& crop, int32_t w, int32_t h,
                         int32_t W, int32_t H);

}  // namespace tovik
