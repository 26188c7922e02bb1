#pragma once
// The output type codes stored in a job's settings. Every layer that must tell
// the types apart (the engines, the multiplexer, the front ends) reads them here.
#include <cstdint>

constexpr int32_t kOutputTypeMPEG1 = 0;
constexpr int32_t kOutputTypeVCD = 1;
constexpr int32_t kOutputTypeMPEG2 = 2;
constexpr int32_t kOutputTypeSVCD = 3;
constexpr int32_t kOutputTypeDVD = 4;
constexpr int32_t kOutputTypeAVI = 5;
constexpr int32_t kOutputTypeWMV = 6;
constexpr int32_t kOutputTypeASF = 7;
constexpr int32_t kOutputTypeCount = 8;

constexpr bool IsMPEGOutputType(int32_t code) { return code >= kOutputTypeMPEG1 && code <= kOutputTypeDVD; }
// MPEG-2 streams: interlaced pictures and a 16:9 display are theirs.
constexpr bool IsMPEG2OutputType(int32_t code) {
  return code == kOutputTypeMPEG2 || code == kOutputTypeSVCD || code == kOutputTypeDVD;
}
