#pragma once
// Checking a job's settings before any work starts: values the output type
// cannot carry are refused, values that make a valid file but not the disc
// the type stands for are warned about. One table of rules, shared by every
// front end.
#include <string>
#include <vector>

#include "core/job.h"

namespace tovik {

struct SettingsFinding {
  bool bRefused = false;  // true: the type cannot carry it; false: a warning
  std::string text;       // what the type allows, and what was asked
};

// Every rule the settings break, refusals and warnings in table order.
std::vector<SettingsFinding> CheckSettings(const _VID_ENC_SETTINGS& settings);

// Shows the refusals as errors, or, when nothing is refused, the warnings;
// false when the settings are refused.
bool ReportSettingsFindings(const std::vector<SettingsFinding>& findings);

// With 3:2 pulldown the pictures are coded at 23.976 frames/s and shown at
// 29.97: a 29.97 (NTSC) rate becomes 23.976. Other rates stay, for the check
// to refuse.
void SettlePulldownRate(_VID_ENC_SETTINGS& settings);

}  // namespace tovik
