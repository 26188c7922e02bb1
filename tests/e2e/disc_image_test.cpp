// --disc-image: the images the disc tools build from our files, read back
// with the tools' own readers and ffprobe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "test_support.h"

namespace {


// Reads the whole file as text; a file that cannot be opened gives an empty string, so a later
// find on it fails the expectation instead of throwing.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tools that build and read back the disc images.
#define REQUIRE_DISC_TOOLS() TOVIK_REQUIRE_TOOLS("vcdimager", "vcdxrip", "dvdauthor", "genisoimage", "isoinfo", "ffprobe")

// The pictures of the MPEG track of a VCD/SVCD image, ripped by vcdxrip.
int PicturesInCdImage(const std::filesystem::path& cue) {
  // Each call rips into its own temporary directory, so the fixed name avseq01.mpg read back
  // cannot be left over from another image.
  testsupport::TempDir rip;
  const auto out = testsupport::Run("cd " + e2e::Quote(rip.path()) + " && vcdxrip -c " + e2e::Quote(cue));
  EXPECT_EQ(out.exitCode, 0) << out.output;
  return testsupport::CountVideoFrames(rip / "avseq01.mpg");
}

// UDF's volume recognition sequence (an NSR descriptor) in sectors 16 to 31.
bool HasUdfDescriptor(const std::filesystem::path& iso) {
  // Reads the 16 sectors of 2048 bytes that start at sector 16 and looks for "NSR0" at byte 1 of
  // each, where volume structure descriptors keep their standard identifier; a shorter file leaves
  // the rest of the buffer zeroed and nothing matches.
  std::ifstream in(iso, std::ios::binary);
  std::string sectors(16 * 2048, '\0');
  in.seekg(16 * 2048);
  in.read(sectors.data(), static_cast<std::streamsize>(sectors.size()));
  for (size_t s = 0; s < 16; ++s)
    if (sectors.compare(s * 2048 + 1, 4, "NSR0") == 0) return true;
  return false;
}

}  // namespace

