#include "core/presets.h"

#include <cstring>

#include "core/output_types.h"

namespace {

void FillAVIFamily(_VID_ENC_SETTINGS* s, int type) {
  s->szOutputFile[0] = '\0';  // the name is the caller's: only cleared
  s->nOutputType = type;
  s->nVideoBitrate = 1800;
  s->nMaxVideoBitrate = 2600;
  s->nAudioBitrateIndex = 11;
  s->nSearchRangeStep = 0;
  s->nCpuVariant = 0;
  s->nWidth = 352;
  s->nHeight = 288;
  s->nFitMode = 0;
  s->nScaleFilter = 2;
  s->bNoOverwritePrompt = 0;
  s->nDctMethod = 0;
  s->nVbvBufferSize = 23;
  s->dMuxMarginPercent = 0.0;
  s->bVideoEnabled = 1;
  s->nAviAudioMode = 2;
  s->bPulldown32 = 0;
  s->nCodecInputFormat = 0;
  std::memset(s->szVideoCodecName, 0, sizeof s->szVideoCodecName);
  s->fccCodecType = 0;
  s->fccCodecHandler = 0;
  s->nFrameRateIndex = 3;
  s->hCodecState1 = nullptr;
  s->hCodecState2 = nullptr;
  s->nVolumeSizeMB = 730;
  s->nVolumeMode = 5;
  s->dCropLeft = 0.0;
  s->dCropTop = 0.0;
  s->dCropBottom = 1.0;
  s->dCropRight = 1.0;
  s->nNonIntraMatrixSet = 0;
  s->bSecondPass = 0;
  s->nWmvProfileIndex = -1;
}

}  // namespace

void FillAVIDefaults(_VID_ENC_SETTINGS* settings) { FillAVIFamily(settings, kOutputTypeAVI); }

void FillWindowsMediaDefaults(_VID_ENC_SETTINGS* settings) { FillAVIFamily(settings, kOutputTypeWMV); }
