#include "factory/factory.h"

#include "base/output_type_codes.h"
#include "core/encoder.h"
#include "mpeg/front/mpeg_presets.h"
#include "writers/avi/avi_encoder.h"
#include "writers/wmv/wmv_encoder.h"

TOrvoVidEncObject* CreateEncoder(int32_t type) {
  switch (type) {
    case kOutputTypeMPEG1:
      return new TOrvoMPEG1EncObject;
    case kOutputTypeVCD:
      return new TOrvoVCDEncObject;
    case kOutputTypeMPEG2:
      return new TOrvoMPEG2EncObject;
    case kOutputTypeSVCD:
      return new TOrvoSVCDEncObject;
    case kOutputTypeDVD:
      return new TOrvoDVDEncObject;
    case kOutputTypeAVI:
      return new TOrvoAVIEncObject;
    case kOutputTypeWMV:
    case kOutputTypeASF:
      return new TOrvoWMVEncObject;
    default:
      return nullptr;
  }
}
