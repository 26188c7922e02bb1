/*
 * Runs the built tovik-convert program through a shell and checks what a user gets: exit codes,
 * message lines, the files left on disk and, where ffprobe or ffmpeg is present, whether the
 * output decodes. Program gives the quoted path of the program under the build directory, and
 * testsupport::Run returns the exit code with the captured output. Tests that use outside tools
 * first name them to TOVIK_REQUIRE_TOOLS.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "test_support.h"


using testsupport::ShellQuote;

namespace {

// Quoted, because the path goes into a shell command line.
std::string Program() { return ShellQuote((testsupport::BuildDir() / "src/cli/tovik-convert").string()); }

}  // namespace

TEST(Program, ExitCodesAndMessages) {
  const auto unknown = testsupport::Run(Program() + " --frobnicate testsrc -o x.mpg");
  // A refused command line exits with 2; help and version below exit with 0.
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.output.find("ERROR: Unknown option '--frobnicate'"), std::string::npos) << unknown.output;

  const auto noOutput = testsupport::Run(Program() + " testsrc");
  EXPECT_EQ(noOutput.exitCode, 2);

  const auto help = testsupport::Run(Program() + " --help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("Usage: tovik-convert"), std::string::npos);
  EXPECT_NE(help.output.find("Expert options:"), std::string::npos);

  const auto version = testsupport::Run(Program() + " --version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output.rfind("tovik-convert ", 0), 0u) << version.output;
  // The version text also names FFmpeg on a line of its own.
  EXPECT_NE(version.output.find("\nFFmpeg "), std::string::npos) << version.output;
}

// Everything refused before any work: the exit code, the line that says why,
// and no output file.
TEST(Program, RefusedBeforeAnyWork) {
  testsupport::TempDir dir;
  const std::string output = ShellQuote((dir / "out.mpg").string());
  // An empty file and a text file, both with .avi names, and an existing 3-byte output that -n
  // must leave alone.
  testsupport::WriteFileBytes(dir / "empty.avi", {});
  testsupport::WriteFileBytes(dir / "notes.avi", {'h', 'e', 'l', 'l', 'o', '\n'});
  testsupport::WriteFileBytes(dir / "taken.mpg", {1, 2, 3});
  const std::string taken = (dir / "taken.mpg").string();
  // Interlaced, and too small for the deinterlacer a VCD needs.
  {
    // A 2x2 stream that is interlaced by its 'I' header field; each of its 5 frames is 6 bytes of
    // 0x80, which is 4 luma samples and 1 sample each for the two 4:2:0 chroma planes.
    std::ofstream tiny(dir / "tiny.y4m", std::ios::binary);
    tiny << "YUV4MPEG2 W2 H2 F25:1 Ib A1:1 C420jpeg\n";
    for (int frame = 0; frame < 5; ++frame) tiny << "FRAME\n" << std::string(6, '\x80');
  }
  const std::string tiny = ShellQuote((dir / "tiny.y4m").string());
  // Exit 2 marks settings refused before any source is read; exit 1 marks a source that cannot be
  // opened or an output that may not be replaced.
  const struct {
    std::string args;
    int exitCode;
    std::string line;
  } cases[] = {
      {"-t vcd --video-bitrate 50000 testsrc:1 -o " + output, 2,
       "ERROR: VCD video allows at most 1856 kbit/s; 50000 is more."},
      {"-t vcd --video-bitrate 3000 testsrc:1 -o " + output, 2, "ERROR: VCD video allows at most 1856 kbit/s"},
      {"-t vcd --size 720x576 testsrc:1 -o " + output, 2, "ERROR: VCD video allows at most 396 macroblocks"},
      {"-t dvd --rate 23.976 testsrc:1 -o " + output, 2,
       "ERROR: DVD-Video allows 25 or 29.97 frames/s, or 23.976 with 3:2 pulldown"},
      {"-t dvd --pal --pulldown testsrc:1 -o " + output, 2, "ERROR: 3:2 pulldown turns 23.976 frames/s into 29.97"},
      {"--pal --ntsc testsrc:1 -o " + output, 2, "ERROR: --pal and --ntsc cannot be given together."},
      {"testsrc:1 -o -", 2, "ERROR: '-o -' would write to standard output"},
      {"--clip 00:00:01-00:00:09 testsrc:5 -o " + output, 2,
       "ERROR: Ending time is larger than total video play time! (the sources last 00:00:05)"},
      {"/nonexistent/clip.avi -o " + output, 1,
       "ERROR: Can't open '/nonexistent/clip.avi', or unknown video format! (no such file)"},
      {ShellQuote(dir.path().string()) + " -o " + output, 1, "unknown video format! (a folder)"},
      {ShellQuote((dir / "empty.avi").string()) + " -o " + output, 1, "unknown video format! (empty file)"},
      {ShellQuote((dir / "notes.avi").string()) + " -o " + output, 1, "unknown video format! (not a video file)"},
      {"-t vcd " + tiny + " -o " + output, 2,
       "ERROR: The interlaced source cannot be made progressive: the bwdif filter could not be set up for 2x2 "
       "pictures (--deinterlace off converts it as it is)."},
      {"-n testsrc:1 -o " + ShellQuote(taken), 1, "ERROR: " + taken + " exists; not replaced (-y replaces it)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto result = testsupport::Run(Program() + " " + c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    EXPECT_NE(result.output.find(c.line), std::string::npos) << result.output;
    // Checked after every case, so any case that created out.mpg fails here.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mpg"));
  }
  // -n left the existing file's 3 bytes as they were.
  EXPECT_EQ(testsupport::ReadFileBytes(taken).size(), 3u);
}

TEST(Program, InfoOfTheTestClip) {
  const auto info = testsupport::Run(Program() + " --info testsrc:10");
  EXPECT_EQ(info.exitCode, 0) << info.output;
  // testsrc:10 gives 250 frames, which is 25 frames/s over 10 seconds at 352x288.
  EXPECT_NE(info.output.find("Total Frame: 250\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Resolution: 352 x 288\n"), std::string::npos);
  EXPECT_NE(info.output.find("Total Time:  00:00:10.00\n"), std::string::npos);

  const auto missing = testsupport::Run(Program() + " --info /nonexistent/clip.avi");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("ERROR: Can't open '/nonexistent/clip.avi', or unknown video format!"),
            std::string::npos);
}

TEST(Program, ConvertsTheTestClipToAVCDThatFFmpegReads) {
  TOVIK_REQUIRE_TOOLS("ffprobe");
  testsupport::TempDir dir;
  const auto output = dir / "demo.mpg";
  // testsrc:2 is two seconds of the test clip, which gives the 50 frames expected in the summary.
  const auto result = testsupport::Run(Program() + " testsrc:2 -t vcd -y -o " + ShellQuote(output.string()));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Video Converting has successfully completed.\nWrote 50 frames to 1 file:\n  " +
                               output.string() + "  " + std::to_string(std::filesystem::file_size(output)) +
                               " bytes\n"),
            std::string::npos)
      << result.output;
  const auto probe = testsupport::Run("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames "
                                      "-of csv=p=0 " + ShellQuote(output.string()));
  EXPECT_EQ(probe.exitCode, 0) << probe.output;
  // ffprobe must count 50 decoded mpeg1video frames and also find an mp2 stream.
  EXPECT_NE(probe.output.find("mpeg1video,50"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("mp2,"), std::string::npos) << probe.output;
}

TEST(Program, StopSignalsKeepAPlayableFile) {
  TOVIK_REQUIRE_TOOLS("ffprobe");
  // Each exit code is 128 plus the signal number: 2 for SIGINT gives 130, and 15 for SIGTERM gives
  // 143.
  for (const auto& [signal, exitCode] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal);
    testsupport::TempDir dir;
    const std::string output = (dir / "stopped.mpg").string();
    // Stopped once its progress line counts 50 frames, far from the 3,000 of 120 s.
    const auto result = testsupport::RunInterruptedAfterFrames(
        {(testsupport::BuildDir() / "src/cli/tovik-convert").string(), "testsrc:120", "-t", "vcd", "-y", "-o", output},
        50, signal);
    EXPECT_EQ(result.exitCode, exitCode) << result.output;
    EXPECT_NE(result.output.find("the file written so far was kept and is playable."), std::string::npos)
        << result.output;
    const auto probe = testsupport::Run("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames "
                                        "-of csv=p=0 " + ShellQuote(output));
    EXPECT_EQ(probe.exitCode, 0) << probe.output;
    EXPECT_NE(probe.output.find("mpeg1video,"), std::string::npos) << probe.output;
    // The stopped file must hold decodable pictures; a count of 0 fails.
    EXPECT_EQ(probe.output.find("mpeg1video,0\n"), std::string::npos) << probe.output;
  }
}

// A write that fails, on a full device or past the process's file size
// limit, fails the conversion: exit 1, no success line, and what stays on
// disk is whole packs that play.
TEST(Program, FailedWritesFailTheConversion) {
  // Every write to /dev/full fails with no space left, so the first write of the program stream
  // fails.
  const auto full = testsupport::Run(Program() + " testsrc:5 -y -o /dev/full");
  EXPECT_EQ(full.exitCode, 1) << full.output;
  EXPECT_NE(full.output.find("ERROR: MPEGEnc: Unable to write to program file /dev/full. (No space left on device)"),
            std::string::npos)
      << full.output;
  EXPECT_NE(full.output.find("ERROR: Video converting failed."), std::string::npos) << full.output;
  // No line with 'successfully' may appear once a write has failed.
  EXPECT_EQ(full.output.find("successfully"), std::string::npos) << full.output;

  TOVIK_REQUIRE_TOOLS("bash", "ffprobe");
  testsupport::TempDir dir;
  const auto output = dir / "limited.mpg";
  // No trap in the shell: the program itself must keep SIGXFSZ from killing it.
  const auto limited = testsupport::Run("bash -c " + ShellQuote("ulimit -f 400; exec " + Program() +
                                                               " testsrc:20 -y -o " + ShellQuote(output.string())));
  // In bash, ulimit -f 400 caps files at 400 blocks of 1024 bytes, so the run stops partway with
  // 'File too large' and the file stays within 400 * 1024 bytes.
  EXPECT_EQ(limited.exitCode, 1) << limited.output;
  EXPECT_NE(limited.output.find("(File too large)"), std::string::npos) << limited.output;
  EXPECT_NE(limited.output.find(output.string() + " is partial ("), std::string::npos) << limited.output;
  const auto bytes = std::filesystem::file_size(output);
  EXPECT_GT(bytes, 0u);
  EXPECT_LE(bytes, 400u * 1024);
  EXPECT_EQ(bytes % 2324, 0u);  // whole packs only
  // The picture cut by the limit is reported damaged; the ones before it play.
  const auto probe = testsupport::Run("ffprobe -v quiet -count_frames -select_streams v:0 -show_entries "
                                      "stream=nb_read_frames -of csv=p=0 " + ShellQuote(output.string()));
  // More than 20 pictures must still decode from the partial file.
  EXPECT_GT(std::atoi(probe.output.c_str()), 20) << probe.output;
}

// A run that splits into fewer volumes than an earlier one: every name is
// settled before the first frame, -y removes the stale later volumes, and
// the summary lists each file written with its size.
TEST(Program, VolumesOfAnEarlierLongerRun) {
  testsupport::TempDir dir;
  const auto output = dir / "film.mpg";
  // Five volumes left from an earlier run, each 3 bytes.
  for (const char* leaf : {"film.mpg", "film_02.mpg", "film_03.mpg", "film_04.mpg", "film_05.mpg"})
    testsupport::WriteFileBytes(dir / leaf, {1, 2, 3});
  // --volume 1 selects the '730' volume mode; 14 s of the test clip fills three volumes.
  const std::string command = Program() + " testsrc:14 -t vcd --volume 1 -o " + ShellQuote(output.string());

  const auto refused = testsupport::Run(command + " -n");
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  // -n refuses before any frame is written and lists the clashing names separated by commas, so
  // film_05.mpg keeps its 3 bytes.
  EXPECT_NE(refused.output.find(output.string() + ", " + (dir / "film_02.mpg").string()), std::string::npos);
  EXPECT_NE(refused.output.find("exist; not replaced (-y replaces them)"), std::string::npos) << refused.output;
  EXPECT_EQ(testsupport::ReadFileBytes(dir / "film_05.mpg").size(), 3u);

  // '-yq' bundles -y with quiet output.
  const auto replaced = testsupport::Run(command + " -yq");
  EXPECT_EQ(replaced.exitCode, 0) << replaced.output;
  ASSERT_TRUE(std::filesystem::exists(dir / "film_03.mpg"));
  // With -y, film_04 and film_05 are removed even though this run writes only three volumes.
  EXPECT_FALSE(std::filesystem::exists(dir / "film_04.mpg"));
  EXPECT_FALSE(std::filesystem::exists(dir / "film_05.mpg"));
  // The last volume written holds decodable video.
  EXPECT_GT(testsupport::CountVideoFrames(dir / "film_03.mpg"), 0);

  const auto summary = testsupport::Run(command + " -y");
  EXPECT_EQ(summary.exitCode, 0) << summary.output;
  // 350 frames is 14 s at 25 frames/s, spread over the 3 files.
  EXPECT_NE(summary.output.find("Wrote 350 frames to 3 files:\n"), std::string::npos) << summary.output;
  for (const char* leaf : {"film.mpg", "film_02.mpg", "film_03.mpg"})
    EXPECT_NE(summary.output.find("  " + (dir / leaf).string() + "  " +
                                  std::to_string(std::filesystem::file_size(dir / leaf)) + " bytes\n"),
              std::string::npos)
        << summary.output;
}

// --info tells what the file itself holds: the display's proportions from the
// pixel shape, how the pictures were shot (a DV tape: bottom field first), the codecs, and the sound as stored (22 050 Hz mono, not the
// 44 100 Hz stereo the conversion makes of it).
TEST(Program, InfoNamesTheShapeTheCodecsAndTheSoundAsStored) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  testsupport::TempDir dir;
  // Each case makes a file with ffmpeg and expects a block of --info lines. For example, 720x576
  // shown at 16:9 gives a pixel shape of (16/9) / (720/576) = 64:45, and 740x400 gives 1.85:1 with
  // square pixels.
  const struct {
    const char* name;
    const char* make;
    const char* lines;
  } cases[] = {
      {"wide.vob", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=sample_rate=22050 -t 1 -aspect 16:9 "
                   "-c:v mpeg2video -c:a mp2 -ac 1 -f vob",
       "Standard:    PAL (from its frame rate)\nAspect:      16:9 (1.78:1)\nScan:        progressive\n"
       "Pixel shape: 64:45 (1.422)\nVideo:       MPEG-2 video\n"
       "Audio:       22050 Hz, 1 channel, MP2 (MPEG audio layer 2)\nReader:      media-stream reader (FFmpeg)\n"},
      {"phone.avi", "-f lavfi -i testsrc2=size=320x240:rate=15 -f lavfi -i sine=sample_rate=11025 -t 1 "
                    "-c:v mpeg4 -c:a pcm_u8 -ac 1",
       "Standard:    PAL (from its frame rate)\nAspect:      4:3 (1.33:1)\nScan:        progressive\n"
       "Pixel shape: square\nVideo:       MPEG-4 part 2\nAudio:       11025 Hz, 1 channel, PCM, 8-bit\n"
       "Reader:      AVI file reader\n"},
      {"cinema.mkv", "-f lavfi -i testsrc2=size=740x400:rate=24000/1001 -t 1 -c:v libx264 -preset ultrafast",
       "Standard:    NTSC (from its frame rate)\nAspect:      1.85:1\nScan:        progressive\nPixel shape: square\n"
       "Video:       H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10\nAudio:       none\n"},
      {"tape.avi", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.4 "
                   "-vf format=yuv420p -c:v dvvideo -aspect 4:3 -c:a pcm_s16le",
       "Aspect:      4:3 (1.33:1)\nScan:        interlaced, bottom field first\nPixel shape: 16:15 (1.067)\n"
       "Video:       DV (Digital Video)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir / c.name;
    const auto made = testsupport::Run(std::string("ffmpeg -nostdin -v error -y ") + c.make + " " +
                                       ShellQuote(file.string()));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const auto info = testsupport::Run(Program() + " --info " + ShellQuote(file.string()));
    EXPECT_EQ(info.exitCode, 0) << info.output;
    // The expected lines must appear together as one block, so their order and spacing are checked
    // too.
    EXPECT_NE(info.output.find(c.lines), std::string::npos) << info.output;
  }
}

// The disc tools get exactly the volumes the run wrote, in order.
TEST(Program, DiscImageOfTheVolumesWritten) {
  testsupport::TempDir dir;
  const auto tool = dir / "vcdimager";
  {
    std::ofstream script(tool);
    // The empty for loop leaves the last argument in 'last', which is appended to 'given', one
    // line per call.
    script << "#!/bin/sh\nfor last; do :; done\necho \"$last\" >> " << ShellQuote((dir / "given").string()) << "\n";
  }
  // The script is made executable so the shell can run it when it is found on PATH.
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  // The temporary directory goes at the front of PATH, so this script is found before any
  // installed tool of the same name.
  const auto result = testsupport::Run("PATH=" + ShellQuote(dir.path().string()) + ":$PATH " + Program() +
                                       " -y -q -t vcd --volume 1 testsrc:10 -o " + ShellQuote((dir / "film.mpg").string()) +
                                       " --disc-image " + ShellQuote((dir / "img").string()));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::ifstream given(dir / "given");
  const std::string names{std::istreambuf_iterator<char>(given), std::istreambuf_iterator<char>()};
  // Ten seconds at --volume 1 gives two volumes, each passed once and in order.
  EXPECT_EQ(names, (dir / "film.mpg").string() + "\n" + (dir / "film_02.mpg").string() + "\n");
}
