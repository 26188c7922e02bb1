/*
 * Tests the check of settings against the rules of each output type. A finding either refuses the
 * settings or only warns about them. Each case starts from a type's preset, changes some fields
 * and settles the pulldown rate, as the Preset helper does. ReportSettingsFindings shows a refusal
 * on its own as one error; if nothing is refused, it shows every warning.
 */
#include "core/settings_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/job.h"
#include "core/presets.h"
#include "platform/messages/scripted_backend.h"

namespace {

// Uses EXPECT_TRUE because gtest's ASSERT macros only work in functions that return void. Each
// output file gets its type's extension, so the presets raise no warning about the name. The
// pulldown rate is settled last, so a change that turns on pulldown is checked at the rate that
// results.
_VID_ENC_SETTINGS Preset(int type, std::function<void(_VID_ENC_SETTINGS&)> change) {
  _VID_ENC_SETTINGS s{};
  EXPECT_TRUE(FillPresetForType(type, &s));
  SetOutputFile(s, type == 5 ? "out.avi" : type >= 6 ? (type == 6 ? "out.wmv" : "out.asf") : "out.mpg");
  change(s);
  tovik::SettlePulldownRate(s);
  return s;
}

}  // namespace

// Each case: the findings' kinds and the start of the first text; "" = nothing to say.
TEST(SettingsCheck, RefusalsAndWarningsByType) {
  // Leaves the preset unchanged.
  const auto none = [](_VID_ENC_SETTINGS&) {};
  const struct {
    const char* name;
    int type;
    std::function<void(_VID_ENC_SETTINGS&)> change;
    bool refused;
    const char* firstText;
  } cases[] = {
      {"every preset is a standard file", 0, none, false, ""},
      {"vcd preset", 1, none, false, ""},
      {"mpeg2 preset", 2, none, false, ""},
      {"svcd preset", 3, none, false, ""},
      {"dvd preset", 4, none, false, ""},
      {"avi preset", 5, none, false, ""},
      {"wmv preset", 6, none, false, ""},
      {"vcd ntsc", 1, [](auto& s) { s.nHeight = 240, s.nFrameRateIndex = 4; }, false, ""},
      {"dvd ntsc film with pulldown", 4,
       [](auto& s) { s.nHeight = 480, s.nFrameRateIndex = 4, s.bPulldown32 = 1; }, false, ""},
      {"size not in 16s", 0, [](auto& s) { s.nWidth = 350; }, true,
       "MPEG output needs a frame size in multiples of 16; 350 x 288 is not."},
      {"vcd at dvd size", 1, [](auto& s) { s.nWidth = 720, s.nHeight = 576; }, true,
       "VCD video allows at most 396 macroblocks"},
      {"vcd pal size at 29.97", 1, [](auto& s) { s.nFrameRateIndex = 4; }, true,
       "VCD video allows at most 396 macroblocks"},
      {"vcd 3000 kbit/s", 1, [](auto& s) { s.nVideoBitrate = 3000; }, true,
       "VCD video allows at most 1856 kbit/s; 3000 is more."},
      {"vcd 50000 kbit/s", 1, [](auto& s) { s.nVideoBitrate = 50000; }, true, "VCD video allows at most 1856"},
      {"mpeg2 beyond main level", 2, [](auto& s) { s.nWidth = 1280, s.nHeight = 720; }, true,
       "MPEG-2 video (Main Profile at Main Level) allows at most 720 x 576"},
      {"mpeg2 576 lines at 30", 2, [](auto& s) { s.nFrameRateIndex = 5; }, true, "MPEG-2 video (Main Profile"},
      {"mpeg2 20000 kbit/s", 2, [](auto& s) { s.nVideoBitrate = s.nMaxVideoBitrate = 20000; }, true,
       "MPEG-2 video (Main Profile at Main Level) allows at most 15000 kbit/s; 20000 is more."},
      {"average above maximum", 2, [](auto& s) { s.nVideoBitrate = 8000; }, true,
       "The video bit rate (8000 kbit/s) must not exceed the highest video bit rate (7000 kbit/s)."},
      {"mpeg2 buffer 200", 3, [](auto& s) { s.nVbvBufferSize = 200; }, true, "MPEG-2 video (Main Profile"},
      {"dvd film without pulldown", 4, [](auto& s) { s.nFrameRateIndex = 1, s.nHeight = 480; }, true,
       "DVD-Video allows 25 or 29.97 frames/s, or 23.976 with 3:2 pulldown; 23.976 frames/s is not."},
      {"dvd 24", 4, [](auto& s) { s.nFrameRateIndex = 2; }, true, "DVD-Video allows 25 or 29.97"},
      {"dvd 10000 kbit/s", 4, [](auto& s) { s.nVideoBitrate = s.nMaxVideoBitrate = 10000; }, true,
       "DVD-Video allows at most 9800 kbit/s of video; 10000 is more."},
      {"pulldown on mpeg-1", 0, [](auto& s) { s.bPulldown32 = 1, s.nFrameRateIndex = 1; }, true,
       "3:2 pulldown needs an MPEG-2 type"},
      {"pulldown at 25", 2, [](auto& s) { s.bPulldown32 = 1; }, true,
       "3:2 pulldown turns 23.976 frames/s into 29.97 (NTSC); it cannot be used at 25 frames/s."},
      {"stereo at 48 kbit/s", 0, [](auto& s) { s.nAudioBitrateIndex = 2; }, true,
       "Layer II stereo sound allows 64, 96"},
      {"vcd at another size", 1, [](auto& s) { s.nWidth = 320, s.nHeight = 240; }, false,
       "Not a standard Video CD: VCD is 352 x 288 at 25 or 352 x 240 at 29.97 or 23.976 frames/s, not 320 x 240 "
       "at 25 frames/s."},
      {"vcd at another bit rate", 1, [](auto& s) { s.nVideoBitrate = 1000; }, false,
       "Not a standard Video CD: VCD video is 1150 kbit/s, not 1000."},
      {"vcd at another sound rate", 1, [](auto& s) { s.nAudioBitrateIndex = 10; }, false,
       "Not a standard Video CD: VCD sound is 224 kbit/s, not 192."},
      {"svcd too fast for players", 3, [](auto& s) { s.nVideoBitrate = s.nMaxVideoBitrate = 2600; }, false,
       "Not a standard Super Video CD"},
      {"dvd at 640 x 480", 4, [](auto& s) { s.nWidth = 640, s.nHeight = 480, s.nFrameRateIndex = 4; }, false,
       "Not a standard DVD-Video"},
      {"dvd ntsc size at pal rate", 4, [](auto& s) { s.nHeight = 480; }, false, "Not a standard DVD-Video"},
      {"mpeg type named .avi", 2, [](auto& s) { SetOutputFile(s, "dir.v2/film.AVI"); }, false,
       "The output name 'dir.v2/film.AVI' does not end in .mpg, the extension of MPEG2 files."},
      {"upper case fits", 2, [](auto& s) { SetOutputFile(s, "film.MPG"); }, false, ""},
      {"avi named .mpg", 5, [](auto& s) { SetOutputFile(s, "film.mpg"); }, false, "The output name 'film.mpg'"},
  };
  // Only the first finding is compared, by its refused flag and the start of its text. A refusal
  // may have other findings after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto findings = tovik::CheckSettings(Preset(c.type, c.change));
    if (!*c.firstText) {
      // gtest builds the streamed message only when the check fails, so front() is reached only
      // when findings is not empty.
      EXPECT_TRUE(findings.empty()) << findings.front().text;
      continue;
    }
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.front().bRefused, c.refused);
    EXPECT_EQ(findings.front().text.rfind(c.firstText, 0), 0u) << findings.front().text;
  }
}

