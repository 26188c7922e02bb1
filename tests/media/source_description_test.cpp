// Each source says how its pictures were shot (field order), their pixel
// shape and the turn that shows them upright, from files made by ffmpeg the
// way cameras, DV captures, TV recordings and phones write them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "base/field_order.h"
#include "media/open_video_source.h"
#include "media/video_object.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"

namespace {

using testsupport::ShellQuote;

// 0.4 s of grey, bright rows in the top field and dark in the bottom one.
const char kFields[] = "color=c=gray:s=720x576:r=25:d=0.4,geq=lum='if(mod(Y\\,2)\\,60\\,200)':cb=128:cr=128";
const char kSound[] = " -f lavfi -i sine=r=48000:d=0.4 -c:a pcm_s16le -ac 2 ";

struct DescriptionCase {
  const char* what;
  const char* file;
  std::string ffmpegArguments;  // between the inputs and the output name
  const char* reader;
  int32_t fieldOrder;
  double displayAspect;  // width over height on the display, as stored
};

void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.what; }

class SourceDescription : public testing::TestWithParam<DescriptionCase> {};

TEST_P(SourceDescription, FieldOrderAndPixelShapeAreTheFilesOwn) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  const DescriptionCase& c = GetParam();
  testsupport::TempDir dir;
  const auto file = dir / c.file;
  const auto made = testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i \"" + std::string(kFields) + "\" " +
                                     c.ffmpegArguments + " " + ShellQuote(file.string()));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  ScriptedMessageBackend messages;
  std::unique_ptr<TOrvoVideoObject> source(OpenPreparedVideoSource(file.c_str()));
  ASSERT_TRUE(source);
  EXPECT_STREQ(source->ReaderName(), c.reader);
  EXPECT_EQ(source->nFieldOrder, c.fieldOrder);
  EXPECT_NEAR(source->nWidth * source->dSampleAspect / source->nHeight / c.displayAspect, 1.0, 0.02);
  EXPECT_EQ(source->nRotation, 0);
}

const std::string kDv = " -vf format=yuv420p -c:v dvvideo ";

INSTANTIATE_TEST_SUITE_P(
    Files, SourceDescription,
    testing::Values(
        DescriptionCase{"PAL DV in AVI, 4:3", "dv43.avi", std::string(kSound) + kDv + "-aspect 4:3", "AVI file reader",
                        tovik::kFieldOrderBottomFirst, 4.0 / 3.0},
        DescriptionCase{"PAL DV in AVI, 16:9", "dv169.avi", std::string(kSound) + kDv + "-aspect 16:9",
                        "AVI file reader", tovik::kFieldOrderBottomFirst, 16.0 / 9.0},
        DescriptionCase{"NTSC DV in AVI, 16:9", "ntsc.avi",
                        std::string(kSound) + " -vf scale=720:480,fps=30000/1001,format=yuv411p -c:v dvvideo "
                                              "-aspect 16:9",
                        "AVI file reader", tovik::kFieldOrderBottomFirst, 16.0 / 9.0},
        DescriptionCase{"raw DV", "tape.dv", kDv + "-aspect 4:3 -f dv", "media-stream reader (FFmpeg)",
                        tovik::kFieldOrderBottomFirst, 4.0 / 3.0},
        DescriptionCase{"MPEG-2 in TS, top field first", "dvb.ts",
                        "-vf setfield=tff,format=yuv420p -c:v mpeg2video -flags +ilme+ildct -top 1 -f mpegts",
                        "media-stream reader (FFmpeg)", tovik::kFieldOrderTopFirst, 1.25},
        DescriptionCase{"Y4M, bottom field first", "camera.y4m", "-vf setfield=bff,format=yuv420p",
                        "media-stream reader (FFmpeg)", tovik::kFieldOrderBottomFirst, 1.25},
        DescriptionCase{"MJPEG AVI", "film.avi", std::string(kSound) + "-c:v mjpeg", "AVI file reader",
                        tovik::kFieldOrderProgressive, 1.25}));

// An MP4 whose track header holds the matrix (cos, sin; -sin, cos) of angle.
std::filesystem::path TurnedMp4(const testsupport::TempDir& dir, const char* name, double angle) {
  const auto file = dir / name;
  const auto made = testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=320x180:r=30:d=0.3 "
                                     "-c:v mpeg4 " + ShellQuote(file.string()));
  EXPECT_EQ(made.exitCode, 0) << made.output;
  auto bytes = testsupport::ReadFileBytes(file);
  const std::string box = "tkhd";
  const auto at = std::search(bytes.begin(), bytes.end(), box.begin(), box.end());
  EXPECT_NE(at, bytes.end());
  EXPECT_EQ(at[4], 0);  // version 0: the matrix is 40 bytes into the box's fields
  const double r = angle * 3.14159265358979 / 180;
  const int32_t a = static_cast<int32_t>(std::lround(std::cos(r) * 65536)),
                b = static_cast<int32_t>(std::lround(std::sin(r) * 65536));
  const int32_t matrix[9] = {a, b, 0, -b, a, 0, 0, 0, 0x40000000};
  auto field = at + 4 + 40;
  for (const int32_t value : matrix)
    for (int shift = 24; shift >= 0; shift -= 8) *field++ = static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift);
  testsupport::WriteFileBytes(file, bytes);
  return file;
}

TEST(SourceDescription, PhoneVideoSaysTheTurnThatShowsItUpright) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  testsupport::TempDir dir;
  // A portrait phone video stores its pictures on their side and the matrix
  // of 90 degrees (0, 1; -1, 0): shown a quarter turn clockwise, as ffmpeg does.
  const struct {
    double matrixAngle;
    int32_t rotation;
    bool warned;
  } cases[] = {{90, 90, false}, {-90, 270, false}, {180, 180, false}, {45, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.matrixAngle);
    ScriptedMessageBackend messages;
    const auto file = TurnedMp4(dir, "phone.mp4", c.matrixAngle);
    std::unique_ptr<TOrvoVideoObject> source(OpenPreparedVideoSource(file.c_str()));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->nRotation, c.rotation);
    EXPECT_EQ(source->nWidth, 320);
    EXPECT_EQ(messages.Texts(MessageKind::Warning).size(), c.warned ? 1u : 0u);
  }
}

}  // namespace
