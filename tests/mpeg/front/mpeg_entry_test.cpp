#include "mpeg/front/mpeg_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/messages/engine_report.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"

namespace {

using testsupport::CountVideoFrames;
using testsupport::ShellQuote;
using testsupport::TempDir;

// The arguments of MPEGEncInit, VCD-like by default and small.
struct InitArgs {
  std::string path;
  int type = 1;
  int frameLimit = 0x7FFFFFFF;
  int width = 176;
  int height = 144;
  int searchRangeStep = 0;
  int cpuVariant = 0;
  int dctMethod = 0;
  int vbv = 20;
  int chromaFormat = 1;
  int videoKbps = 1150;
  int maxVideoKbps = 2600;
  int audioIndex = 11;
  double frameRate = 25.0;
  double muxFactor = 1.014;
  int noOverwritePrompt = 1;
  int pulldown = 0;
  int matrixSet = 0;
};

int Init(const InitArgs& a) {
  return MPEGEncInit(a.path.c_str(), a.type, a.frameLimit, a.width, a.height, a.searchRangeStep, a.cpuVariant,
                     a.dctMethod, a.vbv, a.chromaFormat, a.videoKbps, a.maxVideoKbps, a.audioIndex, a.frameRate,
                     a.muxFactor, a.noOverwritePrompt, a.pulldown, a.matrixSet);
}

// Hands over `frames` grey frames with their share of a quiet tone.
int PutFrames(int frames, int width, int height, int valuesPerFrame = 3528) {
  std::vector<uint8_t> y(width * height), c(width * height);
  std::vector<int16_t> sound(valuesPerFrame);
  for (int f = 0; f < frames; ++f) {
    std::fill(y.begin(), y.end(), static_cast<uint8_t>(40 + 5 * f));
    std::fill(c.begin(), c.end(), 128);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>((i % 50) * 100);
    if (!MPEGEncPutFrame(y.data(), c.data(), c.data(), sound.data(), static_cast<int>(sound.size()))) return f;
  }
  return frames;
}

class MpegEntry : public testing::Test {
 protected:
  void SetUp() override { MPEGEncClearReport(); }
  void TearDown() override { MPEGEncFinish(); }
  ScriptedMessageBackend messages;
  TempDir dir;
};

TEST_F(MpegEntry, RefusesParametersWithTheirMessages) {
  struct Case {
    const char* name;
    void (*change)(InitArgs&);
    const char* error;
  };
  const Case cases[] = {
      {"height 280", [](InitArgs& a) { a.height = 280; }, "MPEGEnc: Invalid dimension (must be multiple of 16)"},
      {"width 0", [](InitArgs& a) { a.width = 0; }, "MPEGEnc: Invalid dimension (must be multiple of 16)"},
      {"chroma 2", [](InitArgs& a) { a.chromaFormat = 2; }, "MPEGEnc: Invalid chroma format (Only 444 or 420 allowed)"},
      {"24.5 frames/s", [](InitArgs& a) { a.frameRate = 24.5; }, "MPEGEnc: Invalid frame rate."},
      {"variant 2", [](InitArgs& a) { a.cpuVariant = 2; }, "MPEGEnc: Execute P4 release of VUVo"},
      {"variant 4", [](InitArgs& a) { a.cpuVariant = 4; }, nullptr},
      {"variant -1", [](InitArgs& a) { a.cpuVariant = -1; }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.Clear();
    InitArgs args;
    args.path = (dir / "refused.mpg").string();
    c.change(args);
    EXPECT_EQ(Init(args), 0);
    const auto errors = messages.Texts(MessageKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    if (c.error) {
      EXPECT_EQ(errors[0], c.error);
    }
    EXPECT_EQ(messages.Shown()[0].caption, "ERROR");
    EXPECT_FALSE(std::filesystem::exists(args.path));
  }
}

TEST_F(MpegEntry, FrameRatesAndPulldown) {
  InitArgs film;
  film.path = (dir / "film.mpg").string();
  film.frameRate = 24000.0 / 1001;
  film.pulldown = 1;
  EXPECT_EQ(Init(film), 1);
  EXPECT_TRUE(messages.Shown().empty());
  MPEGEncFinish();
  messages.Clear();

  InitArgs pal = film;
  pal.frameRate = 25.0;
  EXPECT_EQ(Init(pal), 1);
  ASSERT_EQ(messages.Texts(MessageKind::Warning),
            std::vector<std::string>{"MPEGEnc: Pulldown 3:2 cannot be performed, check frame rate."});
  for (const auto& m : messages.Shown()) {
    if (m.kind == MessageKind::Warning) {
      EXPECT_EQ(m.caption, "Warning");
    }
  }
}

TEST_F(MpegEntry, QuestionsDecideWhetherToWrite) {
  // VCD with a VBV size other than 20: No writes nothing.
  InitArgs vcd;
  vcd.path = (dir / "vbv.mpg").string();
  vcd.vbv = 23;
  messages.QueueAnswer(false);
  EXPECT_EQ(Init(vcd), 0);
  ASSERT_EQ(messages.Texts(MessageKind::QuestionYesNo).size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text,
            "20 is recommended for vbv buffer size when encoding MPEG1 VCD.\nWatch out for vbv underflow ! Continue ?");
  EXPECT_EQ(messages.Shown()[0].caption, "Select Output");
  EXPECT_FALSE(std::filesystem::exists(vcd.path));
  // Yes encodes with 23.
  messages.Clear();
  messages.QueueAnswer(true);
  ASSERT_EQ(Init(vcd), 1);
  EXPECT_EQ(PutFrames(4, vcd.width, vcd.height), 4);
  MPEGEncFinish();
  EXPECT_TRUE(std::filesystem::exists(vcd.path));

  // SVCD asks for 112.
  messages.Clear();
  InitArgs svcd = vcd;
  svcd.type = 3;
  svcd.path = (dir / "svcd.mpg").string();
  svcd.vbv = 20;
  EXPECT_EQ(Init(svcd), 0);
  EXPECT_EQ(messages.Shown().at(0).text,
            "112 is recommended for vbv buffer size when encoding MPEG2 SVCD.\nWatch out for vbv underflow ! Continue ?");

  // An existing file: the overwrite question, and No leaves it alone.
  messages.Clear();
  InitArgs again;
  again.path = vcd.path;
  again.noOverwritePrompt = 0;
  const auto before = std::filesystem::file_size(again.path);
  EXPECT_EQ(Init(again), 0);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, again.path + " already exists\nOverwrite ?");
  EXPECT_EQ(messages.Shown()[0].caption, "Select Output");
  EXPECT_EQ(std::filesystem::file_size(again.path), before);
}

TEST_F(MpegEntry, EveryFrameHandedOverIsCoded) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  // Frame counts that end inside a group of three still code every frame,
  // and the file ends with the sequence end code.
  for (int frames : {1, 2, 5, 6, 7}) {
    SCOPED_TRACE(frames);
    InitArgs args;
    args.path = (dir / ("count" + std::to_string(frames) + ".mpg")).string();
    ASSERT_EQ(Init(args), 1);
    ASSERT_EQ(PutFrames(frames, args.width, args.height), frames);
    MPEGEncFinish();
    EXPECT_EQ(CountVideoFrames(args.path), frames);
    EXPECT_EQ(testsupport::Run("ffmpeg -v error -i " + ShellQuote(args.path) + " -f null -").output, "");
  }
}

TEST_F(MpegEntry, FrameLimitAndTooMuchSound) {
  InitArgs args;
  args.path = (dir / "limit.mpg").string();
  args.frameLimit = 4;
  ASSERT_EQ(Init(args), 1);
  EXPECT_EQ(PutFrames(6, args.width, args.height), 4);
  MPEGEncFinish();
  EXPECT_EQ(CountVideoFrames(args.path), 4);

  args.path = (dir / "loud.mpg").string();
  args.frameLimit = 0x7FFFFFFF;
  ASSERT_EQ(Init(args), 1);
  EXPECT_EQ(PutFrames(1, args.width, args.height, 100002), 0);
  EXPECT_EQ(messages.Texts(MessageKind::Error), std::vector<std::string>{"MPEGEnc: Too much audio samples."});
}

TEST_F(MpegEntry, FullSizeChromaIsFilteredTo420) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  // Chroma format 3: U and V come at the luma size. A frame whose chroma is
  // blue-ish on the left half and red-ish on the right decodes that way.
  InitArgs args;
  args.path = (dir / "444.mpg").string();
  args.chromaFormat = 3;
  ASSERT_EQ(Init(args), 1);
  const int w = args.width, h = args.height;
  std::vector<uint8_t> y(w * h, 120), u(w * h), v(w * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      u[r * w + c] = c < w / 2 ? 200 : 60;
      v[r * w + c] = c < w / 2 ? 60 : 200;
    }
  std::vector<int16_t> sound(3528, 0);
  for (int f = 0; f < 4; ++f) ASSERT_EQ(MPEGEncPutFrame(y.data(), u.data(), v.data(), sound.data(), 3528), 1);
  MPEGEncFinish();

