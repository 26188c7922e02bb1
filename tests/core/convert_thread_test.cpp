#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "base/field_order.h"
#include "base/output_type_codes.h"
#include "core/convert_thread.h"
#include "core/encoder.h"
#include "core/presets.h"
#include "core/synchronizer.h"
#include "media/video_group.h"

namespace {

// Writes `frames` frames, checking the stop flag before each one and
// reporting each one, as every real encoder does.
class FakeEncoder : public TOrvoVidEncObject {
 public:
  int32_t frames = 20;
  int32_t encoded = 0;
  bool idleCalled = false;
  std::thread::id encodeThread;
  std::function<void(FakeEncoder&, int32_t)> beforeReport;

  bool Encode() override {
    encodeThread = std::this_thread::get_id();
    bool written = false;
    for (int32_t i = 0; i < frames; ++i) {
      if (bStopRequest) break;
      ++encoded;
      written = true;
      if (pfnIdle) {
        pfnIdle(this);
        idleCalled = true;
      }
      if (beforeReport) beforeReport(*this, i);
      ReportProgress(i, frames);
    }
    return written;
  }
};

struct Forwarded {
  int32_t current;
  int32_t total;
  bool onInterfaceThread;
};

struct ProgressLog {
  std::thread::id interfaceThread = std::this_thread::get_id();
  std::vector<Forwarded> reports;

  static void Record(void* object, _VID_CONTROL_BLOCK*, int32_t current, int32_t total) {
    auto* log = static_cast<ProgressLog*>(object);
    log->reports.push_back({current, total, std::this_thread::get_id() == log->interfaceThread});
  }
  std::vector<int32_t> Frames() const {
    std::vector<int32_t> frames;
    for (const auto& r : reports) frames.push_back(r.current);
    return frames;
  }
};

// Core knows no concrete encoder: a job without one gets nothing from its maker.
TOrvoVidEncObject* MakeNoEncoder(int32_t) { return nullptr; }

struct Outcome {
  bool terminated = false;
  uint8_t result = 2;
  int32_t framesWritten = -1;
  bool onInterfaceThread = false;
};

class ConvertThreadTest : public ::testing::Test {
 protected:
  ConvertThreadTest() {
    block = EmptyControlBlock();
    FillPresetForType(1, &block.settings);
    block.pSourceGroup = &group;
    block.nProgressMask = 7;
    block.OnProgress = {&ProgressLog::Record, &log};
  }

  // Starts the job and runs the interface loop until OnTerminate has run.
  Outcome RunJob(const std::function<void()>& tick = {}) {
    Outcome outcome;
    const std::thread::id interfaceThread = std::this_thread::get_id();
    block.pThread = new TOrvoConvertThread(&block, synchronizer, [&](TOrvoConvertThread& thread) {
      outcome.terminated = true;
      outcome.result = thread.bResult;
      outcome.framesWritten = thread.nFramesWritten;
      outcome.onInterfaceThread = std::this_thread::get_id() == interfaceThread;
      block.pThread = nullptr;
    }, &MakeNoEncoder);
    synchronizer.RunUntil([&] { return outcome.terminated; }, tick);
    return outcome;
  }

  TMainLoopSynchronizer synchronizer;
  TOrvoVideoGroupObject group;
  ProgressLog log;
  _VID_CONTROL_BLOCK block;
};

}  // namespace

TEST_F(ConvertThreadTest, ForwardsEveryEighthFrameOnTheInterfaceThread) {
  FakeEncoder encoder;
  block.pEncoder = &encoder;
  block.settings.nWidth = 480;
  block.settings.nHeight = 480;
  const Outcome outcome = RunJob();
  EXPECT_TRUE(outcome.terminated);
  EXPECT_TRUE(outcome.onInterfaceThread);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(block.pThread, nullptr);
  EXPECT_EQ(log.Frames(), (std::vector<int32_t>{0, 8, 16}));
  for (const auto& r : log.reports) {
    EXPECT_EQ(r.total, 20);
    EXPECT_TRUE(r.onInterfaceThread);
  }
  // The encoder ran on the worker with the job's settings and the group at the job's size.
  EXPECT_NE(encoder.encodeThread, std::this_thread::get_id());
  EXPECT_EQ(encoder.settings.nVideoBitrate, 1150);
  EXPECT_EQ(encoder.pSource, &group);
  EXPECT_EQ(group.nWidth, 480);
  EXPECT_EQ(group.nHeight, 480);
  EXPECT_FALSE(encoder.idleCalled);
}

TEST_F(ConvertThreadTest, MaskFifteenForwardsEverySixteenthFrame) {
  FakeEncoder encoder;
  encoder.frames = 40;
  block.pEncoder = &encoder;
  block.nProgressMask = 15;
  RunJob();
  EXPECT_EQ(log.Frames(), (std::vector<int32_t>{0, 16, 32}));
}

