// Independent decoders accept every output type's stream with as many
// pictures as frames went in, and what they decode equals the encoder's own
// reconstruction (any wrong type, vector, skip, quantiser or code would show
// as a far lower PSNR).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>

#include "encode_fixture.h"
#include "test_support.h"

using testsupport::Run;
using testsupport::ShellQuote;

namespace {

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0) return 99.0;
  return 10 * std::log10(255.0 * 255.0 * n / sum);
}

std::vector<std::vector<uint8_t>> SplitFrames(const std::vector<uint8_t>& bytes, size_t frameBytes) {
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
    frames.emplace_back(bytes.begin() + at, bytes.begin() + at + frameBytes);
  return frames;
}

// ffmpeg, stopping at the first error; frames as I420.
std::vector<std::vector<uint8_t>> DecodeWithFfmpeg(const std::filesystem::path& stream, int w, int h,
                                                   std::string& errors) {
  const std::filesystem::path out = stream.string() + ".ffmpeg.yuv";
  const auto r = Run("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(stream.string()) +
                     " -f rawvideo -pix_fmt yuv420p -fps_mode passthrough -y " + ShellQuote(out.string()));
  errors = r.exitCode == 0 ? r.output : "exit " + std::to_string(r.exitCode) + ": " + r.output;
  return SplitFrames(testsupport::ReadFileBytes(out), size_t(w) * h * 3 / 2);
}

// libmpeg2 writes each picture as a PGM: luma rows, then rows of U and V
// side by side. Frames come back as I420.
std::vector<std::vector<uint8_t>> DecodeWithMpeg2dec(const std::filesystem::path& stream, int w, int h,
                                                     std::string& errors) {
  const std::filesystem::path out = stream.string() + ".pgm";
  const auto r = Run("mpeg2dec -o pgmpipe " + ShellQuote(stream.string()) + " > " + ShellQuote(out.string()));
  // Beyond its banner and its frame count, anything it says is a complaint.
  errors = r.exitCode == 0 ? "" : "exit " + std::to_string(r.exitCode) + "\n";
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line.rfind("libmpeg2-", 0) != 0 && line.find(" frames decoded in ") == std::string::npos)
      errors += line + "\n";
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(out);
  std::vector<std::vector<uint8_t>> frames;
  size_t at = 0;
  while (at < bytes.size()) {
    int lines = 0;
    while (lines < 3 && at < bytes.size())
      if (bytes[at++] == '\n') ++lines;
    if (at + size_t(w) * h * 3 / 2 > bytes.size()) break;
    std::vector<uint8_t> frame(size_t(w) * h * 3 / 2);
    std::copy(bytes.begin() + at, bytes.begin() + at + size_t(w) * h, frame.begin());
    const uint8_t* chroma = bytes.data() + at + size_t(w) * h;
    uint8_t* u = frame.data() + size_t(w) * h;
    uint8_t* v = u + size_t(w / 2) * (h / 2);
    for (int r = 0; r < h / 2; ++r) {
      std::copy(chroma + size_t(r) * w, chroma + size_t(r) * w + w / 2, u + size_t(r) * (w / 2));
      std::copy(chroma + size_t(r) * w + w / 2, chroma + size_t(r + 1) * w, v + size_t(r) * (w / 2));
    }
    frames.push_back(std::move(frame));
    at += size_t(w) * h * 3 / 2;
  }
  return frames;
}