  const auto raw = dir / "444.yuv";
  testsupport::Run("ffmpeg -v error -i " + ShellQuote(args.path) + " -frames:v 1 -pix_fmt yuv420p -f rawvideo " +
                   ShellQuote(raw.string()));
  const auto planes = testsupport::ReadFileBytes(raw);
  ASSERT_EQ(planes.size(), size_t(w * h * 3 / 2));
  const uint8_t* cb = planes.data() + w * h;
  const uint8_t* cr = cb + w * h / 4;
  const int row = h / 4, cw = w / 2;
  EXPECT_NEAR(cb[row * cw + cw / 4], 200, 6);
  EXPECT_NEAR(cb[row * cw + 3 * cw / 4], 60, 6);
  EXPECT_NEAR(cr[row * cw + cw / 4], 60, 6);
  EXPECT_NEAR(cr[row * cw + 3 * cw / 4], 200, 6);
}

TEST_F(MpegEntry, MissingOutputFolderIsReported) {
  InitArgs args;
  args.path = (dir / "no such folder" / "out.mpg").string();
  ASSERT_EQ(Init(args), 1);  // the file is created with the first packs
  EXPECT_LT(PutFrames(10, args.width, args.height), 10);
  EXPECT_EQ(messages.Texts(MessageKind::Error),
            std::vector<std::string>{"MPEGEnc: Unable to open program file " + args.path +
                                     ". (No such file or directory)"});
}