// Each case converts 30 s of test pattern; the split case ("--volume 3") expects two images, whose
// pictures must add up to those of one whole image.
TEST(LongDiscImages, VideoCdImagesHoldEveryPicture) {
  REQUIRE_DISC_TOOLS();
  const struct {
    const char* type;
    const char* volume;
    int images;
    const char* infoId;  // what INFO.VCD or INFO.SVD begins with: the kind of disc
  } cases[] = {{"vcd", "none", 1, "VIDEO_CD"}, {"svcd", "none", 1, "SUPERVCD"}, {"vcd", "3", 2, "VIDEO_CD"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " volume " + c.volume);
    testsupport::TempDir dir;
    const auto result = e2e::Convert(std::string("-y -t ") + c.type + " --volume " + c.volume +
                                     " testsrc:30 -o " + e2e::Quote(dir / "film.mpg") + " --disc-image " +
                                     e2e::Quote(dir / "img"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    int pictures = 0;
    for (int image = 1; image <= c.images; ++image) {
      // Images after the first carry "_0" and their number, so the second is img_02.cue with
      // img_02.bin.
      const std::string base = image == 1 ? "img" : "img_0" + std::to_string(image);
      const auto cue = dir / (base + ".cue");
      // The cue sheet must name its bin by the full path it was written to, as a BINARY track.
      EXPECT_NE(ReadText(cue).find("FILE \"" + (dir / (base + ".bin")).string() + "\" BINARY"), std::string::npos)
          << ReadText(cue);
      pictures += PicturesInCdImage(cue);
      const std::string bin = ReadText(dir / (base + ".bin"));
      // The bin carries its own kind's identifier and not the other's, so a VCD image is not
      // marked SUPERVCD or the reverse.
      EXPECT_NE(bin.find(c.infoId), std::string::npos) << base;
      EXPECT_EQ(bin.find(std::string(c.infoId) == "VIDEO_CD" ? "SUPERVCD" : "VIDEO_CD"), std::string::npos) << base;
    }
    // Nothing is written past the expected number of images: with one image, img_02.cue must not
    // exist.
    EXPECT_FALSE(std::filesystem::exists(dir / ("img_0" + std::to_string(c.images + 1) + ".cue")));
    // 750 is 30 s at 25 pictures a second; in the split case the two rips must sum to it, so no
    // picture is lost or doubled at the cut.
    EXPECT_EQ(pictures, 750);
  }
}

// One conversion yields both a VIDEO_TS folder and a UDF ISO, with the label as volume id and
// chapters placed by dvdauthor.
TEST(LongDiscImages, DvdFolderAndUdfIsoWithChapters) {
  REQUIRE_DISC_TOOLS();
  testsupport::TempDir dir;
  const auto result = e2e::Convert("-y -t dvd testsrc:65 -o " + e2e::Quote(dir / "film.mpg") + " --disc-image " +
                                   e2e::Quote(dir / "img") + " --chapters 1 --label 'Summer 2026'");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "img/VIDEO_TS/VIDEO_TS.IFO"));
  // 1625 pictures is the 65 s source at 25 a second, all in the first VOB of title set 1.
  EXPECT_EQ(testsupport::CountVideoFrames(dir / "img/VIDEO_TS/VTS_01_1.VOB"), 1625);

  const auto iso = dir / "img.iso";
  EXPECT_TRUE(HasUdfDescriptor(iso));
  const auto listing = testsupport::Run("isoinfo -f -i " + e2e::Quote(iso));
  EXPECT_NE(listing.output.find("/VIDEO_TS/VTS_01_1.VOB"), std::string::npos) << listing.output;
  // The label comes back from isoinfo upper-cased, its space turned into an underscore.
  EXPECT_NE(testsupport::Run("isoinfo -d -i " + e2e::Quote(iso)).output.find("Volume id: SUMMER_2026"), std::string::npos);

  // dvdauthor reports each chapter start it wrote (at the nearest VOBU): 0 s
  // and about 60 s for 65 s.
  const std::string log = ReadText(dir / "img.log");
  const std::string chapterLine = "CHAPTERS: VTS[1/1] ";
  std::vector<double> starts;
  // Each match of the chapter line is followed by a start in seconds, read with strtod; searching
  // on from at + 1 finds the next line.
  for (size_t at = log.find(chapterLine); at != std::string::npos; at = log.find(chapterLine, at + 1))
    starts.push_back(std::strtod(log.c_str() + at + chapterLine.size(), nullptr));
  ASSERT_EQ(starts.size(), 2u) << log;
  EXPECT_EQ(starts[0], 0.0);
  // The second start is allowed 0.6 s either side of 60 s.
  EXPECT_NEAR(starts[1], 60.0, 0.6);
}

// A shell script named vcdimager, placed first on PATH, prints a line and exits 1; the conversion
// must report the tool's failure and still leave a complete MPEG file.
TEST(LongDiscImages, AFailingToolLeavesTheMpegAndExitsOne) {
  REQUIRE_DISC_TOOLS();
  testsupport::TempDir dir;
  const auto fake = dir / "vcdimager";
  std::ofstream(fake) << "#!/bin/sh\necho 'broken on purpose'\nexit 1\n";
  // Without the execute bit the PATH lookup would pass over the script and find the real
  // vcdimager.
  chmod(fake.c_str(), 0755);
  // Run is used instead of Convert so that PATH can be set in front of the command.
  const auto failing = testsupport::Run("PATH=" + e2e::Quote(dir.path()) + ":$PATH " +
                           e2e::Quote(testsupport::BuildDir() / "src/cli/tovik-convert") + " -y -t vcd testsrc:3 -o " +
                           e2e::Quote(dir / "film.mpg") + " --disc-image " + e2e::Quote(dir / "img"));
  EXPECT_EQ(failing.exitCode, 1) << failing.output;
  EXPECT_NE(failing.output.find("vcdimager failed (exit code 1)"), std::string::npos) << failing.output;
  EXPECT_NE(failing.output.find("film.mpg is kept"), std::string::npos) << failing.output;
  // 75 pictures and 3 s of sound: the kept file is the full conversion, checked like any other
  // output.
  e2e::ExpectPlayable(dir / "film.mpg", e2e::TypeNamed("vcd"), 75, 3.0);

  // --disc-image with a type that has no disc is a usage error with exit 2.
  const auto refused = e2e::Convert("-t mpeg1 testsrc:1 -o " + e2e::Quote(dir / "x.mpg") + " --disc-image x");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.output.find("--disc-image needs -t vcd, svcd or dvd."), std::string::npos);
}

