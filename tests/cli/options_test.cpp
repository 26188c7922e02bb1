/*
 * Tests ParseCommandLine on its own: defaults, the field or index that each option's text maps to,
 * bundled short options, '--' ending option parsing, modes that need no output, extensions added
 * to bare output names, and the error text for refused lines. Parse expects success and returns
 * the options, so a failed parse shows its error and the test goes on with what came back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"

using tovik::cli::Answer;
using tovik::cli::Mode;
using tovik::cli::Options;
using tovik::cli::ParseCommandLine;
using tovik::cli::VideoStandard;

namespace {

Options Parse(const std::vector<std::string>& args) {
  const auto result = ParseCommandLine(args);
  // EXPECT rather than ASSERT, because a helper returning a value cannot use gtest's fatal
  // assertions.
  EXPECT_TRUE(result.ok) << result.error;
  return result.options;
}

}  // namespace

TEST(Options, DefaultsAndSourcesInOrder) {
  // Sources keep their command-line order around '-o', and after '--' even '-odd-name.avi' counts
  // as a source.
  const Options o = Parse({"a.avi", "-o", "out.mpg", "b.mpg", "--", "-odd-name.avi"});
  EXPECT_EQ(o.mode, Mode::Convert);
  EXPECT_EQ(o.outputType, 1);  // vcd
  EXPECT_EQ(o.sources, (std::vector<std::string>{"a.avi", "b.mpg", "-odd-name.avi"}));
  EXPECT_EQ(o.output, "out.mpg");
  EXPECT_EQ(o.answer, Answer::Ask);
  // The width stays unset when no --size is given.
  EXPECT_FALSE(o.width);
  EXPECT_TRUE(o.clips.empty());
}

TEST(Options, EveryOptionReachesItsField) {
  // One command line with every option, mixing spaced values, '=' values and bare flags; each
  // field is checked below.
  const Options o = Parse({"-t",          "dvd",         "--size",       "720x480",
                           "--rate",      "29.97",       "--ntsc",       "--video-bitrate=5000",
                           "--max-video-bitrate", "8000", "--audio-bitrate", "192",
                           "--quality",   "3",           "--fit",        "2",
                           "--crop",      "0.1,0.2,0.9,0.8", "--filter", "5",
                           "--volume",    "650",         "--clip",       "00:00:01-00:00:03",
                           "--clip",      "01:02:03-01:02:04", "--pulldown", "--flat-matrix",
                           "--dct",       "2",           "--cpu",        "1",
                           "--vbv",       "112",         "--mux-margin", "5.5",
                           "--aspect",    "16:9",        "--passes",     "2",
                           "-y",          "-q",          "-v",           "src.mpg",
                           "--output=x.mpg"});
  EXPECT_EQ(o.outputType, 4);
  EXPECT_EQ(*o.width, 720);
  EXPECT_EQ(*o.height, 480);
  // 29.97 becomes frame-rate index 4, matching the rate table in the next test.
  EXPECT_EQ(*o.frameRateIndex, 4);
  EXPECT_EQ(o.standard, VideoStandard::NTSC);
  EXPECT_EQ(*o.videoBitrate, 5000);
  EXPECT_EQ(*o.maxVideoBitrate, 8000);
  // An audio bit rate of 192 is stored as index 10.
  EXPECT_EQ(*o.audioBitrateIndex, 10);
  EXPECT_EQ(*o.quality, 3);
  EXPECT_EQ(*o.fitMode, 2);
  EXPECT_EQ(*o.crop, (std::array<double, 4>{0.1, 0.2, 0.9, 0.8}));
  EXPECT_EQ(*o.scaleFilter, 5);
  // --volume 650 becomes volume mode 3.
  EXPECT_EQ(*o.volumeMode, 3);
  ASSERT_EQ(o.clips.size(), 2u);
  EXPECT_EQ(o.clips[0].startSeconds, 1);
  EXPECT_EQ(o.clips[0].endSeconds, 3);
  // 01:02:03 is 3600 + 120 + 3 = 3723 seconds.
  EXPECT_EQ(o.clips[1].startSeconds, 3723);
  EXPECT_EQ(o.clips[1].endSeconds, 3724);
  EXPECT_TRUE(o.pulldown);
  EXPECT_TRUE(o.flatMatrix);
  EXPECT_EQ(*o.dctMethod, 2);
  EXPECT_EQ(*o.cpuVariant, 1);
  EXPECT_EQ(*o.vbvBufferSize, 112);
  EXPECT_DOUBLE_EQ(*o.muxMarginPercent, 5.5);
  // 16:9 is stored as aspect code 3.
  EXPECT_EQ(*o.aspectCode, 3);
  EXPECT_EQ(o.passes, 2);
  EXPECT_EQ(o.answer, Answer::Yes);
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(o.verbose);
  EXPECT_EQ(o.output, "x.mpg");
}

TEST(Options, TypeNamesRatesAndVolumes) {
  const char* types[] = {"mpeg1", "vcd", "mpeg2", "svcd", "dvd", "avi", "wmv", "asf"};
  // The type names map, in this order, to 0 through 7.
  for (int type = 0; type < 8; ++type) EXPECT_EQ(Parse({"-t", types[type], "s", "-o", "o"}).outputType, type);
  const std::pair<const char*, int> rates[] = {{"23.976", 1}, {"24", 2}, {"25", 3}, {"29.97", 4}, {"30", 5}};
  for (const auto& [text, index] : rates) EXPECT_EQ(*Parse({"--rate", text, "s", "-o", "o"}).frameRateIndex, index);
  // The named volume sizes map to modes 0 to 4; any other accepted size gets mode 5 with the size
  // kept, as 4300 shows.
  const std::pair<const char*, int> volumes[] = {{"none", 0}, {"730", 1}, {"790", 2}, {"650", 3}, {"700", 4}};
  for (const auto& [text, mode] : volumes) EXPECT_EQ(*Parse({"--volume", text, "s", "-o", "o"}).volumeMode, mode);
  const Options custom = Parse({"--volume", "4300", "s", "-o", "o"});
  EXPECT_EQ(*custom.volumeMode, 5);
  EXPECT_EQ(*custom.volumeSizeMB, 4300);
  // -n answers No to replacing files, the opposite of -y.
  EXPECT_EQ(Parse({"-n", "s", "-o", "o"}).answer, Answer::No);
  EXPECT_EQ(Parse({"--pal", "s", "-o", "o"}).standard, VideoStandard::PAL);
}

TEST(Options, BundledShortOptionsAndClipTimes) {
  // In '-yqo' the letters act as -y, -q and -o, and the o at the end takes the next argument,
  // out.mpg, as its value.
  const Options o = Parse({"-yqo", "out.mpg", "s", "--clip", "00:00:01.25-00:00:02.5", "--clip", "01:00:00-"});
  EXPECT_EQ(o.answer, Answer::Yes);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.output, "out.mpg");
  ASSERT_EQ(o.clips.size(), 2u);
  // Clip times take fractional seconds, so 00:00:01.25 is 1.25 s.
  EXPECT_DOUBLE_EQ(o.clips[0].startSeconds, 1.25);
  EXPECT_DOUBLE_EQ(o.clips[0].endSeconds, 2.5);
  EXPECT_DOUBLE_EQ(o.clips[1].startSeconds, 3600);
  EXPECT_LT(o.clips[1].endSeconds, 0);  // to the end
  // After "--" a name that looks like a bundle is a source.
  EXPECT_EQ(Parse({"-o", "x", "--", "-yq"}).sources, std::vector<std::string>{"-yq"});
}

TEST(Options, ModesNeedNoOutput) {
  EXPECT_EQ(Parse({"--version"}).mode, Mode::Version);
  EXPECT_EQ(Parse({"--list-types"}).mode, Mode::ListTypes);
  EXPECT_EQ(Parse({"--help"}).mode, Mode::Help);
  EXPECT_EQ(Parse({"-h"}).mode, Mode::Help);
  // --info takes sources with no -o, and 'testsrc:10' is kept as typed.
  const Options info = Parse({"--info", "testsrc:10", "b.avi"});
  EXPECT_EQ(info.mode, Mode::Info);
  EXPECT_EQ(info.sources, (std::vector<std::string>{"testsrc:10", "b.avi"}));
}

// A bare name gets the type's extension, as the desktop program's save dialogs
// give it; a name with an extension is kept as typed.
TEST(Options, BareOutputNamesGetTheTypesExtension) {
  // Each case gives the type, the name typed and the name used. 'disc.' ends in a dot with nothing
  // after it, so it counts as bare and becomes 'disc..mpg'; a different extension, such as .vob or
  // .mpg under avi, is kept, and so is an existing path with none.
  const struct {
    const char* type;
    const char* given;
    const char* used;
  } cases[] = {
      {"dvd", "dvd1", "dvd1.mpg"},
      {"vcd", "/home/ana/my.videos/holiday", "/home/ana/my.videos/holiday.mpg"},
      {"avi", "clip", "clip.avi"},
      {"wmv", "phone", "phone.wmv"},
      {"asf", "phone", "phone.asf"},
      {"dvd", "film.MPG", "film.MPG"},
      {"dvd", "film.vob", "film.vob"},
      {"avi", "clip.mpg", "clip.mpg"},  // kept; the settings check says what is odd about it
      {"svcd", "disc.", "disc..mpg"},
      {"dvd", "/dev/null", "/dev/null"},  // there already: taken as named
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    // Only the type and the name change between cases, so the result depends on them alone.
    EXPECT_EQ(Parse({"-t", c.type, "s", "-o", c.given}).output, c.used);
  }
}

// Refused lines include unknown options, a missing source or output, values out of range,
// malformed clip times, and option pairs that conflict or need another type.
TEST(Options, RefusedCommandLines) {
  // Worked limits: '720' has no height and 8x8 is too small for --size; '00:61:00' has 61 minutes
  // and '00:00:60.0-' has 60 seconds; '00:00:01.5' has no dash, unlike '01:00:00-', which the
  // previous test accepts. A crop with left 0.5 past right 0.4 is refused, as are three or five
  // crop values. --pal and --ntsc clash in either order.
  const struct {
    std::vector<std::string> args;
    const char* errorPart;
  } cases[] = {
      {{"--bogus", "s", "-o", "o"}, "Unknown option '--bogus'"},
      {{"-x", "s", "-o", "o"}, "Unknown option '-x'"},
      {{"s"}, "No output file"},
      {{"-o", "o"}, "No source file"},
      {{"--info"}, "--info needs at least one source"},
      {{"s", "-o"}, "--output needs a value"},
      {{"-t", "svcd2", "s", "-o", "o"}, "Invalid value 'svcd2' for --type"},
      {{"--size", "720", "s", "-o", "o"}, "for --size"},
      {{"--size", "8x8", "s", "-o", "o"}, "for --size"},
      {{"--rate", "50", "s", "-o", "o"}, "for --rate"},
      {{"--audio-bitrate", "200", "s", "-o", "o"}, "for --audio-bitrate"},
      {{"--video-bitrate", "0", "s", "-o", "o"}, "for --video-bitrate"},
      {{"--video-bitrate", "12abc", "s", "-o", "o"}, "for --video-bitrate"},
      {{"--quality", "4", "s", "-o", "o"}, "for --quality"},
      {{"--fit", "-1", "s", "-o", "o"}, "for --fit"},
      {{"--fit", "6", "s", "-o", "o"}, "for --fit"},
      {{"--aspect", "5:4", "s", "-o", "o"}, "for --aspect"},
      {{"--crop", "0.5,0,0.4,1", "s", "-o", "o"}, "for --crop"},
      {{"--crop", "0,0,1", "s", "-o", "o"}, "for --crop"},
      {{"--crop", "0,0,1,1,1", "s", "-o", "o"}, "for --crop"},
      {{"--filter", "13", "s", "-o", "o"}, "for --filter"},
      {{"--volume", "0", "s", "-o", "o"}, "for --volume"},
      {{"--clip", "00:00:01", "s", "-o", "o"}, "for --clip"},
      {{"--clip", "00:61:00-00:62:00", "s", "-o", "o"}, "for --clip"},
      {{"--dct", "3", "s", "-o", "o"}, "for --dct"},
      {{"--cpu", "4", "s", "-o", "o"}, "for --cpu"},
      {{"--vbv", "0", "s", "-o", "o"}, "for --vbv"},
      {{"--mux-margin", "-1", "s", "-o", "o"}, "for --mux-margin"},
      {{"--passes", "3", "s", "-o", "o"}, "for --passes"},
      {{"-t", "wmv", "--passes", "2", "s", "-o", "o"}, "--passes 2 needs -t mpeg1, vcd, mpeg2, svcd or dvd"},
      {{"--pal=1", "s", "-o", "o"}, "takes no value"},
      {{"--pal", "--ntsc", "s", "-o", "o"}, "--pal and --ntsc cannot be given together."},
      {{"--ntsc", "--pal", "s", "-o", "o"}, "--pal and --ntsc cannot be given together."},
      {{"s", "-o", "-"}, "'-o -' would write to standard output"},
      {{"-yx", "s", "-o", "o"}, "Unknown option '-x'"},
      {{"--clip", "00:00:01.5", "s", "-o", "o"}, "for --clip"},
      {{"--clip", "00:00:60.0-", "s", "-o", "o"}, "for --clip"},
      {{"--clip", "00:00:-1-", "s", "-o", "o"}, "for --clip"},
      {{"-t", "dvd", "--fill", "dvd10", "s", "-o", "o"}, "for --fill"},
      {{"-t", "dvd", "--fill", "0", "s", "-o", "o"}, "for --fill"},
      {{"-t", "avi", "--fill", "cd700", "s", "-o", "o"}, "--fill needs -t vcd, svcd or dvd."},
      {{"-t", "dvd", "--fill", "dvd5", "--video-bitrate", "5000", "s", "-o", "o"}, "without --video-bitrate"},
      {{"-t", "vcd", "--volume", "none", "--fill", "cd700", "s", "-o", "o"}, "and --volume"},
      {{"-t", "dvd", "--menu-title", "x", "s", "-o", "o", "--disc-image", "i"}, "--menu and --menu-title need --titles."},
  };
  for (const auto& c : cases) {
    const auto result = ParseCommandLine(c.args);
    EXPECT_FALSE(result.ok) << c.errorPart;
    // Only part of the error text is matched, so each case pins the key words without fixing the
    // whole sentence.
    EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
  }
}
