#pragma once
// The statistics file of a two-pass MPEG conversion: what the first pass
// learnt of every picture, beside the output ("<output>.pass"), with what
// identifies the conversion it belongs to. The second pass refuses a file
// that is missing, damaged or from another conversion before it writes.
#include <cstdint>
#include <string>
#include <vector>

#include "mpeg/video/two_pass_plan.h"

namespace tovik {

// What a statistics file must agree on with the conversion reading it.
struct PassIdentity {
  int32_t nOutputType = 0;
  int32_t nWidth = 0, nHeight = 0;
  int32_t nFrameRateIndex = 0;
  int64_t nFrames = 0;        // output frames the conversion takes
  uint64_t nFirstFrameKey = 0;  // of the first picture the engine receives
};

std::string PassStatisticsPath(const std::string& outputPath);

// A key of a picture's luma samples.
uint64_t PictureKey(const uint8_t* luma, size_t bytes);

// False after a message when the file cannot be written.
bool WritePassStatistics(const std::string& path, const PassIdentity& identity,
                         const std::vector<PictureCost>& costs);

// Reads the file and checks it against `expected`, except the first frame's
// key, which only the pictures can tell (it is returned in `found`). False
// after a message saying what is wrong.
bool ReadPassStatistics(const std::string& path, const PassIdentity& expected, PassIdentity& found,
                        std::vector<PictureCost>& costs);

}  // namespace tovik
