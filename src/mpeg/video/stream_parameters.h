#pragma once
// The stream parameters the video encoder reads. The engine entry fills them
// from the job's settings and the output type before video start; the values
// that depend on the type alone come from FillFixedStreamParameters.
#include "base/output_type_codes.h"

namespace tovik {

// The processor variants; video start picks the kernels of the accepted one.
enum CpuVariant { kVariantPacked = 0, kVariant3DNow = 1, kVariantRefused = 2, kVariantPortable = 3 };

struct VideoStreamParameters {
  // From the job.
  int outputType = kOutputTypeVCD;
  int width = 352;  // frame size, multiples of 16
  int height = 288;
  double bitRate = 1150000;     // bit/s
  double maxBitRate = 2600000;  // bit/s, written into MPEG-2 headers
  int vbvBufferSize = 20;       // units of 16 x 1024 bits
  double frameRate = 25.0;
  int frameRateCode = 3;  // 1..5: 23.976, 24, 25, 29.97, 30
  int pulldown = 0;       // 3:2 pulldown, only at 23.976 frames/s
  int searchRangeStep = 0;
  int cpuVariant = kVariantPacked;
  int dctMethod = 0;          // 0/1 fixed point, 2 double precision
  int nonIntraMatrixSet = 0;  // 0 our own matrix (transmitted), 1 flat 16
  int frameLimit = 0x7FFFFFFF;
  // MPEG-2 only: each picture is two fields shot at different instants.
  int interlaced = 0;

  // From the type code (FillFixedStreamParameters).
  bool vcd = true;    // rate control on
  bool mpeg2 = false; // ISO/IEC 13818-2 syntax and extensions
  bool svcd = false;  // scan-information user data, vbv_delay written
  int aspectRatio = 8;
  int constrainedParameters = 1;
  int progressiveSequence = 1;
  int progressiveFrame = 1;
  int intraDcPrecision = 0;  // 0: 8 bits, 1: 9 bits
  int topFieldFirst = 0;  // the job's, kept by FillFixedStreamParameters
  int repeatFirstField = 0;
  // Sequence display extension, from the frame rate.
  int videoFormat = 1;
  int colourPrimaries = 5;
  int transferCharacteristics = 5;
  int matrixCoefficients = 5;
};

// Sets the fields that depend only on the output type (and, for the aspect,
// the height) and on the frame-rate code; the job fields must be set first.
void FillFixedStreamParameters(VideoStreamParameters& params);

// The frame-rate code 1..5 for a rate, 0 when none matches within 0.01.
int FrameRateCode(double frameRate);

}  // namespace tovik
