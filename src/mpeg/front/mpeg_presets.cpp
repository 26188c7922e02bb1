#include "mpeg/front/mpeg_presets.h"

#include "core/presets.h"

namespace {

struct MPEGPreset {
  int32_t videoBitrate;
  int32_t maxVideoBitrate;
  int32_t width;
  int32_t height;
  int32_t vbvBufferSize;
  double muxMarginPercent;
  int32_t volumeMode;
};

// Indexed by type code 0..4: MPEG1, VCD, MPEG2, SVCD, DVD.
constexpr MPEGPreset kPresets[] = {
    {1800, 2600, 352, 288, 23, 0.0, 5},    {1150, 2600, 352, 288, 20, 1.4, 5},
    {6000, 7000, 720, 576, 23, 0.0, 5},    {2300, 2376, 720, 576, 112, 5.6, 5},
    {9800, 9800, 720, 576, 112, 114.15, 0},
};

}  // namespace

void FillMPEGDefaults(_VID_ENC_SETTINGS* s, int32_t typeCode) {
  const MPEGPreset& p = kPresets[IsMPEGOutputType(typeCode) ? typeCode : kOutputTypeVCD];
  tovik::FillPresetSettings(s, {.outputType = typeCode,
                                .videoBitrate = p.videoBitrate,
                                .maxVideoBitrate = p.maxVideoBitrate,
                                .width = p.width,
                                .height = p.height,
                                .vbvBufferSize = p.vbvBufferSize,
                                .muxMarginPercent = p.muxMarginPercent,
                                .volumeMode = p.volumeMode,
                                .codecInputFormat = 1});
}
