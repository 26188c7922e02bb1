#pragma once
// The five MPEG output types: each class only supplies its type code and its
// default settings, and a fresh object always holds those defaults.
#include <cstdint>

#include "base/output_type_codes.h"
#include "core/job.h"
#include "core/presets.h"
#include "mpeg/front/mpeg_encoder.h"

template <int32_t kTypeCode>
class TOrvoMPEGPresetObject : public TOrvoMPEGEncObject {
 public:
  TOrvoMPEGPresetObject() : TOrvoMPEGEncObject(kTypeCode) { TOrvoMPEGPresetObject::SetSettings(nullptr); }

  // Given settings get this type's code (in the caller's record) before the
  // copy; none means this type's defaults.
  bool SetSettings(_VID_ENC_SETTINGS* s) override {
    if (!s) {
      _VID_ENC_SETTINGS defaults{};
      FillDefaults(&defaults);
      return TOrvoMPEGEncObject::SetSettings(&defaults);
    }
    s->nOutputType = kTypeCode;
    return TOrvoMPEGEncObject::SetSettings(s);
  }

  static void FillDefaults(_VID_ENC_SETTINGS* settings) { FillMPEGDefaults(settings, kTypeCode); }
};

class TOrvoMPEG1EncObject : public TOrvoMPEGPresetObject<kOutputTypeMPEG1> {};
class TOrvoVCDEncObject : public TOrvoMPEGPresetObject<kOutputTypeVCD> {};
class TOrvoMPEG2EncObject : public TOrvoMPEGPresetObject<kOutputTypeMPEG2> {};
class TOrvoSVCDEncObject : public TOrvoMPEGPresetObject<kOutputTypeSVCD> {};
class TOrvoDVDEncObject : public TOrvoMPEGPresetObject<kOutputTypeDVD> {};
