#include "core/settings_check.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "base/output_type_codes.h"
#include "core/output_types.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

constexpr int kFilmRateIndex = 1;
constexpr int kPalRateIndex = 3;
constexpr int kNtscRateIndex = 4;

// MPEG-1 constrained parameters (VCD sets the flag).
constexpr int kConstrainedMacroblocks = 396;
constexpr double kConstrainedMacroblockRate = 9900.0;
constexpr int kConstrainedBitrate = 1856;
// MPEG-2 Main Profile at Main Level (what the MPEG-2 types signal).
constexpr int kMainLevelWidth = 720;
constexpr int kMainLevelHeight = 576;
constexpr double kMainLevelSampleRate = 10368000.0;
constexpr int kMainLevelBitrate = 15000;
constexpr int kMainLevelVbv = 112;
constexpr int kDvdVideoBitrate = 9800;
constexpr int kVcdVideoBitrate = 1150;
constexpr int kVcdAudioBitrate = 224;
constexpr int kSvcdTotalBitrate = 2778;

constexpr unsigned TypeBit(int type) { return 1u << type; }
constexpr unsigned kMPEG1Family = TypeBit(kOutputTypeMPEG1) | TypeBit(kOutputTypeVCD);
constexpr unsigned kMPEG2Family = TypeBit(kOutputTypeMPEG2) | TypeBit(kOutputTypeSVCD) | TypeBit(kOutputTypeDVD);
constexpr unsigned kMPEGFamily = kMPEG1Family | kMPEG2Family;
constexpr unsigned kEveryType = (1u << kOutputTypeCount) - 1;

// "23.976", "25", "29.97": the rate as users write it.
const char* RateText(int index) {
  static const char* const kTexts[] = {"23.976", "24", "25", "29.97", "30"};
  return index >= 1 && index <= 5 ? kTexts[index - 1] : "?";
}

double Rate(const _VID_ENC_SETTINGS& s) { return FrameRateOfIndex(s.nFrameRateIndex); }

// The rate a player shows: pulled-down film plays at 29.97.
int ShownRateIndex(const _VID_ENC_SETTINGS& s) {
  return s.bPulldown32 && s.nFrameRateIndex == kFilmRateIndex ? kNtscRateIndex : s.nFrameRateIndex;
}

std::string SizeAndRate(const _VID_ENC_SETTINGS& s) {
  return FormatMessage("%d x %d at %s frames/s", s.nWidth, s.nHeight, RateText(s.nFrameRateIndex));
}

bool HasExtension(const std::string& name, std::initializer_list<const char*> extensions) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string extension = name.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return extension == e; });
}

// Each rule says what breaks it, or nothing when the settings keep it.
using RuleCheck = std::string (*)(const _VID_ENC_SETTINGS&);

struct Rule {
  unsigned types;
  bool refuses;
  RuleCheck check;
};

