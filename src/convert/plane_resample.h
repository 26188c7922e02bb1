#pragma once
// Resamples one source plane into an output plane along a PlaneFit. The column
// and row positions are worked out once per conversion; Run is called per frame.
#include <cstdint>
#include <vector>

#include "convert/picture_fit.h"

namespace tovik {

// Up to four samples along one axis (indices clamped into the plane) and their
// weights in the kernel's fixed point.
struct ResampleTaps {
  ScaleKernel kernel = ScaleKernel::Nearest;
  int32_t index[4] = {0, 0, 0, 0};
  int32_t weight[4] = {0, 0, 0, 0};
};

class PlaneResampler {
 public:
  PlaneResampler() = default;
  // fill: the value of the rows outside the active range (16 luma, 128 chroma).
  PlaneResampler(const PlaneFit& fit, ScaleKernel kernel, uint8_t fill);

  // src: the whole source plane, fit.nPlaneWidth x fit.nPlaneHeight;
  // dst: fit.nDestWidth x fit.nDestHeight.
  void Run(const uint8_t* src, uint8_t* dst);

 private:
  void ResampleRow(const uint8_t* src, const ResampleTaps& row, uint8_t* out);

  PlaneFit fit_;
  uint8_t fill_ = 0;
  // Two-tap columns of the 15-bit bilinear kernel, packed for the row loop.
  struct PairColumn {
    uint16_t index0, index1;
    uint16_t weight0, weight1;
  };
  std::vector<PairColumn> pairColumns_;
  std::vector<ResampleTaps> columns_;          // the conversion's kernel
  std::vector<ResampleTaps> bilinearColumns_;  // cubic only: its edge rows
  std::vector<ResampleTaps> rows_;             // active rows only
  int32_t firstColumn_ = 0;                    // source columns any output reads
  int32_t lastColumn_ = 0;
  std::vector<int32_t> vertical_;       // one row after the vertical pass
  std::vector<uint8_t> verticalBytes_;  // the same for the 15-bit bilinear kernel
};

}  // namespace tovik
