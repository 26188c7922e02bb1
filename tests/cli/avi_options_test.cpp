// The AVI options: each reaches its field, bad values are refused with the
// option's name, and applying them fills the AVI job and the MP3 settings.
#include <gtest/gtest.h>

#include "cli/job_setup.h"
#include "cli/options.h"
#include "platform/messages/scripted_backend.h"
#include "writers/avi/avi_engine.h"
#include "writers/avi/lame_settings.h"

using tovik::cli::ParseCommandLine;

namespace {

// The handler codes that fccCodecHandler is expected to carry for the default MPEG-4 compressor
// and for huffyuv.
constexpr uint32_t kXVID = 0x44495658, kHFYU = 0x55594648;

TEST(AviOptions, EachOptionReachesItsFieldAndTheJob) {
  // Collects the messages that parsing and setup emit, so the tests can read back warnings and
  // errors through Texts.
  ScriptedMessageBackend messages;
  const auto parsed = ParseCommandLine({"-t", "avi", "--codec", "huffyuv", "--quantiser=3", "--keyint", "50",
                                        "--two-pass", "--audio", "mp3", "--mp3-bitrate", "128", "--mp3-quality", "2",
                                        "--mp3-mode", "joint", "--lowpass", "off", "--highpass", "80", "in.avi", "-o",
                                        "out.avi"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const auto& avi = parsed.options.avi;
  EXPECT_EQ(*avi.codec, "huffyuv");
  EXPECT_EQ(*avi.quantiser, 3);
  EXPECT_EQ(*avi.keyInterval, 50);
  EXPECT_TRUE(avi.twoPass);

  _VID_ENC_SETTINGS s{};
  // BuildSettings turns the parsed options into the job: the codec's handler code and name, the
  // second pass and the LAME audio mode.
  ASSERT_TRUE(tovik::cli::BuildSettings(parsed.options, s));
  EXPECT_EQ(s.fccCodecHandler, kHFYU);
  EXPECT_EQ(s.bSecondPass, 1);
  EXPECT_EQ(s.nAviAudioMode, kAviAudioLame);
  EXPECT_STREQ(s.szVideoCodecName, "HuffYUV, lossless RGB");
  tovik::CompressorOptions options;
  // The compressor options are read back from the stored codec state; with --quantiser given, the
  // rate mode reads 1, and the key interval of 50 is kept.
  ASSERT_TRUE(AVIReadCompressorState(s.hCodecState1, kHFYU, options));
  EXPECT_EQ(options.nRateMode, 1);
  EXPECT_EQ(options.nKeyInterval, 50);
  // The MP3 options go to the shared LAME settings, not the job: joint stereo reads back as 1 and
  // '--lowpass off' as -1.
  const _LAME_SETTINGS lame = LameGetSettings();
  EXPECT_EQ(lame.nLameBitrate, 128);
  EXPECT_EQ(lame.nLameQuality, 2);
  EXPECT_EQ(lame.nLameStereo, 1);
  EXPECT_EQ(lame.nLameLowpass, -1);
  EXPECT_EQ(lame.nLameHighpass, 80);
  // These settings outlive the test, so they are reset to a value-initialized struct for the tests
  // that follow.
  LameSetSettings(_LAME_SETTINGS{});
}

TEST(AviOptions, WithoutACodecTheMpeg4CompressorIsUsedAndSaid) {
  ScriptedMessageBackend messages;
  const auto parsed = ParseCommandLine({"-t", "avi", "--video-bitrate", "900", "in.avi", "-o", "out.avi"});
  ASSERT_TRUE(parsed.ok);
  _VID_ENC_SETTINGS s{};
  ASSERT_TRUE(tovik::cli::BuildSettings(parsed.options, s));
  EXPECT_EQ(s.fccCodecHandler, kXVID);
  tovik::CompressorOptions options;
  // Here the state is read from hCodecState2, and it carries the 900 kbit/s that was given.
  ASSERT_TRUE(AVIReadCompressorState(s.hCodecState2, kXVID, options));
  EXPECT_EQ(options.nBitrateKbps, 900);
  // Exactly one warning is given, and it names xvid, the compressor chosen when no codec is named.
  ASSERT_EQ(messages.Texts(MessageKind::Warning).size(), 1u);
  EXPECT_NE(messages.Texts(MessageKind::Warning)[0].find("xvid"), std::string::npos);
}

// Settings the writer would not use are said.
TEST(AviOptions, SettingsTheWriterDoesNotUseAreSaid) {
  // Each case pairs a command line with the one warning it must produce; an empty warning means
  // that no warning may appear.
  const struct {
    std::vector<std::string> args;
    std::string warning;
  } cases[] = {
      {{"-t", "avi", "--codec", "xvid", "--quality", "3"},
       "--quality sets the motion search of the MPEG types: the AVI and Windows Media compressors do not use it."},
      {{"-t", "wmv", "--quality", "0"},
       "--quality sets the motion search of the MPEG types: the AVI and Windows Media compressors do not use it."},
      {{"-t", "avi", "--codec", "ffv1", "--video-bitrate", "900"}, "FFV1, lossless RGB is lossless: it does not use "
                                                                   "--video-bitrate."},
      {{"-t", "avi", "--codec", "xvid", "--two-pass", "--quantiser", "4"},
       "--two-pass aims the second pass at the video bit rate, which --quantiser replaces: both passes code at the "
       "quantiser."},
      {{"-t", "avi", "--codec", "xvid", "--two-pass", "--video-bitrate", "900"}, ""},
      {{"-t", "vcd", "--quality", "3"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    ScriptedMessageBackend messages;
    std::vector<std::string> line = c.args;
    // The output extension is chosen to match the type: .wmv for wmv, .mpg for vcd and .avi
    // otherwise.
    line.insert(line.end(), {"in.avi", "-o", c.args[1] == "wmv" ? "out.wmv" : c.args[1] == "vcd" ? "out.mpg" : "out.avi"});
    const auto parsed = ParseCommandLine(line);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    _VID_ENC_SETTINGS s{};
    EXPECT_TRUE(tovik::cli::BuildSettings(parsed.options, s));
    // The whole list of warnings is compared, so an extra warning fails the case just as a missing
    // one does.
    EXPECT_EQ(messages.Texts(MessageKind::Warning),
              c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
  }
}

TEST(AviOptions, BadValuesAreRefusedNamingTheOption) {
  // Each bad value is appended to an otherwise valid AVI command line, so the refusal can only
  // come from that option.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--codec", "divx7"},
           {"--audio", "flac"},
           {"--mp3-bitrate", "100"},
           {"--mp3-quality", "0"},
           {"--mp3-mode", "mono"},
           {"--lowpass", "-5"},
           {"--keyint", "0"},
           {"--two-pass=1"}}) {
    std::vector<std::string> line = {"-t", "avi", "in.avi", "-o", "out.avi"};
    line.insert(line.end(), args.begin(), args.end());
    const auto parsed = ParseCommandLine(line);
    EXPECT_FALSE(parsed.ok) << args[0];
    // The error must name the option; only the text before '=' is searched, so '--two-pass=1' must
    // name '--two-pass'.
    EXPECT_NE(parsed.error.find(args[0].substr(0, args[0].find('='))), std::string::npos) << parsed.error;
  }
}

TEST(AviOptions, AviOptionsNeedTheAviType) {
  ScriptedMessageBackend messages;
  // Parsing accepts --codec with -t vcd; BuildSettings refuses the mix later, with one error that
  // points to -t avi.
  const auto parsed = ParseCommandLine({"-t", "vcd", "--codec", "mjpeg", "in.avi", "-o", "out.mpg"});
  ASSERT_TRUE(parsed.ok);
  _VID_ENC_SETTINGS s{};
  EXPECT_FALSE(tovik::cli::BuildSettings(parsed.options, s));
  ASSERT_EQ(messages.Texts(MessageKind::Error).size(), 1u);
  EXPECT_NE(messages.Texts(MessageKind::Error)[0].find("-t avi"), std::string::npos);
}

}  // namespace