struct PeerCase {
  const char* name;
  int type, width, height;
  double rate;
  bool pulldown;
  int frames;
  int searchRangeStep = 0;
  int cpuVariant = 0;
  int dctMethod = 0;
  int nonIntraMatrixSet = 0;
  videotest::Content content = videotest::Content::Moving;
  int bitRateKbit = 0;  // 0: the type's preset
  int fieldOrder = tovik::kFieldOrderProgressive;
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class PeerDecode : public testing::TestWithParam<PeerCase> {};

TEST_P(PeerDecode, DecodersAgreeWithTheReconstruction) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "mpeg2dec");
  const PeerCase& c = GetParam();
  videoharness::EncodeOptions o = videotest::Options(c.type, c.width, c.height, c.rate);
  o.pulldown = c.pulldown;
  o.searchRangeStep = c.searchRangeStep;
  o.cpuVariant = c.cpuVariant;
  o.dctMethod = c.dctMethod;
  o.nonIntraMatrixSet = c.nonIntraMatrixSet;
  o.bitRateKbit = c.bitRateKbit;
  o.fieldOrder = c.fieldOrder;
  const videotest::Encoded e = videotest::EncodeFrames(o, c.frames, c.content);
  ASSERT_TRUE(e.ok);
  ASSERT_EQ(e.reconstruction.size(), size_t(c.frames));
  // Interlaced pictures take both field tools somewhere, progressive ones never.
  int fieldPredicted = 0, fieldDct = 0;
  for (const videoharness::CodedPicture& p : e.pictures) {
    fieldPredicted += p.fieldPredicted;
    fieldDct += p.fieldDct;
  }
  if (c.fieldOrder == tovik::kFieldOrderProgressive || c.pulldown) {
    EXPECT_EQ(fieldPredicted + fieldDct, 0);
  } else {
    EXPECT_GT(fieldPredicted, 0);
    EXPECT_GT(fieldDct, 0);
  }

  testsupport::TempDir dir;
  const std::filesystem::path stream = dir / (c.type < 2 ? "out.m1v" : "out.m2v");
  testsupport::WriteFileBytes(stream, e.stream);
  const size_t frameBytes = size_t(c.width) * c.height * 3 / 2;
  std::string errors;
  for (int decoder = 0; decoder < 2; ++decoder) {
    SCOPED_TRACE(decoder == 0 ? "ffmpeg" : "mpeg2dec");
    const auto decoded = decoder == 0 ? DecodeWithFfmpeg(stream, c.width, c.height, errors)
                                      : DecodeWithMpeg2dec(stream, c.width, c.height, errors);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(decoded.size(), size_t(c.frames));
    double worst = 99;
    for (int d = 0; d < c.frames; ++d) {
      const double psnr = Psnr(decoded[d].data(), e.reconstruction.at(d).data(), frameBytes);
      worst = std::min(worst, psnr);
      EXPECT_GE(psnr, 45.0) << "display frame " << d;
    }
    std::printf("%s %s: worst PSNR %.2f dB over %d frames, %zu bytes\n", c.name,
                decoder == 0 ? "ffmpeg" : "mpeg2dec", worst, c.frames, e.stream.size());
  }
}

