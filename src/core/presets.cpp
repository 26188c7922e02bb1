#include "core/presets.h"

#include <cstring>

#include "base/field_order.h"
#include "core/output_types.h"

void tovik::FillPresetSettings(_VID_ENC_SETTINGS* s, const PresetValues& v) {
  s->szOutputFile[0] = '\0';  // the name is the caller's: only cleared
  s->nOutputType = v.outputType;
  s->nVideoBitrate = v.videoBitrate;
  s->nMaxVideoBitrate = v.maxVideoBitrate;
  s->nAudioBitrateIndex = 11;
  s->nSearchRangeStep = 0;
  s->nCpuVariant = 0;
  s->nWidth = v.width;
  s->nHeight = v.height;
  s->nFitMode = 5;  // the picture keeps its shape
  s->nScaleFilter = 2;
  s->bNoOverwritePrompt = 0;
  s->nDctMethod = 0;
  s->nVbvBufferSize = v.vbvBufferSize;
  s->dMuxMarginPercent = v.muxMarginPercent;
  s->bVideoEnabled = 1;
  s->nAviAudioMode = 2;
  s->bPulldown32 = 0;
  s->nCodecInputFormat = v.codecInputFormat;
  std::memset(s->szVideoCodecName, 0, sizeof s->szVideoCodecName);
  s->fccCodecType = 0;
  s->fccCodecHandler = 0;
  s->nFrameRateIndex = 3;
  s->hCodecState1 = nullptr;
  s->hCodecState2 = nullptr;
  s->nVolumeSizeMB = 730;
  s->nVolumeMode = v.volumeMode;
  s->dCropLeft = 0.0;
  s->dCropTop = 0.0;
  s->dCropBottom = 1.0;
  s->dCropRight = 1.0;
  s->nNonIntraMatrixSet = 0;
  s->bSecondPass = 0;
  s->nWmvProfileIndex = -1;
  s->nAspectCode = tovik::kAspectCode4x3;
  s->bDiscImage = 0;
  std::memset(s->szDiscLabel, 0, sizeof s->szDiscLabel);
  s->nFieldOrder = tovik::kFieldOrderAuto;
  s->nDeinterlace = 0;
}

bool tovik::IsDvJob(const _VID_ENC_SETTINGS& s) {
  constexpr uint32_t kDvHandler = 'd' | 'v' << 8 | 's' << 16 | uint32_t('d') << 24;
  return s.nOutputType == kOutputTypeAVI && s.bVideoEnabled && s.fccCodecHandler == kDvHandler;
}

double tovik::OutputDisplayAspect(const _VID_ENC_SETTINGS& s) {
  // DV's 720x576 and 720x480 are shown 4:3, as its own stream states.
  if (IsDvJob(s)) return 4.0 / 3.0;
  if (!IsMPEGOutputType(s.nOutputType)) return s.nHeight > 0 ? static_cast<double>(s.nWidth) / s.nHeight : 1.0;
  return IsMPEG2OutputType(s.nOutputType) && s.nAspectCode == kAspectCode16x9 ? 16.0 / 9.0 : 4.0 / 3.0;
}

namespace {

void FillAVIFamily(_VID_ENC_SETTINGS* s, int32_t type) {
  tovik::FillPresetSettings(s, {.outputType = type,
                                .videoBitrate = 1800,
                                .maxVideoBitrate = 2600,
                                .width = 352,
                                .height = 288,
                                .vbvBufferSize = 23,
                                .muxMarginPercent = 0.0,
                                .volumeMode = 5,
                                .codecInputFormat = 0});
}

}  // namespace

void FillAVIDefaults(_VID_ENC_SETTINGS* settings) { FillAVIFamily(settings, kOutputTypeAVI); }

void FillWindowsMediaDefaults(_VID_ENC_SETTINGS* settings) { FillAVIFamily(settings, kOutputTypeWMV); }

namespace {

// Indexed by type code 0..4: MPEG1, VCD, MPEG2, SVCD, DVD.
constexpr tovik::PresetValues kMPEGPresets[] = {
    {kOutputTypeMPEG1, 1800, 2600, 352, 288, 23, 0.0, 5, 1},  {kOutputTypeVCD, 1150, 2600, 352, 288, 20, 1.4, 5, 1},
    {kOutputTypeMPEG2, 6000, 7000, 720, 576, 112, 0.0, 5, 1}, {kOutputTypeSVCD, 2300, 2376, 480, 576, 112, 5.6, 5, 1},
    {kOutputTypeDVD, 9800, 9800, 720, 576, 112, 114.15, 0, 1},
};

}  // namespace

void FillMPEGDefaults(_VID_ENC_SETTINGS* s, int32_t typeCode) {
  tovik::PresetValues values = kMPEGPresets[IsMPEGOutputType(typeCode) ? typeCode : kOutputTypeVCD];
  values.outputType = typeCode;
  tovik::FillPresetSettings(s, values);
}
