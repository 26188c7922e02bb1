#pragma once
// The AVI and Windows Media presets; each writes every settings field.
// The MPEG presets live with their encoder classes (mpeg/front).
#include "core/job.h"

void FillAVIDefaults(_VID_ENC_SETTINGS* settings);
// Stores type 6 (WMV); callers set 7 afterwards for ASF.
void FillWindowsMediaDefaults(_VID_ENC_SETTINGS* settings);
