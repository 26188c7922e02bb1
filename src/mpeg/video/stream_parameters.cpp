/*
 * Derives the video parameters that follow from the output type, the height and the frame-rate
 * code, and maps a frame rate to its code.
 */
#include "mpeg/video/stream_parameters.h"

#include <cmath>

namespace tovik {

int FrameRateCode(double frameRate) {
  static const double kRates[] = {23.97, 24.0, 25.0, 29.97, 30.0};
  for (int i = 0; i < 5; ++i)
    if (std::fabs(frameRate - kRates[i]) < 0.01) return i + 1;
  return 0;
}

void FillFixedStreamParameters(VideoStreamParameters& params) {
  const int type = params.outputType;
  params.vcd = type == kOutputTypeVCD;
  params.mpeg2 = type >= kOutputTypeMPEG2;
  params.svcd = type == kOutputTypeSVCD;
  params.aspectRatio = params.mpeg2 ? 2 : (params.height == 240 ? 12 : 8);
  params.constrainedParameters = params.vcd ? 1 : 0;
  params.progressiveSequence = params.mpeg2 ? 0 : 1;
  params.progressiveFrame = params.mpeg2 ? 0 : 1;
  params.intraDcPrecision = params.mpeg2 ? 1 : 0;
  params.repeatFirstField = 0;
  // Code 3 (25 frames/s) picks the PAL colour values; every other code gets the second set.
  const bool pal = params.frameRateCode == 3;
  params.videoFormat = pal ? 1 : 2;
  params.colourPrimaries = pal ? 5 : 4;
  params.transferCharacteristics = pal ? 5 : 4;
  params.matrixCoefficients = 5;
}

}  // namespace tovik
