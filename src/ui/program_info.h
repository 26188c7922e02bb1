#pragma once
// The program's name, its addresses and its help page.
#include <QUrl>

namespace tovik::ui {

constexpr const char* kProgramTitle = "Tovik MPEG/AVI to VCD/DVD/SVCD/MPEG/AVI Converter";
// Set when the program is built; empty hides the Help menu's item.
constexpr const char* kSupportAddress = TOVIK_SUPPORT_ADDRESS;
constexpr const char* kHomeAddress = TOVIK_HOME_ADDRESS;
constexpr const char* kAboutText =
    "Tovik Video Converter\n\nConverts AVI, MPEG, VOB, WMV, ASF and other video files into VCD, SVCD, DVD, "
    "MPEG-1, MPEG-2, AVI, WMV and ASF files.";

// The help page that ships with the program: next to it in the build, in
// share/tovik once installed.
QUrl HelpPageUrl();

}  // namespace tovik::ui