const Rule kRules[] = {
    // What the files cannot carry.
    {kMPEGFamily, true,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       if (s.nWidth > 0 && s.nHeight > 0 && s.nWidth % 16 == 0 && s.nHeight % 16 == 0) return {};
       return FormatMessage("MPEG output needs a frame size in multiples of 16; %d x %d is not.", s.nWidth,
                            s.nHeight);
     }},
    {TypeBit(kOutputTypeVCD), true,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       const int macroblocks = (s.nWidth / 16) * (s.nHeight / 16);
       if (macroblocks <= kConstrainedMacroblocks && macroblocks * Rate(s) <= kConstrainedMacroblockRate) return {};
       return "VCD video allows at most 396 macroblocks a picture and 9900 a second (352 x 288 at 25 or 352 x 240 "
              "at 29.97 frames/s); " + SizeAndRate(s) + " is more.";
     }},
    {TypeBit(kOutputTypeVCD), true,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       if (s.nVideoBitrate <= kConstrainedBitrate) return {};
       return FormatMessage("VCD video allows at most %d kbit/s; %d is more.", kConstrainedBitrate, s.nVideoBitrate);
     }},
    {kMPEG2Family, true,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       if (s.nWidth <= kMainLevelWidth && s.nHeight <= kMainLevelHeight &&
           double(s.nWidth) * s.nHeight * Rate(s) <= kMainLevelSampleRate)
         return {};
       return "MPEG-2 video (Main Profile at Main Level) allows at most 720 x 576 at 25 or 720 x 480 at 29.97 "
              "frames/s; " + SizeAndRate(s) + " is more.";
     }},
    {kMPEG2Family, true,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       const int highest = std::max(s.nVideoBitrate, s.nMaxVideoBitrate);
       if (highest <= kMainLevelBitrate) return {};
       return FormatMessage("MPEG-2 video (Main Profile at Main Level) allows at most %d kbit/s; %d is more.",
                            kMainLevelBitrate, highest);
     }},
    {kMPEG2Family, true,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       if (s.nVideoBitrate <= s.nMaxVideoBitrate) return {};
       return FormatMessage("The video bit rate (%d kbit/s) must not exceed the highest video bit rate (%d kbit/s).",
                            s.nVideoBitrate, s.nMaxVideoBitrate);
     }},
    {kMPEG2Family, true,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       if (s.nVbvBufferSize <= kMainLevelVbv) return {};
       return FormatMessage("MPEG-2 video (Main Profile at Main Level) allows a video buffer of at most %d "
                            "(units of 16 kbit); %d is more.",
                            kMainLevelVbv, s.nVbvBufferSize);
     }},
    {TypeBit(kOutputTypeDVD), true,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       const int shown = ShownRateIndex(s);
       if (shown == kPalRateIndex || shown == kNtscRateIndex) return {};
       return FormatMessage("DVD-Video allows 25 or 29.97 frames/s, or 23.976 with 3:2 pulldown; %s frames/s%s is not.",
                            RateText(s.nFrameRateIndex), s.bPulldown32 ? " with pulldown" : "");
     }},
    {TypeBit(kOutputTypeDVD), true,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       const int highest = std::max(s.nVideoBitrate, s.nMaxVideoBitrate);
       if (highest <= kDvdVideoBitrate) return {};
       return FormatMessage("DVD-Video allows at most %d kbit/s of video; %d is more.", kDvdVideoBitrate, highest);
     }},
    {kMPEG1Family, true,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       if (!s.bPulldown32) return {};
       return "3:2 pulldown needs an MPEG-2 type (MPEG2, SVCD or DVD); MPEG-1 has no field repeat.";
     }},
    {kMPEG2Family, true,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       if (!s.bPulldown32 || s.nFrameRateIndex == kFilmRateIndex) return {};
       return FormatMessage("3:2 pulldown turns 23.976 frames/s into 29.97 (NTSC); it cannot be used at %s frames/s.",
                            RateText(s.nFrameRateIndex));
     }},
    {kMPEGFamily, true,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       const int kbps = AudioBitrateOfIndex(s.nAudioBitrateIndex);
       if (kbps != 0 && kbps != 32 && kbps != 48 && kbps != 56 && kbps != 80) return {};
       return FormatMessage("Layer II stereo sound allows 64, 96, 112, 128, 160, 192, 224, 256, 320 or 384 kbit/s; "
                            "%d is not.",
                            kbps);
     }},

    // Valid files, but not the disc the type stands for.
    {TypeBit(kOutputTypeVCD), false,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       const bool pal = s.nWidth == 352 && s.nHeight == 288 && s.nFrameRateIndex == kPalRateIndex;
       const bool ntsc = s.nWidth == 352 && s.nHeight == 240 &&
                         (s.nFrameRateIndex == kNtscRateIndex || s.nFrameRateIndex == kFilmRateIndex);
       if (pal || ntsc) return {};
       return "Not a standard Video CD: VCD is 352 x 288 at 25 or 352 x 240 at 29.97 or 23.976 frames/s, not " +
              SizeAndRate(s) + ".";
     }},
    {TypeBit(kOutputTypeVCD), false,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       if (s.nVideoBitrate == kVcdVideoBitrate) return {};
       return FormatMessage("Not a standard Video CD: VCD video is %d kbit/s, not %d.", kVcdVideoBitrate,
                            s.nVideoBitrate);
     }},
    {TypeBit(kOutputTypeVCD), false,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       const int kbps = AudioBitrateOfIndex(s.nAudioBitrateIndex);
       if (kbps == kVcdAudioBitrate) return {};
       return FormatMessage("Not a standard Video CD: VCD sound is %d kbit/s, not %d.", kVcdAudioBitrate, kbps);
     }},
    {TypeBit(kOutputTypeSVCD), false,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       const int video = std::max(s.nVideoBitrate, s.nMaxVideoBitrate);
       const int audio = AudioBitrateOfIndex(s.nAudioBitrateIndex);
       if (video + audio <= kSvcdTotalBitrate) return {};
       return FormatMessage("Not a standard Super Video CD: video and sound together are at most %d kbit/s, not "
                            "%d + %d.",
                            kSvcdTotalBitrate, video, audio);
     }},
    {TypeBit(kOutputTypeDVD), false,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       const int shown = ShownRateIndex(s);
       const bool widthOk = s.nWidth == 720 || s.nWidth == 704 || s.nWidth == 352;
       const int fullHeight = shown == kPalRateIndex ? 576 : 480;
       const bool sizeOk = (widthOk && s.nHeight == fullHeight) || (s.nWidth == 352 && s.nHeight == fullHeight / 2);
       if (sizeOk || (shown != kPalRateIndex && shown != kNtscRateIndex)) return {};
       return "Not a standard DVD-Video: 720, 704 or 352 x 576 (or 352 x 288) at 25 frames/s, 720, 704 or 352 x 480 "
              "(or 352 x 240) at 29.97; not " + FormatMessage("%d x %d at %s.", s.nWidth, s.nHeight,
                                                                RateText(shown));
     }},
    {kEveryType, false,
     [](const _VID_ENC_SETTINGS& s) -> std::string {
       const std::string name = s.szOutputFile;
       const TOutputTypeInfo* info = FindOutputType(s.nOutputType);
       if (name.empty() || !info) return {};
       const bool fits = IsMPEGOutputType(s.nOutputType) ? HasExtension(name, {".mpg", ".mpeg", ".mpe", ".vob", ".m2p"})
                         : s.nOutputType == kOutputTypeAVI ? HasExtension(name, {".avi"})
                                                           : HasExtension(name, {".wmv", ".asf"});
       if (fits) return {};
       return FormatMessage("The output name '%s' does not end in %s, the extension of %s files.", name.c_str(),
                            info->szExtension, info->szListText);
     }},
};

}  // namespace

std::vector<SettingsFinding> CheckSettings(const _VID_ENC_SETTINGS& settings) {
  std::vector<SettingsFinding> findings;
  if (settings.nOutputType < 0 || settings.nOutputType >= kOutputTypeCount) return findings;
  for (const Rule& rule : kRules) {
    if (!(rule.types & TypeBit(settings.nOutputType))) continue;
    std::string text = rule.check(settings);
    if (!text.empty()) findings.push_back({rule.refuses, std::move(text)});
  }
  return findings;
}

bool ReportSettingsFindings(const std::vector<SettingsFinding>& findings) {
  const bool refused =
      std::any_of(findings.begin(), findings.end(), [](const SettingsFinding& f) { return f.bRefused; });
  // Settings that are refused need no warnings about the disc they would not make.
  for (const SettingsFinding& finding : findings) {
    if (finding.bRefused)
      ShowError(finding.text);
    else if (!refused)
      ShowWarning(finding.text);
  }
  return !refused;
}

void SettlePulldownRate(_VID_ENC_SETTINGS& settings) {
  if (settings.bPulldown32 && settings.nFrameRateIndex == kNtscRateIndex) settings.nFrameRateIndex = kFilmRateIndex;
}

}  // namespace tovik
