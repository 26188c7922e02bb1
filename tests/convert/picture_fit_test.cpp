#include "convert/picture_fit.h"

#include <gtest/gtest.h>

namespace {

using tovik::ChooseScaleFilter;
using tovik::ComputeFrameFit;
using tovik::CropFractions;
using tovik::FrameFit;
using tovik::PlaneFit;
using tovik::ScaleKernel;

struct GeometryCase {
  const char* name;
  int mode, w, h, W, H;
  int firstRow, endRow, x0, xStep, yStep;
};

TEST(PictureFit, LetterboxGeometryOfModesZeroToTwo) {
  // Values worked out independently with 1.32f and 1.16f in single precision.
  const GeometryCase cases[] = {
      // Rows 46-240 carry the picture, 0-45 and 241-287 are black.
      {"1.32 at 352x288", 0, 352, 288, 352, 288, 46, 241, 217978, 64111, 96041},
      {"1.16 at 352x288", 1, 352, 288, 352, 288, 23, 264, 2047744, 53714, 77748},
      {"1.0 at 352x288", 2, 352, 288, 352, 288, 0, 288, 3877509, 43318, 65308},
      {"1.32 at 720x576", 0, 720, 576, 720, 576, 92, 483, 378719, 64392, 96209},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameFit fit = ComputeFrameFit(c.mode, 2, {}, c.w, c.h, c.W, c.H);
    EXPECT_TRUE(fit.bNeedsFitting);
    EXPECT_EQ(fit.luma.nFirstRow, c.firstRow);
    EXPECT_EQ(fit.luma.nEndRow, c.endRow);
    EXPECT_EQ(fit.luma.nRowOrigin, c.firstRow);
    EXPECT_EQ(fit.luma.nX0, c.x0);
    EXPECT_EQ(fit.luma.nXStep, c.xStep);
    EXPECT_EQ(fit.luma.nYStep, c.yStep);
    // Every bilinear read stays inside the source: the last column position
    // plus one, and the last active row's position plus one.
    const int64_t lastColumn = (c.x0 + int64_t{c.W - 1} * c.xStep) >> 16;
    EXPECT_GE(c.x0 >> 16, 1);
    EXPECT_LE(lastColumn + 1, c.w - 1);
    const int64_t lastRow = (int64_t{c.endRow - 1 - c.firstRow} * c.yStep) >> 16;
    EXPECT_LE(lastRow + 1, c.h - 1);
    // Chroma: the same geometry on half of every size.
    EXPECT_EQ(fit.chroma.nDestWidth, c.W / 2);
    EXPECT_EQ(fit.chroma.nPlaneHeight, c.h / 2);
    EXPECT_EQ(fit.chroma.nFirstRow, c.firstRow / 2);
  }
}

TEST(PictureFit, StretchModesAndTheNeedForFitting) {
  // Mode 3 at the output size: the planes go to the engine as they are.
  EXPECT_FALSE(ComputeFrameFit(3, 2, {}, 352, 288, 352, 288).bNeedsFitting);
  // A full-frame crop box in mode 4 is the same.
  EXPECT_FALSE(ComputeFrameFit(4, 2, {}, 720, 576, 720, 576).bNeedsFitting);
  // Modes 0-2 always fit, even at the output size.
  EXPECT_TRUE(ComputeFrameFit(2, 2, {}, 352, 288, 352, 288).bNeedsFitting);

  const FrameFit stretch = ComputeFrameFit(3, 2, {}, 720, 576, 352, 288);
  EXPECT_TRUE(stretch.bNeedsFitting);
  EXPECT_EQ(stretch.luma.nFirstRow, 0);
  EXPECT_EQ(stretch.luma.nEndRow, 288);
  EXPECT_EQ(stretch.luma.nX0, 65537);
  EXPECT_EQ(stretch.luma.nXStep, 717 * 65536 / 352);
  EXPECT_EQ(stretch.luma.nYStep, 575 * 65536 / 288);
  EXPECT_EQ(stretch.chroma.nXStep, 357 * 65536 / 176);
}

TEST(PictureFit, CropBoxOfModeFour) {
  // Left and right on multiples of 4, top and bottom even.
  const FrameFit fit = ComputeFrameFit(4, 2, CropFractions{0.1, 0.1, 0.9, 0.9}, 720, 576, 720, 576);
  ASSERT_TRUE(fit.bNeedsFitting);
  EXPECT_EQ(fit.luma.nSourceLeft, 72);
  EXPECT_EQ(fit.luma.nSourceTop, 58);
  EXPECT_EQ(fit.luma.nSourceWidth, 648 - 72);
  EXPECT_EQ(fit.luma.nSourceHeight, 518 - 58);
  EXPECT_EQ(fit.luma.nXStep, (576 - 3) * 65536 / 720);
  EXPECT_EQ(fit.chroma.nSourceLeft, 36);
  EXPECT_EQ(fit.chroma.nSourceTop, 29);
  EXPECT_EQ(fit.luma.nFirstRow, 0);
  EXPECT_EQ(fit.luma.nEndRow, 576);

  // A window of exactly the output size inside a larger frame is still
  // resampled from that window, never handed over unfitted.
  const FrameFit window = ComputeFrameFit(4, 2, CropFractions{0.0, 0.0, 352.0 / 400, 288.0 / 320}, 400, 320, 352, 288);
  EXPECT_EQ(window.luma.nSourceWidth, 352);
  EXPECT_EQ(window.luma.nSourceHeight, 288);
  EXPECT_TRUE(window.bNeedsFitting);

  // A box reaching below the frame keeps only the rows that exist.
  const FrameFit below = ComputeFrameFit(4, 2, CropFractions{0.0, 0.0, 1.0, 1.5}, 720, 576, 720, 576);
  EXPECT_EQ(below.luma.nSourceHeight, 864);
  EXPECT_EQ(below.luma.nFirstRow, 0);
  EXPECT_EQ(below.luma.nEndRow, 385);
  for (const PlaneFit* plane : {&below.luma, &below.chroma}) {
    const int64_t lastRow = plane->nSourceTop + ((int64_t{plane->nEndRow - 1} * plane->nYStep) >> 16);
    EXPECT_LE(lastRow, plane->nPlaneHeight - 1);
    const int64_t nextRow = plane->nSourceTop + ((int64_t{plane->nEndRow} * plane->nYStep) >> 16);
    EXPECT_GT(nextRow, plane->nPlaneHeight - 1);
  }
  // And one reaching above it starts lower in the output.
  const FrameFit above = ComputeFrameFit(4, 2, CropFractions{0.0, -0.5, 1.0, 1.0}, 720, 576, 720, 576);
  EXPECT_EQ(above.luma.nSourceTop, -288);
  EXPECT_GT(above.luma.nFirstRow, 0);
  EXPECT_GE(above.luma.nSourceTop + ((int64_t{above.luma.nFirstRow} * above.luma.nYStep) >> 16), 0);

  // Empty, inverted or absurd boxes fall back to the whole frame.
  for (const CropFractions& bad : {CropFractions{0.5, 0.5, 0.5, 0.5}, CropFractions{0.9, 0.1, 0.1, 0.9},
                                   CropFractions{-1e300, 0.0, 1e300, 1.0}}) {
    const FrameFit whole = ComputeFrameFit(4, 2, bad, 720, 576, 352, 288);
    EXPECT_EQ(whole.luma.nSourceLeft, 0);
    EXPECT_GE(whole.luma.nSourceWidth, 4);
    EXPECT_LE(whole.luma.nSourceWidth, 720);
  }
}

TEST(PictureFit, ScaleFilterChoices) {
  struct FilterCase {
    int value;
    ScaleKernel kernel;
    bool twoStage;
    int widthMultiple;
  };
  const FilterCase cases[] = {
      {0, ScaleKernel::Nearest, false, 1},       {1, ScaleKernel::Bilinear16, false, 1},
      {2, ScaleKernel::Bilinear15, false, 1},    {3, ScaleKernel::Bilinear15, false, 1},
      // 4 and 10 name no filter of their own: bilinear, never an unfilled frame.
      {4, ScaleKernel::Bilinear15, false, 1},    {5, ScaleKernel::CubicBSpline, false, 1},
      {6, ScaleKernel::CubicBSpline, false, 1},  {7, ScaleKernel::Bilinear16, true, 1},
      {8, ScaleKernel::Bilinear15, true, 4},     {9, ScaleKernel::Bilinear15, true, 4},
      {10, ScaleKernel::Bilinear15, true, 8},    {11, ScaleKernel::CubicBSpline, true, 1},
      {12, ScaleKernel::CubicBSpline, true, 4},  {13, ScaleKernel::Bilinear15, false, 1},
      {-1, ScaleKernel::Bilinear15, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto choice = ChooseScaleFilter(c.value);
    EXPECT_EQ(choice.kernel, c.kernel);
    EXPECT_EQ(choice.bTwoStage, c.twoStage);
    if (c.twoStage) {
      EXPECT_EQ(choice.nIntermediateWidthMultiple, c.widthMultiple);
    }
  }
}

TEST(PictureFit, TwoStageIntermediatePlane) {
  // Width is the mean of source and output width, rounded down as the filter
  // asks; height the mean of the heights. The fitting applies to stage one.
  struct StageCase {
    int filter, w, h, W, H, stageWidth, stageHeight;
  };
  const StageCase cases[] = {
      {7, 362, 290, 720, 576, 541, 433},
      {8, 362, 290, 720, 576, 540, 433},
      {10, 362, 290, 720, 576, 536, 433},
      {11, 362, 290, 720, 576, 541, 433},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    const FrameFit fit = ComputeFrameFit(0, c.filter, {}, c.w, c.h, c.W, c.H);
    EXPECT_EQ(fit.luma.nDestWidth, c.stageWidth);
    EXPECT_EQ(fit.luma.nDestHeight, c.stageHeight);
    EXPECT_EQ(fit.luma.nFirstRow, static_cast<int>((static_cast<double>(1.32f) - 1) * 0.5 * c.stageHeight));
    EXPECT_EQ(fit.luma2.nPlaneWidth, c.stageWidth);
    EXPECT_EQ(fit.luma2.nDestWidth, c.W);
    EXPECT_EQ(fit.luma2.nFirstRow, 0);
    EXPECT_EQ(fit.luma2.nEndRow, c.H);
    EXPECT_EQ(fit.chroma2.nPlaneWidth, c.stageWidth / 2);
    EXPECT_EQ(fit.chroma2.nDestHeight, c.H / 2);
  }
}

}  // namespace
