// AVI output through tovik-convert, judged by ffprobe and ffmpeg: every
// compressor with a sound path decodes clean at its size, rate and length,
// with the pictures of the source; sound and picture stay together; volumes
// fit their size; and every failure is a message, exit 1 and a closed file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "e2e_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using e2e::Convert;
using e2e::Quote;

namespace {

std::string Probe(const fs::path& file, const std::string& stream, const std::string& entries) {
  return testsupport::Run("ffprobe -v error -select_streams " + stream + " -show_entries stream=" + entries + " -of csv=p=0 " +
             Quote(file))
      .output;
}

// The OpenDML header's total frames ('dmlh', in the first part's headers); -1 without one.
int64_t OpenDmlTotalFrames(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(64 * 1024, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(in.gcount()));
  const size_t at = head.find("dmlh");
  if (at == std::string::npos || at + 12 > head.size()) return -1;
  const auto* b = reinterpret_cast<const unsigned char*>(head.data() + at + 8);
  return int64_t(b[0]) | int64_t(b[1]) << 8 | int64_t(b[2]) << 16 | int64_t(b[3]) << 24;
}

// ffmpeg decodes every stream of the file without an error.
void ExpectDecodesClean(const fs::path& file) {
  const auto decoded = testsupport::Run("ffmpeg -nostdin -v error -xerror -i " + Quote(file) + " -f null - 2>&1");
  EXPECT_EQ(decoded.exitCode, 0) << file;
  EXPECT_EQ(decoded.output, "") << file;
}

// Mean PSNR of the pictures of a against those of b, in dB (1000 when equal).
double Psnr(const fs::path& a, const fs::path& b) {
  const auto out = testsupport::Run("ffmpeg -nostdin -i " + Quote(a) + " -i " + Quote(b) +
                       " -lavfi \"[0:v]format=yuv444p[x];[1:v]format=yuv444p[y];[x][y]psnr\" -f null - 2>&1")
                       .output;
  const size_t at = out.find("average:");
  if (at == std::string::npos) return -1;
  const std::string value = out.substr(at + 8, out.find_first_of(" \n", at + 8) - at - 8);
  if (value == "inf") return 1000;
  char* end = nullptr;
  const double db = std::strtod(value.c_str(), &end);
  return end != value.c_str() ? db : -1;
}

// The pictures as 24-bit RGB, hashed frame by frame.
std::string PictureHashes(const fs::path& file) {
  return testsupport::Run("ffmpeg -nostdin -v error -i " + Quote(file) + " -map 0:v -pix_fmt bgr24 -f framemd5 - | grep -v '^#'")
      .output;
}

// Stereo 16-bit sample frames a WAV file holds, by its header.
uint32_t WavSampleFrames(const fs::path& file) {
  const auto bytes = testsupport::ReadFileBytes(file);
  if (bytes.size() < 44) return 0;
  return (bytes[40] | bytes[41] << 8 | bytes[42] << 16 | uint32_t(bytes[43]) << 24) / 4;
}

// Σ n(j): the 44.1 kHz pairs of the first n frames at the rate.
int64_t SoundOfFrames(int64_t n, double rate) {
  const bool ntsc = std::fabs(rate - 29.97) < 0.001;
  return ntsc ? n * 44100 * 1001 / 30000 : int64_t(std::floor(n * 44100 / rate));
}

// MP3 sound is moved earlier by the coder's delay (about 25 ms): its first
// 25 ms are given up for the decoder's priming, so a beep at the very start
// is heard from its 26th millisecond. Every later beep is on time.
void WithoutTheFirstMp3Beep(const std::string& audio, e2e::SyncMarks& marks) {
  if (audio != "mp3" || marks.whiteFrames.empty() || marks.whiteFrames.front() > 0.5) return;
  marks.whiteFrames.erase(marks.whiteFrames.begin());
  EXPECT_NEAR(marks.toneOnsets.front(), 0.0, 0.030);
  marks.toneOnsets.erase(marks.toneOnsets.begin());
}

struct CompressorCase {
  std::string codec;
  std::string probedName;  // ffprobe's codec_name
  std::string audio;
  bool lossless;
  std::string size = "320x240";
};

void PrintTo(const CompressorCase& c, std::ostream* out) { *out << c.codec << " with " << c.audio; }

std::string CompressorName(const testing::TestParamInfo<CompressorCase>& info) {
  std::string name = info.param.codec + "_" + info.param.audio;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class AviCompressors : public testing::TestWithParam<CompressorCase> {
 protected:
  // The source written uncompressed: the pictures every compressor is judged
  // against. DV's 720 x 576 is shown 4:3, as the 4:3 source: the whole frame
  // holds the picture (--fit 3) where square pixels would leave bars.
  static fs::path Reference(const std::string& size) {
    static std::map<std::string, fs::path> made;
    if (!made.count(size)) {
      const fs::path path = e2e::Inputs::Get().dir / ("reference_" + size + ".avi");
      const std::string fit = size == "720x576" ? " --fit 3" : "";
      const auto result = Convert("-q -y -t avi --codec uncompressed --audio none --size " + size + fit + " " +
                                  Quote(e2e::Inputs::Get().avi) + " -o " + Quote(path));
      EXPECT_EQ(result.exitCode, 0) << result.output;
      made[size] = path;
    }
    return made[size];
  }
};

TEST_P(AviCompressors, PeersDecodeTheSourcePicturesAtTheirSizeRateAndLength) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const CompressorCase& c = GetParam();
  testsupport::TempDir dir;
  const fs::path output = dir / "out.avi";
  const fs::path reference = Reference(c.size);
  // The uncompressed pictures themselves are the source's, the right way up.
  // (A flipped or colour-swapped picture scores far below this.)
  if (c.size == "320x240") {
    EXPECT_GT(Psnr(reference, e2e::Inputs::Get().avi), 30.0);
  }

  const auto result = Convert("-q -y -t avi --codec " + c.codec + " --audio " + c.audio + " --size " + c.size + " " +
                              Quote(e2e::Inputs::Get().avi) + " -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string width = c.size.substr(0, c.size.find('x')), height = c.size.substr(c.size.find('x') + 1);
  EXPECT_EQ(Probe(output, "v", "codec_name,width,height,r_frame_rate"),
            c.probedName + "," + width + "," + height + ",25/1\n");
  EXPECT_EQ(testsupport::CountVideoFrames(output), 50);
  ExpectDecodesClean(output);
  if (c.lossless)
    EXPECT_EQ(PictureHashes(output), PictureHashes(reference));
  else
    EXPECT_GE(Psnr(output, reference), 30.0);
}

INSTANTIATE_TEST_SUITE_P(
    EachCompressor, AviCompressors,
    testing::Values(CompressorCase{"xvid", "mpeg4", "mp3", false}, CompressorCase{"msmpeg4v2", "msmpeg4v2", "pcm", false},
                    CompressorCase{"msmpeg4v3", "msmpeg4v3", "adpcm-ms", false},
                    CompressorCase{"mjpeg", "mjpeg", "wav", false}, CompressorCase{"huffyuv", "huffyuv", "pcm", true},
                    CompressorCase{"ffv1", "ffv1", "mp2", true}, CompressorCase{"utvideo-rgb", "utvideo", "ac3", true},
                    CompressorCase{"utvideo", "utvideo", "adpcm-ima", false},
                    CompressorCase{"h264", "h264", "alaw", false},
                    CompressorCase{"dv", "dvvideo", "mulaw", false, "720x576"},
                    CompressorCase{"uncompressed", "rawvideo", "none", true}),
    CompressorName);

// The sound of each audio path stays with its picture: each white frame of
// the test clip meets the onset of its tone.
struct SyncCase {
  std::string audio;
  std::string rate;
};

void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.audio << " at " << c.rate; }

class LongAviSync : public testing::TestWithParam<SyncCase> {};

TEST_P(LongAviSync, WhiteFramesMeetTheirTonesOverAMinute) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const SyncCase& c = GetParam();
  const double rate = std::stod(c.rate);
  testsupport::TempDir dir;
  const fs::path output = dir / "sync.avi";
  const auto result = Convert("-q -y -t avi --codec xvid --audio " + c.audio + " --rate " + c.rate + " testsrc:60:352x288:" +
                              c.rate + " -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  fs::path measured = output;
  const int frames = testsupport::CountVideoFrames(output);
  if (c.audio == "wav") {
    // The WAV file holds exactly the sound of the frames written.
    EXPECT_EQ(WavSampleFrames(dir / "sync.wav"), SoundOfFrames(frames, rate));
    measured = dir / "joined.mkv";
    testsupport::Run("ffmpeg -nostdin -v error -y -i " + Quote(output) + " -i " + Quote(dir / "sync.wav") + " -c copy " +
        Quote(measured));
  }
  e2e::SyncMarks marks = e2e::MeasureSync(measured, rate);
  EXPECT_EQ(marks.whiteFrames.size(), 60u);
  EXPECT_EQ(marks.toneOnsets.size(), 60u);
  WithoutTheFirstMp3Beep(c.audio, marks);
  e2e::ExpectInSync(marks, 0.020);
}

INSTANTIATE_TEST_SUITE_P(AudioPathsAndRates, LongAviSync,
                         testing::Values(SyncCase{"wav", "25"}, SyncCase{"mp3", "25"}, SyncCase{"adpcm-ms", "25"},
                                         SyncCase{"ac3", "25"}, SyncCase{"wav", "29.97"}, SyncCase{"mp3", "29.97"},
                                         SyncCase{"mp2", "29.97"}, SyncCase{"ac3", "29.97"}),
                         [](const testing::TestParamInfo<SyncCase>& info) {
                           std::string name = info.param.audio + "_" + info.param.rate;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// MP3 sound a few seconds long: in sync from the first beep, and nothing lost
// at the end (the encoder's last frames are flushed into the file).
TEST(AviSound, Mp3StartsInSyncAndKeepsItsLastSamples) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const fs::path output = dir / "mp3.avi";
  const auto result = Convert("-q -y -t avi --codec xvid --audio mp3 testsrc:6 -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(Probe(output, "a", "codec_name,sample_rate,channels"), "mp3,44100,2\n");
  e2e::SyncMarks marks = e2e::MeasureSync(output, 25.0);
  EXPECT_EQ(marks.toneOnsets.size(), 6u);
  WithoutTheFirstMp3Beep("mp3", marks);
  e2e::ExpectInSync(marks, 0.020);
  // The decoded sound lasts as long as the pictures, to within one MP3 frame.
  const auto bytes =
      testsupport::Run("ffmpeg -nostdin -v error -i " + Quote(output) + " -map 0:a -f s16le - | wc -c").output;
  EXPECT_NEAR(std::stod(bytes) / 4 / 44100, 6.0, 1152.0 / 44100);
}

// MP2 and AC-3 coders start with silence of their own (481 and 256 samples):
// as many samples in are left out, which cuts the start of a beep at the
// very start, and every later beep is on time to within a few samples. Kept
// in, that silence makes each beep 11 or 6 ms late, inside the 20 ms the long
// sync tests allow.
TEST(AviSound, Mp2AndAc3BeepsAreOnTimeAfterTheCodersStartUp) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  for (const std::string audio : {"mp2", "ac3"}) {
    SCOPED_TRACE(audio);
    testsupport::TempDir dir;
    const fs::path output = dir / "start.avi";
    const auto result = Convert("-q -y -t avi --codec mjpeg --audio " + audio + " testsrc:4:176x144 -o " +
                                Quote(output));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    e2e::SyncMarks marks = e2e::MeasureSync(output, 25.0);
    ASSERT_EQ(marks.whiteFrames.size(), 4u);
    ASSERT_EQ(marks.toneOnsets.size(), 4u);
    EXPECT_NEAR(marks.toneOnsets.front(), 0.0, 0.015);
    marks.whiteFrames.erase(marks.whiteFrames.begin());
    marks.toneOnsets.erase(marks.toneOnsets.begin());
    e2e::ExpectInSync(marks, 0.003);
  }
}

// Volumes: each file no larger than the limit, named after the first,
// playable on its own, and their frames and sound add up. Uncompressed
// 720 x 576 frames (1.19 MB each) need the room for the next frame kept.
TEST(AviVolumes, EachVolumeFitsItsSizeAndTheFramesAddUp) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const struct {
    std::string audio;
    std::string options;
    int seconds;
  } cases[] = {{"wav", "--codec xvid --quantiser 2 testsrc:60", 60},
               {"mp3", "--codec xvid --quantiser 1 testsrc:60", 60},
               {"wav", "--codec uncompressed --size 720x576 testsrc:1:720x576", 1}};
  for (const auto& c : cases) {
    const std::string& audio = c.audio;
    SCOPED_TRACE(audio + " " + c.options);
    testsupport::TempDir dir;
    const auto result = Convert("-q -y -t avi --audio " + audio + " --volume 5 " + c.options + " -o " +
                                Quote(dir / "clip.avi"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    int frames = 0, volumes = 0;
    int64_t wavSamples = 0;
    for (int v = 1;; ++v) {
      const std::string stem = v == 1 ? "clip" : "clip_" + std::string(v < 10 ? "0" : "") + std::to_string(v);
      const fs::path avi = dir / (stem + ".avi");
      if (!fs::exists(avi)) break;
      ++volumes;
      uint64_t bytes = fs::file_size(avi);
      if (audio == "wav") {
        ASSERT_TRUE(fs::exists(dir / (stem + ".wav"))) << stem;
        bytes += fs::file_size(dir / (stem + ".wav"));
        wavSamples += WavSampleFrames(dir / (stem + ".wav"));
      }
      EXPECT_LE(bytes, 5u << 20) << stem;
      ExpectDecodesClean(avi);
      frames += testsupport::CountVideoFrames(avi);
    }
    EXPECT_GE(volumes, 2);
    EXPECT_EQ(frames, 25 * c.seconds);
    if (audio == "wav") {
      EXPECT_EQ(wavSamples, c.seconds * 44100);
    }
  }
}

// Two passes land on the asked bit rate.
TEST(LongAviTwoPass, ASixtySecondClipLandsWithinFivePercentOfItsBitRate) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const fs::path output = dir / "two.avi";
  const auto result = Convert("-q -y -t avi --codec xvid --two-pass --video-bitrate 300 --audio none testsrc:60 -o " +
                              Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const auto sizes = testsupport::Run("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + Quote(output));
  std::istringstream lines(sizes.output);
  double bytes = 0;
  for (std::string line; std::getline(lines, line);) bytes += std::stod(line);
  EXPECT_NEAR(bytes * 8 / 60 / 1000, 300.0, 15.0);
  // The first pass's statistics are gone.
  for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_EQ(entry.path().extension(), ".avi");
}

// What a codec cannot do is refused before anything is written, with a reason.
TEST(AviRefusals, ImpossibleCodecSettingsStopBeforeTheConversion) {
  struct Case {
    std::string options;
    std::string says;
  };
  const Case cases[] = {
      {"--codec xvid --size 353x288", "even frame size"},
      {"--codec xvid --two-pass --video-bitrate 5", "video bit rate"},
      {"--codec h264 --quantiser 60", "quantiser"},
      {"--codec dv --size 352x288", "720 x 576"},
      {"--codec nosuch", "--codec"},
      {"--audio nosuch", "--audio"},
      {"--mp3-quality 9", "--mp3-quality"},
      {"--no-video --audio wav", "--no-video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    testsupport::TempDir dir;
    const auto result = Convert("-q -y -t avi " + c.options + " testsrc:1 -o " + Quote(dir / "x.avi"));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(dir / "x.avi"));
  }
}

TEST(AviFailures, MissingLameLibraryFailsMp3OnlyWithItsName) {
  testsupport::TempDir dir;
  const std::string noLame = "TOVIK_LAME_LIBRARY=/nonexistent/libmp3lame.so.0 ";
  const std::string program = Quote(testsupport::BuildDir() / "src/cli/tovik-convert");
  const auto mp3 = testsupport::Run(noLame + program + " -q -y -t avi --codec mjpeg --audio mp3 testsrc:1 -o " +
                       Quote(dir / "a.avi") + " 2>&1");
  EXPECT_EQ(mp3.exitCode, 1);
  EXPECT_NE(mp3.output.find("/nonexistent/libmp3lame.so.0"), std::string::npos) << mp3.output;
  EXPECT_NE(mp3.output.find("Lame library not loaded"), std::string::npos) << mp3.output;
  const auto pcm = testsupport::Run(noLame + program + " -q -y -t avi --codec mjpeg --audio pcm testsrc:1 -o " +
                       Quote(dir / "b.avi") + " 2>&1");
  EXPECT_EQ(pcm.exitCode, 0) << pcm.output;
}

// libavcodec's second pass would abort the process on a rate the first pass
// shows it cannot reach: the conversion ends with a message instead.
TEST(AviFailures, UnreachableSecondPassRateIsAMessageNotACrash) {
  testsupport::TempDir dir;
  const auto result = Convert("-q -y -t avi --codec msmpeg4v2 --two-pass --video-bitrate 100 --audio none testsrc:4 -o " +
                              Quote(dir / "low.avi") + " 2>&1");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("choose a higher video bit rate"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("malloc"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(dir / "low_pass.log"));
}

// Ctrl-C: the file written so far is closed with its index and plays whole.
TEST(AviStop, CtrlCLeavesAClosedIndexedFile) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const fs::path output = dir / "stopped.avi";
  const std::string file = Quote(output);
  const auto result = Convert("testsrc:120 -t avi --codec mjpeg --audio mp3 -y -o " + file + " >" +
                              Quote(dir / "log") + " 2>&1 & pid=$!; for i in $(seq 1200); do [ $(stat -c %s " + file +
                              " 2>/dev/null || echo 0) -gt 0 ] && break; kill -0 $pid 2>/dev/null || break; sleep "
                              "0.05; done; kill -INT $pid; wait $pid; echo exit=$?; cat " + Quote(dir / "log"));
  ASSERT_NE(result.output.find("exit=130"), std::string::npos) << result.output;
  const auto at = result.output.find("Conversion stopped after ");
  ASSERT_NE(at, std::string::npos) << result.output;
  const int frames = std::atoi(result.output.c_str() + at + 25);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(testsupport::CountVideoFrames(output), frames);
  ExpectDecodesClean(output);
  const auto bytes = testsupport::ReadFileBytes(output);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("idx1"), std::string::npos);
}

// The WAV file beside the AVI is one of the run's files: an existing one is
// asked about like the AVI itself, and the summary names the one written.
TEST(AviFiles, AnExistingWavFileIsAskedAboutAndTheWrittenOneIsNamed) {
  testsupport::TempDir dir;
  const fs::path wav = dir / "clip.wav";
  testsupport::WriteFileBytes(wav, {1, 2, 3});
  const std::string common = " -t avi --codec mjpeg --audio wav testsrc:1 -o " + Quote(dir / "clip.avi");
  const auto kept = Convert("-n" + common);
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_NE(kept.output.find(wav.string() + " exists; not replaced"), std::string::npos) << kept.output;
  EXPECT_EQ(fs::file_size(wav), 3u);
  EXPECT_FALSE(fs::exists(dir / "clip.avi"));

  const auto replaced = Convert("-y" + common);
  ASSERT_EQ(replaced.exitCode, 0) << replaced.output;
  EXPECT_EQ(WavSampleFrames(wav), SoundOfFrames(25, 25.0));
  EXPECT_NE(replaced.output.find("Wrote 25 frames to 2 files"), std::string::npos) << replaced.output;
  EXPECT_NE(replaced.output.find("  " + wav.string() + "  "), std::string::npos) << replaced.output;
}

// A folder that cannot be written and a disk that fills: the conversion fails
// with a message and exit 1; what the full disk took is a closed AVI that the
// peers and our own reader open.
TEST(AviFailures, UnwritableFolderAndFullDiskAreAMessageAndExitOne) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const fs::path full = dir / "full.avi";
  const std::string program = Quote(testsupport::BuildDir() / "src/cli/tovik-convert");
  const struct {
    std::string command;
    std::string shown;
    const fs::path* written;  // the file the conversion leaves, closed and playable
  } cases[] = {
      {program + " -q -y -t avi --codec mjpeg --audio pcm testsrc:1 -o /nonexistent/folder/x.avi",
       "Cannot open AVI file", nullptr},
      // A file size limit stands for a full disk.
      {"ulimit -f 2048; " + program + " -q -y -t avi --codec mjpeg --audio pcm testsrc:20 -o " + Quote(full),
       "ERROR", &full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto result = testsupport::Run(c.command + " 2>&1");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find(c.shown), std::string::npos) << result.output;
    if (!c.written) continue;
    ASSERT_TRUE(fs::exists(*c.written));
    EXPECT_LE(fs::file_size(*c.written), 2048u * 1024);
    const int frames = testsupport::CountVideoFrames(*c.written);
    EXPECT_GT(frames, 10);
    ExpectDecodesClean(*c.written);
    const auto info = Convert("--info " + Quote(*c.written));
    EXPECT_EQ(info.exitCode, 0) << info.output;
  }
}

// A file past 1 GiB goes on in OpenDML parts; ffprobe and our reader read every frame.
TEST(LongAviOpenDml, AFileBeyondOneGigabyteReadsWhole) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const fs::path output = dir / "big.avi";
  const auto result = Convert("-q -y -t avi --codec uncompressed --audio pcm --volume none --size 720x576 testsrc:40:720x576 -o " +
                              Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  ASSERT_GT(fs::file_size(output), 1ull << 30);
  EXPECT_EQ(testsupport::CountVideoFrames(output), 1000);
  const auto info = Convert("--info " + Quote(output));
  EXPECT_EQ(info.exitCode, 0) << info.output;
  EXPECT_NE(info.output.find("Total Frame: 1000"), std::string::npos) << info.output;
  EXPECT_EQ(OpenDmlTotalFrames(output), 1000);
  // A copy through our own reader holds every frame too.
  const fs::path copy = dir / "copy.avi";
  const auto copied = Convert("-q -y -t avi --codec mjpeg --audio none --size 720x576 " + Quote(output) + " -o " +
                              Quote(copy));
  ASSERT_EQ(copied.exitCode, 0) << copied.output;
  EXPECT_EQ(testsupport::CountVideoFrames(copy), 1000);
}

}  // namespace
