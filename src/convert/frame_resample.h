#pragma once
// Fits the three 4:2:0 planes of a converted frame into the output frame along
// a FrameFit, through an intermediate plane for the two-stage filters.
#include <cstdint>
#include <vector>

#include "convert/picture_fit.h"
#include "convert/plane_resample.h"

namespace tovik {

struct PlaneSet {
  uint8_t* y = nullptr;
  uint8_t* cb = nullptr;
  uint8_t* cr = nullptr;
};

struct ConstPlaneSet {
  const uint8_t* y = nullptr;
  const uint8_t* cb = nullptr;
  const uint8_t* cr = nullptr;
};

class FrameResampler {
 public:
  // fit.bNeedsFitting must be set.
  explicit FrameResampler(const FrameFit& fit);

  // source: the source frame's planes (w x h luma, half-size chroma);
  // output: the output frame's planes.
  void Run(const ConstPlaneSet& source, const PlaneSet& output);

 private:
  bool twoStage_;
  PlaneResampler luma_, chroma_;
  PlaneResampler luma2_, chroma2_;
  std::vector<uint8_t> intermediate_;  // two-stage only: luma, then both chroma planes
  int64_t lumaSize_ = 0, chromaSize_ = 0;
};

}  // namespace tovik
