#include <cstring>

#include "core/output_types.h"
#include "core/presets.h"

bool FillPresetForType(int32_t type, _VID_ENC_SETTINGS* settings) {
  if (IsMPEGOutputType(type)) {
    FillMPEGDefaults(settings, type);
    return true;
  }
  switch (type) {
    case kOutputTypeAVI:
      FillAVIDefaults(settings);
      return true;
    case kOutputTypeWMV:
    case kOutputTypeASF:
      FillWindowsMediaDefaults(settings);
      settings->nOutputType = type;
      return true;
    default:
      return false;
  }
}

bool ChangeOutputType(_VID_ENC_SETTINGS* settings, int32_t type) {
  char name[sizeof settings->szOutputFile];
  std::memcpy(name, settings->szOutputFile, sizeof name);
  if (!FillPresetForType(type, settings)) return false;
  std::memcpy(settings->szOutputFile, name, sizeof name);
  return true;
}