// A disk that fills up: the failed write ends the output as failed, with the
// system's reason, whether it happens at a frame or at the closing flush.
TEST_F(MpegEntry, AFullDiskFailsTheOutput) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const int frames : {4, 300}) {  // flushed only at the end; flushed while frames arrive
    SCOPED_TRACE(frames);
    messages.Clear();
    InitArgs args;
    args.path = "/dev/full";
    ASSERT_EQ(Init(args), 1);
    const int put = PutFrames(frames, args.width, args.height);
    EXPECT_EQ(MPEGEncFinish(), 0);
    if (frames == 4) {
      EXPECT_EQ(put, frames);
    } else {
      EXPECT_LT(put, frames);
    }
    const auto errors = messages.Texts(MessageKind::Error);
    ASSERT_EQ(errors.size(), 1u);  // one report, not one per failed write
    EXPECT_NE(errors[0].find("(No space left on device)"), std::string::npos) << errors[0];
  }
}

TEST_F(MpegEntry, VolumesAndTheirNames) {
  InitArgs args;
  args.path = (dir / "movie.mpg").string();
  ASSERT_EQ(Init(args), 1);
  ASSERT_EQ(PutFrames(5, args.width, args.height), 5);
  EXPECT_GT(MPEGEncOutputMB(), 0.0);
  ASSERT_EQ(MPEGEncNextVolume(), 1);
  ASSERT_EQ(PutFrames(4, args.width, args.height), 4);
  MPEGEncFinish();
  EXPECT_EQ(CountVideoFrames(args.path), 5);
  EXPECT_EQ(CountVideoFrames(dir / "movie_02.mpg"), 4);

  // The second volume's name is asked about like the first.
  args.noOverwritePrompt = 0;
  messages.QueueAnswer(true);  // movie.mpg
  ASSERT_EQ(Init(args), 1);
  ASSERT_EQ(PutFrames(2, args.width, args.height), 2);
  EXPECT_EQ(MPEGEncNextVolume(), 0);  // movie_02.mpg exists; No
  EXPECT_EQ(messages.Texts(MessageKind::QuestionYesNo).back(), (dir / "movie_02.mpg").string() + " already exists\nOverwrite ?");
  EXPECT_EQ(PutFrames(1, args.width, args.height), 0);
}

}  // namespace
