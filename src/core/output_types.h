#pragma once
// The fixed tables of a conversion: output types, frame rates, Layer II audio
// bit rates and volume sizes. Indexes are those stored in the job's settings.
#include <cstdint>
#include <string>

#include "base/output_type_codes.h"

struct _VID_ENC_SETTINGS;

struct TOutputTypeInfo {
  int nCode;
  const char* szListText;   // row text of the conversion list
  const char* szExtension;  // default file extension, with the dot
  const char* szFilter;     // file filter of the output file chooser
};

// The entry of a type code, or null for a code without an encoder.
const TOutputTypeInfo* FindOutputType(int code);

// Frame-rate index 1..5 -> frames per second; 0.0 for an invalid index.
double FrameRateOfIndex(int index);
// "%.2f" of the rate ("25.00"); empty for an invalid index.
std::string FrameRateText(int index);
constexpr int kFrameRateIndexCount = 5;

// Layer II bit-rate index 1..14 -> kbit/s; 0 for an invalid index.
int AudioBitrateOfIndex(int index);
// kbit/s -> index 1..14; 0 when the rate is not in the table.
int AudioBitrateIndexOf(int kbps);
constexpr int kAudioBitrateIndexCount = 14;

// Volume mode 0..5: its caption, and the split size in MB (0 = no split).
constexpr int kVolumeModeCustom = 5;
const char* VolumeModeText(int mode);
double VolumeLimitMB(const _VID_ENC_SETTINGS& settings);
// True when a volume of this many bytes must be closed and the next one opened.
bool VolumeIsFull(const _VID_ENC_SETTINGS& settings, uint64_t bytes);
