/*
 * Holds the fixed lookup tables behind the settings' indexes. Lookups answer anything out of range
 * with an empty result: null, 0, 0.0 or "". Frame rates and audio bit rates are numbered from 1,
 * leaving 0 free to mean none; output types and volume modes are numbered from 0.
 */
#include "core/output_types.h"

#include <cstdio>
#include <iterator>

#include "core/job.h"

namespace {

constexpr const char* kMPEGFilter = "MPEG Files(*.mpg;*.mpeg)|*.mpg;*.mpeg|All files|*.*";
constexpr const char* kAVIFilter = "AVI Files(*.avi)|*.avi|All files|*.*";
constexpr const char* kWMVFilter = "WMV Files(*.wmv;*.asf)|*.wmv;*.asf|All files|*.*";

constexpr TOutputTypeInfo kOutputTypes[kOutputTypeCount] = {
    {kOutputTypeMPEG1, "MPEG1", ".mpg", kMPEGFilter}, {kOutputTypeVCD, "VCD", ".mpg", kMPEGFilter},
    {kOutputTypeMPEG2, "MPEG2", ".mpg", kMPEGFilter}, {kOutputTypeSVCD, "SVCD", ".mpg", kMPEGFilter},
    {kOutputTypeDVD, "DVD", ".mpg", kMPEGFilter},     {kOutputTypeAVI, "AVI", ".avi", kAVIFilter},
    {kOutputTypeWMV, "WMV", ".wmv", kWMVFilter},      {kOutputTypeASF, "ASF", ".asf", kWMVFilter},
};

constexpr double kFrameRates[kFrameRateIndexCount] = {24000.0 / 1001.0, 24.0, 25.0, 30000.0 / 1001.0, 30.0};

constexpr int kAudioBitrates[kAudioBitrateIndexCount] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};

struct VolumeMode {
  const char* text;
  int megabytes;
};
constexpr VolumeMode kVolumeModes[] = {
    {"Infinite", 0},
    {"74Min VCD (730M)", 730},
    {"80Min VCD (790M)", 790},
    {"74Min ISO Data CD (650M)", 650},
    {"80Min ISO Data CD (700M)", 700},
    {"Custom size", 0},
};

}  // namespace

const TOutputTypeInfo* FindOutputType(int code) {
  if (code < 0 || code >= kOutputTypeCount) return nullptr;
  // The entry is taken by position, so the table must list the types in the order of their code
  // values.
  return &kOutputTypes[code];
}


double FrameRateOfIndex(int index) {
  if (index < 1 || index > kFrameRateIndexCount) return 0.0;
  return kFrameRates[index - 1];
}

std::string FrameRateText(int index) {
  const double rate = FrameRateOfIndex(index);
  if (rate == 0.0) return {};
  char text[16];
  // Two decimals: 23.976 shows as "23.98" and 29.97 as "29.97".
  std::snprintf(text, sizeof text, "%.2f", rate);
  return text;
}

int AudioBitrateOfIndex(int index) {
  if (index < 1 || index > kAudioBitrateIndexCount) return 0;
  return kAudioBitrates[index - 1];
}

int AudioBitrateIndexOf(int kbps) {
  for (int i = 0; i < kAudioBitrateIndexCount; ++i)
    if (kAudioBitrates[i] == kbps) return i + 1;
  return 0;
}

const char* VolumeModeText(int mode) {
  if (mode < 0 || mode >= static_cast<int>(std::size(kVolumeModes))) return "";
  return kVolumeModes[mode].text;
}

double VolumeLimitMB(const _VID_ENC_SETTINGS& settings) {
  const int mode = settings.nVolumeMode;
  // Custom is tested before the table, so its row's 0 megabytes is never used as a limit.
  if (mode == kVolumeModeCustom) {
    // A custom size of zero or less would split after every frame: treat it as no split.
    return settings.nVolumeSizeMB > 0 ? settings.nVolumeSizeMB : 0.0;
  }
  if (mode < 0 || mode >= static_cast<int>(std::size(kVolumeModes))) return 0.0;
  return kVolumeModes[mode].megabytes;
}

bool VolumeIsFull(const _VID_ENC_SETTINGS& settings, uint64_t bytes) {
  const double limit = VolumeLimitMB(settings);
  if (limit <= 0.0) return false;
  // A tenth of a megabyte is kept as margin: with 730 MB a volume is full above 729.9 MB, about
  // 765,355,622 bytes.
  return static_cast<double>(bytes) / (1024.0 * 1024.0) > limit - 0.1;
}
