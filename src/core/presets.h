#pragma once
// The AVI and Windows Media presets; each writes every settings field.
// The MPEG presets live with their encoder classes (mpeg/front) and write
// their fields through FillPresetSettings too.
#include <cstdint>

#include "core/job.h"

void FillAVIDefaults(_VID_ENC_SETTINGS* settings);
// Stores type 6 (WMV); callers set 7 afterwards for ASF.
void FillWindowsMediaDefaults(_VID_ENC_SETTINGS* settings);

namespace tovik {

// The fields in which the presets differ; every other field has one default.
struct PresetValues {
  int32_t outputType;
  int32_t videoBitrate;
  int32_t maxVideoBitrate;
  int32_t width;
  int32_t height;
  int32_t vbvBufferSize;
  double muxMarginPercent;
  int32_t volumeMode;
  int32_t codecInputFormat;
};

// Writes every settings field: the given values and the shared defaults.
void FillPresetSettings(_VID_ENC_SETTINGS* settings, const PresetValues& values);

}  // namespace tovik