TEST_F(ConvertThreadTest, StopDuringFrameNineEndsBeforeFrameTen) {
  FakeEncoder encoder;
  encoder.beforeReport = [](FakeEncoder& e, int32_t frame) {
    if (frame == 9) static_cast<TOrvoConvertThread*>(e.pProgressContext)->RequestStop();
  };
  block.pEncoder = &encoder;
  const Outcome outcome = RunJob();
  EXPECT_EQ(encoder.bStopRequest, 1);  // handed over by the report of frame 9
  EXPECT_EQ(encoder.encoded, 10);      // frames 0..9; frame 10 never encoded
  EXPECT_EQ(log.Frames(), (std::vector<int32_t>{0, 8}));  // 9 & 7 != 0: not forwarded
  EXPECT_EQ(outcome.result, 1);  // a stopped job with good frames succeeded
  EXPECT_EQ(outcome.framesWritten, 10);
}

TEST_F(ConvertThreadTest, ReadyMadeEncoderIsLeftToItsOwner) {
  auto* encoder = new FakeEncoder;
  block.pEncoder = encoder;
  RunJob();
  // Still alive (ASan would report a use after free otherwise) and owned here.
  EXPECT_EQ(encoder->encoded, 20);
  delete encoder;
}

TEST_F(ConvertThreadTest, InterfaceThreadEncoderRunsThroughSynchronizeWithIdle) {
  FakeEncoder encoder;
  encoder.bOwnThread = 0;
  block.pEncoder = &encoder;
  const Outcome outcome = RunJob();
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(encoder.encodeThread, std::this_thread::get_id());
  EXPECT_TRUE(encoder.idleCalled);
  EXPECT_EQ(log.Frames(), (std::vector<int32_t>{0, 8, 16}));
}

TEST_F(ConvertThreadTest, InterfaceThreadEncoderStillTakesAStopRequest) {
  FakeEncoder encoder;
  encoder.bOwnThread = 0;
  block.pEncoder = &encoder;
  // The loop's tick (signal check) runs from the encoder's idle calls.
  RunJob([&] {
    if (encoder.encoded == 5 && block.pThread) block.pThread->RequestStop();
  });
  EXPECT_EQ(encoder.encoded, 5);
  EXPECT_EQ(encoder.bStopRequest, 1);
}

TEST_F(ConvertThreadTest, JobsWithoutEncoderOrGroupEndAtOnceWithFailure) {
  struct Case {
    const char* what;
    int32_t type;
    bool withGroup;
  };
  const Case cases[] = {
      {"unknown type", 8, true},
      {"negative type", -1, true},
      {"no source group", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    block.settings.nOutputType = c.type;
    block.pEncoder = nullptr;
    block.pSourceGroup = c.withGroup ? &group : nullptr;
    const Outcome outcome = RunJob();
    EXPECT_TRUE(outcome.terminated);
    EXPECT_TRUE(outcome.onInterfaceThread);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(log.reports.empty());
  }
}

TEST(MainLoopSynchronizer, SynchronizeFromAWorkerRunsOnTheLoopThread) {
  TMainLoopSynchronizer synchronizer;
  std::thread::id ranOn;
  bool done = false;
  std::thread worker([&] {
    synchronizer.Synchronize([&] { ranOn = std::this_thread::get_id(); });
    synchronizer.Queue([&] { done = true; });
  });
  synchronizer.RunUntil([&] { return done; });
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // On the interface thread itself it runs at once.
  bool direct = false;
  synchronizer.Synchronize([&] { direct = true; });
  EXPECT_TRUE(direct);
}

// However the job was made (wizard, menus), the group treats interlaced
// members for the job's type: fields kept apart for a DVD, made whole for a VCD.
TEST_F(ConvertThreadTest, GroupTakesTheJobsFieldHandling) {
  for (const int32_t type : {kOutputTypeDVD, kOutputTypeVCD}) {
    FillPresetForType(type, &block.settings);
    block.settings.nFieldOrder = tovik::kFieldOrderBottomFirst;
    block.settings.nDeinterlace = tovik::kDeinterlaceOff;
    FakeEncoder encoder;
    block.pEncoder = &encoder;
    RunJob();
    EXPECT_EQ(group.bInterlacedOutput, type == kOutputTypeDVD ? 1 : 0) << type;
    EXPECT_EQ(group.nRequestedFieldOrder, tovik::kFieldOrderBottomFirst);
    EXPECT_EQ(group.nDeinterlace, tovik::kDeinterlaceOff);
  }
}
