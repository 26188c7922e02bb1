#pragma once
// Creating the encoder of an output type, and loading a type's preset.
#include <cstdint>

#include "core/job.h"

class TOrvoVidEncObject;

// The encoder for output type code `type`, owned by the caller; null when the
// type has no encoder in this build.
TOrvoVidEncObject* CreateEncoder(int32_t type);

// Runs the preset of `type` over the whole settings region (ASF: the Windows
// Media preset with code 7). False, settings untouched, for an unknown type.
bool FillPresetForType(int32_t type, _VID_ENC_SETTINGS* settings);

// The main window's type change: every setting from the new type's preset,
// except the output file name, which is kept.
bool ChangeOutputType(_VID_ENC_SETTINGS* settings, int32_t type);