// With pulldown, rate index 4 (29.97) is settled to index 1 (23.976). Without pulldown it stays at
// 4.
TEST(SettingsCheck, PulldownTakesFilmFromAnNtscRate) {
  _VID_ENC_SETTINGS s = Preset(4, [](auto& s) { s.nHeight = 480, s.nFrameRateIndex = 4, s.bPulldown32 = 1; });
  EXPECT_EQ(s.nFrameRateIndex, 1);
  s = Preset(4, [](auto& s) { s.nFrameRateIndex = 4; });  // no pulldown: the rate stays
  EXPECT_EQ(s.nFrameRateIndex, 4);
}

// 720 x 576 is 45 x 36 = 1620 macroblocks, well over VCD's 396. The size is also not a standard
// VCD, but only the refusal is shown, as one error. The second job only warns, about its bit rate
// and its sound rate, so it passes with two warnings.
TEST(SettingsCheck, ARefusalIsShownAloneAndWarningsOtherwise) {
  ScriptedMessageBackend script;
  // Refused (too many macroblocks) and not a standard VCD either: one line.
  EXPECT_FALSE(tovik::ReportSettingsFindings(tovik::CheckSettings(Preset(1, [](auto& s) {
    s.nWidth = 720, s.nHeight = 576;
  }))));
  EXPECT_EQ(script.Texts(MessageKind::Error).size(), 1u);
  EXPECT_TRUE(script.Texts(MessageKind::Warning).empty());
  script.Clear();
  EXPECT_TRUE(tovik::ReportSettingsFindings(tovik::CheckSettings(Preset(1, [](auto& s) {
    s.nVideoBitrate = 1000, s.nAudioBitrateIndex = 10;
  }))));
  EXPECT_TRUE(script.Texts(MessageKind::Error).empty());
  EXPECT_EQ(script.Texts(MessageKind::Warning).size(), 2u);
}