// Small frames where the type allows any multiple of 16; the disc types at
// their real sizes, shortly. Frame counts leave one or two frames in the ring
// at the end so that the end of a sequence is always covered.
INSTANTIATE_TEST_SUITE_P(
    Types, PeerDecode,
    testing::Values(PeerCase{"Mpeg1", 0, 96, 64, 25, false, 32},
                    PeerCase{"Vcd", 1, 352, 288, 25, false, 17},
                    PeerCase{"Mpeg2", 2, 128, 96, 25, false, 33},
                    PeerCase{"Mpeg2Ntsc", 2, 128, 96, 30000.0 / 1001, false, 31},
                    PeerCase{"Svcd", 3, 480, 576, 25, false, 14},
                    PeerCase{"Dvd", 4, 720, 576, 25, false, 15},
                    PeerCase{"DvdPulldown", 4, 720, 480, 24000.0 / 1001, true, 14},
                    PeerCase{"Mpeg2Pulldown", 2, 64, 64, 24000.0 / 1001, true, 32},
                    // The widest search (f_code 4), the portable variant, the
                    // double-precision transform and the flat matrix.
                    PeerCase{"Mpeg1WideSearch", 0, 160, 96, 25, false, 17, 3, 3, 2, 1},
                    PeerCase{"Mpeg2WideSearch", 2, 160, 96, 25, false, 17, 3, 0, 1, 0},
                    // A pan beyond the default window: vectors found by
                    // prediction, f_codes grown for them (MPEG-1: one per direction).
                    PeerCase{"Mpeg1Pan", 0, 176, 144, 25, false, 17, 0, 0, 0, 1, videotest::Content::Panning},
                    PeerCase{"Mpeg2Pan", 2, 160, 128, 25, false, 17, 0, 0, 0, 0, videotest::Content::Panning},
                    // Noise at the disc types' rates: coarser quantisers per
                    // macroblock, pictures coded again; with far too little
                    // rate, macroblocks without residual and copied pictures.
                    PeerCase{"DvdNoise", 4, 720, 576, 25, false, 16, 0, 0, 0, 0, videotest::Content::Noise},
                    PeerCase{"Mpeg1Noise", 0, 352, 288, 25, false, 16, 0, 0, 0, 0, videotest::Content::Noise},
                    PeerCase{"SvcdNoiseStarved", 3, 480, 576, 25, false, 16, 0, 0, 0, 0, videotest::Content::Noise,
                             600},
                    PeerCase{"Mpeg2NoiseStarved", 2, 64, 64, 25, false, 16, 0, 0, 0, 0, videotest::Content::Noise, 8},
                    // Interlaced pictures: field and frame DCT, the alternate
                    // scan; both field orders, every transform and variant.
                    PeerCase{"DvdInterlaced", 4, 720, 576, 25, false, 15, 0, 0, 0, 0, videotest::Content::Interlaced, 0,
                             tovik::kFieldOrderTopFirst},
                    PeerCase{"SvcdInterlaced", 3, 480, 576, 25, false, 14, 0, 0, 0, 0, videotest::Content::Interlaced,
                             0, tovik::kFieldOrderBottomFirst},
                    PeerCase{"Mpeg2InterlacedPortable", 2, 160, 128, 25, false, 17, 0, 3, 1, 1,
                             videotest::Content::Interlaced, 0, tovik::kFieldOrderTopFirst},
                    PeerCase{"Mpeg2InterlacedDouble", 2, 160, 128, 25, false, 17, 0, 0, 2, 0,
                             videotest::Content::Interlaced, 0, tovik::kFieldOrderBottomFirst},
                    PeerCase{"Mpeg2InterlacedStarved", 2, 160, 128, 25, false, 16, 0, 0, 0, 0,
                             videotest::Content::Interlaced, 40, tovik::kFieldOrderTopFirst}),
    [](const testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// What a viewer sees against what went in: each type at its preset's size
// and rates, on ffmpeg's moving test pattern (two seconds, so that VCD's
// rate control runs through several groups of pictures), decoded by ffmpeg.
// A rate-control fault that starves pictures and stuffs them back up to the
// rate would pass every size check but not this.
struct QualityCase {
  const char* name;
  int type, width, height;
  double worstLumaDb;  // no frame below
  double meanLumaDb;
  double meanChromaDb;
};

void PrintTo(const QualityCase& c, std::ostream* os) { *os << c.name; }

class SourceQuality : public testing::TestWithParam<QualityCase> {};

TEST_P(SourceQuality, PresetKeepsThePictureOfAKnownClip) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  const QualityCase& c = GetParam();
  constexpr int kFrames = 50;
  testsupport::TempDir dir;
  const std::filesystem::path source = dir / "source.yuv";
  const auto made = testsupport::Run("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + std::to_string(c.width) + "x" +
                        std::to_string(c.height) + ":rate=25 -frames:v " + std::to_string(kFrames) +
                        " -f rawvideo -pix_fmt yuv420p -y " + ShellQuote(source.string()));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const size_t frameBytes = size_t(c.width) * c.height * 3 / 2;
  const auto frames = SplitFrames(testsupport::ReadFileBytes(source), frameBytes);
  ASSERT_EQ(frames.size(), size_t(kFrames));

  videoharness::EncodeOptions o = videotest::Options(c.type, c.width, c.height);
  o.keepReconstruction = false;
  videoharness::StreamEncoder encoder(o);
  ASSERT_TRUE(encoder.Start());
  for (const auto& frame : frames) ASSERT_TRUE(encoder.PutFrame(frame));
  ASSERT_TRUE(encoder.Finish());
  const std::filesystem::path stream = dir / (c.type < 2 ? "out.m1v" : "out.m2v");
  testsupport::WriteFileBytes(stream, encoder.Stream());
  std::string errors;
  const auto decoded = DecodeWithFfmpeg(stream, c.width, c.height, errors);
  EXPECT_EQ(errors, "");
  ASSERT_EQ(decoded.size(), size_t(kFrames));

  const size_t luma = size_t(c.width) * c.height;
  double worst = 99, lumaSum = 0, chromaSum = 0;
  for (int d = 0; d < kFrames; ++d) {
    const double y = Psnr(decoded[d].data(), frames[d].data(), luma);
    worst = std::min(worst, y);
    lumaSum += y;
    chromaSum += Psnr(decoded[d].data() + luma, frames[d].data() + luma, frameBytes - luma);
  }
  std::printf("%s: luma PSNR worst %.2f dB, mean %.2f dB; chroma mean %.2f dB; %.0f kbit/s\n", c.name, worst,
              lumaSum / kFrames, chromaSum / kFrames, encoder.Stream().size() * 8.0 * 25 / kFrames / 1000);
  EXPECT_GE(worst, c.worstLumaDb);
  EXPECT_GE(lumaSum / kFrames, c.meanLumaDb);
  EXPECT_GE(chromaSum / kFrames, c.meanChromaDb);
}

INSTANTIATE_TEST_SUITE_P(Presets, SourceQuality,
                         // VCD gives 37.0 dB worst, 39.8 mean and 37.8 chroma today; halving
                         // its picture targets (the rate then kept by stuffing) gives 35.9,
                         // 38.3 and 36.4. On this calm clip the variable-rate types stay at
                         // quantiser 8: 41.5 to 45 dB worst (chroma 40 to 42.3), their floors
                         // 1.5 to 3 dB below.
                         testing::Values(QualityCase{"Mpeg1", 0, 352, 288, 40, 41, 37},
                                         QualityCase{"Vcd", 1, 352, 288, 36.2, 39, 37},
                                         QualityCase{"Mpeg2", 2, 720, 576, 42, 43, 39},
                                         QualityCase{"Svcd", 3, 480, 576, 40, 41, 38},
                                         QualityCase{"Dvd", 4, 720, 576, 42, 43, 39}),
                         [](const testing::TestParamInfo<QualityCase>& info) { return std::string(info.param.name); });

// Still frames make whole rows of skipped macroblocks (address escapes at 720
// pels) and P pictures with nothing but the forward zero vector.
TEST(PeerDecodeStill, SkippedMacroblocksDecode) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  for (int type : {kOutputTypeMPEG1, kOutputTypeMPEG2}) {
    const videotest::Encoded e = videotest::EncodeFrames(videotest::Options(type, 720, 32), 10, videotest::Content::Still);
    ASSERT_TRUE(e.ok);
    // Each P and B picture is a few bytes per row.
    for (size_t c = 1; c < e.pictures.size(); ++c) EXPECT_LT(e.pictures[c].bytes, 200u) << c;
    testsupport::TempDir dir;
    const std::filesystem::path stream = dir / "still.mpv";
    testsupport::WriteFileBytes(stream, e.stream);
    std::string errors;
    const auto decoded = DecodeWithFfmpeg(stream, 720, 32, errors);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(decoded.size(), 10u);
    for (int d = 0; d < 10; ++d)
      EXPECT_GE(Psnr(decoded[d].data(), e.reconstruction.at(d).data(), decoded[d].size()), 45.0) << d;
  }
}

}  // namespace
