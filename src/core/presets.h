#pragma once
// The presets of every output type. Each writes every settings field through
// FillPresetSettings, so the field list exists once.
#include <cstdint>

#include "core/job.h"

void FillAVIDefaults(_VID_ENC_SETTINGS* settings);
// Stores type 6 (WMV); callers set 7 afterwards for ASF.
void FillWindowsMediaDefaults(_VID_ENC_SETTINGS* settings);
// Writes every settings field with the defaults of MPEG type 0..4.
void FillMPEGDefaults(_VID_ENC_SETTINGS* settings, int32_t typeCode);

// Runs the preset of `type` over the whole settings region (ASF: the Windows
// Media preset with code 7). False, settings untouched, for an unknown type.
bool FillPresetForType(int32_t type, _VID_ENC_SETTINGS* settings);

// The main window's type change: every setting from the new type's preset,
// except the output file name, which is kept.
bool ChangeOutputType(_VID_ENC_SETTINGS* settings, int32_t type);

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

// nAspectCode values.
constexpr int32_t kAspectCode4x3 = 2;
constexpr int32_t kAspectCode16x9 = 3;

// Width over height of the output as it is shown: 16:9 or 4:3 for the MPEG
// types (MPEG-1 and VCD always 4:3), 4:3 for DV in AVI, the frame's own
// proportions otherwise.
double OutputDisplayAspect(const _VID_ENC_SETTINGS& settings);

// An AVI job whose pictures go through the DV compressor (fixed sizes, rates
// and display shape).
bool IsDvJob(const _VID_ENC_SETTINGS& settings);

}  // namespace tovik