// --fill on a disc scaled down to a few megabytes: the VCD's constant rate
// fills it exactly; the DVD's rate is a ceiling that detailed pictures reach.
TEST(DiscFill, TheImageFillsTheDiscAndNeverOverflowsIt) {
  REQUIRE_DISC_TOOLS();
  testsupport::TempDir dir;
  const auto detailed = dir / "detailed.mpg";
  // The DVD source is 10 s of noisy 720x576 pictures at 12 Mbit/s, detailed enough for the encoder
  // to reach the type's rate ceiling.
  const auto made = testsupport::Run(
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25:d=10,noise=alls=12:allf=t -f lavfi -i "
      "sine=f=440:d=10:sample_rate=48000 -c:v mpeg2video -b:v 12M -maxrate 15M -bufsize 4M -c:a mp2 -ac 2 " +
      e2e::Quote(detailed));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const struct {
    const char* type;
    std::string source;
    int megabytes;
    const char* image;
  } cases[] = {{"vcd", "testsrc:20", 5, "img.bin"}, {"dvd", e2e::Quote(detailed), 10, "img.iso"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const auto result = e2e::Convert(std::string("-y -t ") + c.type + " " + c.source + " -o " +
                                     e2e::Quote(dir / (std::string(c.type) + ".mpg")) + " --fill " +
                                     std::to_string(c.megabytes) + " --disc-image " + e2e::Quote(dir / "img"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Fill " + std::to_string(c.megabytes) + " MB: video at "), std::string::npos)
        << result.output;
    // The image must take at most the stated megabytes and at least 97 % of them.
    double bytes = static_cast<double>(std::filesystem::file_size(dir / c.image));
    // Example: 2560 raw sectors of 2352 bytes are 6021120 bytes, counted as 2560 × 2048 = 5242880,
    // exactly 5 MB.
    if (std::string(c.image) == "img.bin") bytes = bytes / 2352 * 2048;  // the disc counts 2048 bytes a sector
    // A megabyte is 1048576 bytes here, so 5 MB is 5242880 and the lower bound about 5085594
    // bytes.
    const double disc = c.megabytes * 1048576.0;
    EXPECT_LE(bytes, disc);
    EXPECT_GE(bytes, 0.97 * disc);
    EXPECT_NE(result.output.find("The image takes "), std::string::npos) << result.output;
  }
}

// 20 s of VCD does not fit in 3 MB at the lowest rate, so the run stops with exit 2 and names the
// longest length that would fit.
TEST(DiscFill, TooMuchForTheDiscIsRefusedBeforeAnyFile) {
  REQUIRE_DISC_TOOLS();
  testsupport::TempDir dir;
  const auto result = e2e::Convert("-y -t vcd testsrc:20 -o " + e2e::Quote(dir / "film.mpg") +
                                   " --fill 3 --disc-image " + e2e::Quote(dir / "img"));
  EXPECT_EQ(result.exitCode, 2) << result.output;
  // Only "0:00:1" is matched, so any longest length from 10 to 19 seconds passes.
  EXPECT_NE(result.output.find("0:00:20 of video does not fit on 3 MB even at 600 kbit/s; at most 0:00:1"),
            std::string::npos)
      << result.output;
  // The temporary directory stays empty: the refusal comes before the MPEG file or any image
  // exists.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // --fill also takes a named disc size such as dvd5, and is refused for types without a disc.
  const auto mpeg1 = e2e::Convert("-t mpeg1 testsrc:1 -o " + e2e::Quote(dir / "x.mpg") + " --fill dvd5");
  EXPECT_EQ(mpeg1.exitCode, 2);
  EXPECT_NE(mpeg1.output.find("--fill needs -t vcd, svcd or dvd."), std::string::npos);
}

namespace {

// Reads count bytes from at, most significant first: 00 00 08 00 gives 2048. at() throws
// std::out_of_range past the end, so a short IFO ends the test with an exception.
uint32_t BigEndian(const std::string& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// Two decimal digits packed in one byte: 0x59 gives 5 × 10 + 9 = 59.
int FromBcd(unsigned char bcd) { return (bcd >> 4) * 10 + (bcd & 15); }

// A title's chapter count from the title table and its playing time in seconds from its program
// chain.
struct DvdTitle {
  int chapters = 0;
  double seconds = 0;
};

// The titles a player finds: the title table of VIDEO_TS.IFO, and the length
// of each title's program chain in its title set's IFO.
std::vector<DvdTitle> ReadDvdTitles(const std::filesystem::path& videoTs) {
  std::vector<DvdTitle> titles;
  const std::string manager = ReadText(videoTs / "VIDEO_TS.IFO");
  // The manager stores the title table's place as a sector number at 0xC4; times 2048 gives its
  // byte offset, and the table's first two bytes are the number of titles.
  const size_t table = BigEndian(manager, 0xC4, 4) * 2048;
  const int count = static_cast<int>(BigEndian(manager, table, 2));
  for (int t = 0; t < count; ++t) {
    // Entries are 12 bytes each after an 8-byte table header: chapters at +2, the title set number
    // at +6 and the title's number within that set at +7.
    const size_t entry = table + 8 + 12 * t;
    DvdTitle title;
    title.chapters = static_cast<int>(BigEndian(manager, entry + 2, 2));
    char name[32];
    // The set number picks the IFO file: title set 1 is read from VTS_01_0.IFO.
    std::snprintf(name, sizeof name, "VTS_%02u_0.IFO", BigEndian(manager, entry + 6, 1));
    const std::string set = ReadText(videoTs / name);
    const size_t chains = BigEndian(set, 0xCC, 4) * 2048;
    // The set's program chain table, found from the sector number at 0xCC, lists 8-byte entries
    // after 8 bytes of header; the 4 bytes at +4 of the title's entry are its chain's offset from
    // the table start.
    const size_t chain = chains + BigEndian(set, chains + 8 + 8 * (BigEndian(manager, entry + 7, 1) - 1) + 4, 4);
    const auto time = [&](int i) { return static_cast<unsigned char>(set.at(chain + 4 + i)); };
    // The playing time is four BCD bytes: hours, minutes, seconds, then a frame byte whose top two
    // bits give the rate (1 means 25, anything else 30000/1001) and whose low six bits the frames.
    const double rate = (time(3) >> 6) == 1 ? 25.0 : 30000.0 / 1001;
    // Example: 00 00 07 52 is 25 pictures a second, 7 s and frame 12, so 7 + 12 / 25 = 7.48 s.
    title.seconds = FromBcd(time(0)) * 3600 + FromBcd(time(1)) * 60 + FromBcd(time(2)) + FromBcd(time(3) & 0x3F) / rate;
    titles.push_back(title);
  }
  return titles;
}

}  // namespace

// Three sources become three titles; quotes, an apostrophe, a space and a dollar sign in the names
// must reach the shell and the disc tools as plain file names.
TEST(DiscTitles, EachSourceItsOwnTitleWithItsLength) {
  REQUIRE_DISC_TOOLS();
  testsupport::TempDir dir;
  const auto result =
      e2e::Convert("-y -t dvd testsrc:4 testsrc:7 testsrc:11 -o " + e2e::Quote(dir / "it's \"films\".mpg") +
                   " --titles --fill 20 --disc-image " + e2e::Quote(dir / "img $x"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // One rate for all titles, from their joint running time.
  EXPECT_EQ(result.output.find("Fill 20 MB: video at "), result.output.rfind("Fill 20 MB: video at "));
  // 0:00:22 is the sum 4 + 7 + 11 of the three titles.
  for (const char* line : {"kbit/s for 0:00:22, the image about 20 MB.", "Title 1: testsrc:4, 0:00:04\n",
                           "Title 2: testsrc:7, 0:00:07\n", "Title 3: testsrc:11, 0:00:11\n", "The image takes "})
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
  // 20u << 20 is 20 MB of 1048576 bytes, 20971520 bytes.
  EXPECT_LE(std::filesystem::file_size(dir / "img $x.iso"), 20u << 20);

  const std::vector<DvdTitle> titles = ReadDvdTitles(dir / "img $x/VIDEO_TS");
  ASSERT_EQ(titles.size(), 3u);
  const double lengths[] = {4, 7, 11};
  for (size_t t = 0; t < titles.size(); ++t) {
    SCOPED_TRACE(t + 1);
    EXPECT_EQ(titles[t].chapters, 1);
    EXPECT_NEAR(titles[t].seconds, lengths[t], 1.0);
    // Each title keeps its own MPEG file, named from the output with _title and a two-digit
    // number.
    EXPECT_TRUE(std::filesystem::exists(dir / ("it's \"films\"_title0" + std::to_string(t + 1) + ".mpg")));
  }

  // Every title's file is asked about before the first conversion.
  const auto declined = e2e::Convert("-n -t dvd testsrc:1 testsrc:2 -o " + e2e::Quote(dir / "it's \"films\".mpg") +
                                     " --titles --disc-image " + e2e::Quote(dir / "other"));
  // With -n the _title01.mpg of the first run is not replaced; exit 1 and no "Title 1 of 2" line
  // show the run stopped before converting anything.
  EXPECT_EQ(declined.exitCode, 1);
  EXPECT_NE(declined.output.find("_title01.mpg exists; not replaced"), std::string::npos) << declined.output;
  EXPECT_EQ(declined.output.find("Title 1 of 2"), std::string::npos) << declined.output;

  // --titles without --disc-image is a usage error, exit 2.
  const auto refused = e2e::Convert("-t dvd testsrc:1 testsrc:2 -o " + e2e::Quote(dir / "x.mpg") + " --titles");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.output.find("--titles needs -t dvd and --disc-image."), std::string::npos);
}

// dvdauthor would run a file name ending in '|' as a command, and read one
// starting with '-' as an option: both are files to it here.
TEST(DiscTitles, NamesThatLookLikeCommandsOrOptionsAreFiles) {
  REQUIRE_DISC_TOOLS();
  // The first name ends in '|' and would touch $TOVIK_MARKER if run as a command; the second
  // starts with "-v". The shell quotes are part of the strings, so each reaches the converter as
  // one name.
  for (const char* output : {"'x;touch \"$TOVIK_MARKER\"|'", "'-v x.mpg'"}) {
    SCOPED_TRACE(output);
    testsupport::TempDir dir;
    const auto marker = dir / "ran";
    // Set in this process so the shell started by Run inherits it, and removed again so later
    // tests do not see it.
    setenv("TOVIK_MARKER", marker.c_str(), 1);
    const auto result = testsupport::Run("cd " + e2e::Quote(dir.path()) + " && " +
                                         e2e::Quote(testsupport::BuildDir() / "src/cli/tovik-convert") +
                                         " -y -t dvd testsrc:2 testsrc:3 -o " + output + " --disc-image img");
    unsetenv("TOVIK_MARKER");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_FALSE(std::filesystem::exists(marker));
    // Without --titles the sources of 2 s and 3 s make one title of about 5 s.
    const std::vector<DvdTitle> titles = ReadDvdTitles(dir / "img/VIDEO_TS");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NEAR(titles[0].seconds, 5.0, 1.0);
  }
}

namespace {

// The buttons of every menu page, in the order of VIDEO_TS.VOB: the button
// count of the first navigation pack of each page's cell.
std::vector<int> MenuButtons(const std::filesystem::path& videoTs) {
  // Steps through the VOB in 2048-byte packs and keeps those whose private stream 2 start code (00
  // 00 01 BF) sits 38 bytes in and whose first payload byte is 0, the presentation data of a
  // navigation pack.
  const std::string vob = ReadText(videoTs / "VIDEO_TS.VOB");
  std::vector<int> buttons;
  bool inPage = false;
  for (size_t pack = 0; pack + 2048 <= vob.size(); pack += 2048) {
    // The search runs on past the pack, so a match in a later pack lands away from pack + 38 and
    // this pack is skipped.
    const size_t pci = vob.find(std::string("\0\0\1\xBF", 4), pack);
    if (pci != pack + 38 || vob[pci + 6] != 0) continue;  // a navigation pack's presentation data
    const int count = static_cast<unsigned char>(vob[pci + 7 + 0x71]);
    // A page's packs after the first repeat its buttons; a new page restarts them.
    if (!inPage || count != buttons.back()) buttons.push_back(count);
    inPage = true;
  }
  return buttons;
}

}  // namespace

// Three films and their title menu: one button each and "Play all", the
// overlays made by spumux, the page's stream one our decoders' peers read.
TEST(DiscMenu, ThreeTitlesAndAMenuOfFourButtons) {
  REQUIRE_DISC_TOOLS();
  TOVIK_REQUIRE_TOOLS("spumux", "mpeg2dec", "ffmpeg");
  testsupport::TempDir dir;
  // The menu title holds an em dash and Chinese characters, which must reach the menu page without
  // breaking the run.
  const auto result = e2e::Convert("-y -t dvd testsrc:3 testsrc:5 testsrc:8 -o " + e2e::Quote(dir / "films.mpg") +
                                   " --titles --menu --menu-title 'Ferien — 夏天' --disc-image " +
                                   e2e::Quote(dir / "img"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Menu page 1 of 1\n"), std::string::npos) << result.output;
  const std::vector<DvdTitle> titles = ReadDvdTitles(dir / "img/VIDEO_TS");
  ASSERT_EQ(titles.size(), 3u);
  const double lengths[] = {3, 5, 8};
  for (size_t t = 0; t < titles.size(); ++t) {
    EXPECT_EQ(titles[t].chapters, 1) << t;
    EXPECT_NEAR(titles[t].seconds, lengths[t], 1.0) << t;
  }
  // The manager holds a menu: its table of menu program chains is there.
  EXPECT_NE(BigEndian(ReadText(dir / "img/VIDEO_TS/VIDEO_TS.IFO"), 0xC8, 4), 0u);
  // A single entry of 4 also shows there is only one menu page.
  EXPECT_EQ(MenuButtons(dir / "img/VIDEO_TS"), std::vector<int>{4});
  const auto streams = testsupport::Run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                                        e2e::Quote(dir / "img/VIDEO_TS/VIDEO_TS.VOB"));
  // ffprobe must find a dvd_subtitle stream in VIDEO_TS.VOB, the button overlay spumux muxed in.
  EXPECT_NE(streams.output.find("dvd_subtitle"), std::string::npos) << streams.output;

  const auto menu = dir / "films_menu01.mpg";
  // The menu's own MPEG must decode with ffmpeg stopping on the first error and printing nothing,
  // and mpeg2dec must report "1 frames decoded".
  const auto ffmpeg = testsupport::Run("ffmpeg -v error -xerror -i " + e2e::Quote(menu) + " -f null - 2>&1");
  EXPECT_EQ(ffmpeg.exitCode, 0) << ffmpeg.output;
  EXPECT_EQ(ffmpeg.output, "");
  const auto mpeg2dec = testsupport::Run("mpeg2dec -o null " + e2e::Quote(menu) + " 2>&1");
  EXPECT_EQ(mpeg2dec.exitCode, 0) << mpeg2dec.output;
  EXPECT_NE(mpeg2dec.output.find("1 frames decoded"), std::string::npos) << mpeg2dec.output;
}

// Past six films the menu gets more pages: "Next" on the first, "Back" on the
// last; --no-menu leaves the disc without one.
TEST(DiscMenu, MoreFilmsThanAPageHoldsGetPagesAndNoMenuLeavesNone) {
  REQUIRE_DISC_TOOLS();
  TOVIK_REQUIRE_TOOLS("spumux");
  testsupport::TempDir dir;
  std::string sources;
  // Seven one-second sources, one more than a page holds, in NTSC 16:9.
  for (int i = 0; i < 7; ++i) sources += " testsrc:1";
  const auto paged = e2e::Convert("-y -q -t dvd --ntsc --aspect 16:9" + sources + " -o " + e2e::Quote(dir / "f.mpg") +
                                  " --titles --disc-image " + e2e::Quote(dir / "img"));
  ASSERT_EQ(paged.exitCode, 0) << paged.output;
  EXPECT_EQ(ReadDvdTitles(dir / "img/VIDEO_TS").size(), 7u);
  // Two pages: 8 buttons on the first and 3 on the second.
  EXPECT_EQ(MenuButtons(dir / "img/VIDEO_TS"), (std::vector<int>{8, 3}));
  const auto shape = testsupport::Run("ffprobe -v error -show_entries stream=width,height,display_aspect_ratio -of "
                                      "csv=p=0 " + e2e::Quote(dir / "f_menu02.mpg"));
  // The second page's menu file takes the NTSC frame size and the 16:9 aspect.
  EXPECT_NE(shape.output.find("720,480,16:9"), std::string::npos) << shape.output;

  const auto none = e2e::Convert("-y -q -t dvd testsrc:1 testsrc:2 -o " + e2e::Quote(dir / "n.mpg") +
                                 " --titles --no-menu --disc-image " + e2e::Quote(dir / "plain"));
  ASSERT_EQ(none.exitCode, 0) << none.output;
  EXPECT_EQ(ReadDvdTitles(dir / "plain/VIDEO_TS").size(), 2u);
  // --no-menu writes no menu file and leaves the manager's menu chain table pointer at 0.
  EXPECT_FALSE(std::filesystem::exists(dir / "n_menu01.mpg"));
  EXPECT_EQ(BigEndian(ReadText(dir / "plain/VIDEO_TS/VIDEO_TS.IFO"), 0xC8, 4), 0u);

  // --menu without --titles is refused with exit 2.
  const auto refused = e2e::Convert("-t dvd testsrc:1 -o " + e2e::Quote(dir / "x.mpg") + " --menu --disc-image x");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.output.find("--menu and --menu-title need --titles."), std::string::npos) << refused.output;
}

// Two titles get a menu by default; a spumux that fails leaves every MPEG
// file and the log, and exits 1.
TEST(DiscMenu, AFailingSpumuxKeepsTheMpegFilesAndExitsOne) {
  // spumux is the failing script here; two titles get a menu without --menu, so the script is
  // reached.
  REQUIRE_DISC_TOOLS();
  testsupport::TempDir dir;
  const auto fake = dir / "spumux";
  // The script writes to stderr, and that line must end up in img.log.
  std::ofstream(fake) << "#!/bin/sh\necho 'broken on purpose' >&2\nexit 1\n";
  chmod(fake.c_str(), 0755);
  const auto failing = testsupport::Run("PATH=" + e2e::Quote(dir.path()) + ":$PATH " +
                                        e2e::Quote(testsupport::BuildDir() / "src/cli/tovik-convert") +
                                        " -y -t dvd testsrc:1 testsrc:2 -o " + e2e::Quote(dir / "f.mpg") +
                                        " --titles --disc-image " + e2e::Quote(dir / "img") + " 2>&1");
  EXPECT_EQ(failing.exitCode, 1) << failing.output;
  EXPECT_NE(failing.output.find("spumux failed (exit code 1)"), std::string::npos) << failing.output;
  EXPECT_NE(failing.output.find("The MPEG files of the titles are kept."), std::string::npos) << failing.output;
  // Both title files and the menu's MPEG survive the failure, and no ISO is built.
  for (const char* file : {"f_title01.mpg", "f_title02.mpg", "f_menu01.mpg"})
    EXPECT_TRUE(std::filesystem::exists(dir / file)) << file;
  EXPECT_NE(ReadText(dir / "img.log").find("broken on purpose"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "img.iso"));
}
