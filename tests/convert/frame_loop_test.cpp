#include "convert/frame_loop.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/frame_layout.h"
#include "core/encoder.h"
#include "media/video_object.h"

namespace {

// Promises `promised` frames and delivers `delivered` of them.
class ShortSource : public TOrvoVideoObject {
 public:
  ShortSource(int64_t promised, int64_t delivered) : delivered_(delivered) {
    nWidth = 32;
    nHeight = 16;
    nFrameCount = promised;
    dFrameRate = 25.0;
    bOpen = bPrepared = 1;
  }
  bool IsOpen() override { return true; }
  bool GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) override {
    if (index >= delivered_) return false;
    stride = tovik::FrameStride(nWidth);
    return buffer.EnsureSize(static_cast<int32_t>(tovik::FrameBytes(nWidth, nHeight)));
  }
  bool GetAudio(uint32_t, _bufferPtr<char>&, int32_t& bytes, int32_t& samples) override {
    bytes = samples = 0;
    return false;
  }

 private:
  int64_t delivered_;
};

class CountingSink : public tovik::FrameSink {
 public:
  bool PutFrame(int64_t, const tovik::FrameInput&) override { return ++frames > 0; }
  double VolumeSizeMB() override { return 0; }
  bool NextVolume() override { return true; }
  int frames = 0;
};

}  // namespace

// Where the source gave out, for the front end's "source ended at frame N of
// M": a frame it could not deliver, or a cut file whose header promised more
// frames than it holds. Only RecordSourceEnd leaves it on the encoder.
TEST(FrameLoop, TellsWhereTheSourceEnded) {
  const struct {
    int64_t count, delivered, stated;
    int32_t endedAt, ofFrames;
  } cases[] = {{20, 12, 0, 12, 20}, {20, 20, 0, -1, 20}, {20, 0, 0, 0, 20},
               {12, 12, 20, 12, 20}, {12, 12, 12, -1, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.delivered << " of " << c.count << " stated " << c.stated);
    ShortSource source(c.count, c.delivered);
    source.nStatedFrameCount = c.stated;
    TOrvoVidEncObject encoder;
    encoder.SetSource(&source);
    encoder.settings.nFrameRateIndex = 3;
    CountingSink sink;
    const tovik::FrameLoopOutcome outcome = tovik::RunFrameLoop(encoder, sink);
    EXPECT_EQ(outcome.nFramesDone, c.delivered);
    EXPECT_EQ(outcome.bSourceEnded, c.endedAt >= 0);
    EXPECT_EQ(outcome.nSourceEndedAt, c.endedAt);
    EXPECT_EQ(outcome.nTotalFrames, c.ofFrames);
    EXPECT_EQ(encoder.nSourceEndedAt, -1);
    encoder.nSourceEndedAt = 99;  // a previous run's value is not kept
    tovik::RecordSourceEnd(encoder, outcome);
    EXPECT_EQ(encoder.nSourceEndedAt, c.endedAt);
    EXPECT_EQ(encoder.nFramesToConvert, c.ofFrames);
  }
}

// Only the clips' frames are converted; clips of no frames convert nothing,
// never the whole source.
TEST(FrameLoop, ConvertsTheClipsFramesOnly) {
  const struct {
    std::vector<std::pair<uint32_t, uint32_t>> clips;
    int frames;
  } cases[] = {{{}, 20}, {{{5, 9}, {0, 2}}, 6}, {{{4, 4}}, 0}, {{{4, 4}, {7, 7}}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clips.size());
    ShortSource source(20, 20);
    TOrvoVidEncObject encoder;
    encoder.SetSource(&source);
    encoder.settings.nFrameRateIndex = 3;
    for (const auto& [start, end] : c.clips) {
      _CLIP_INFO clip{};
      clip.nStartFrame = start;
      clip.nEndFrame = end;
      encoder.clips.Add(clip);
    }
    CountingSink sink;
    EXPECT_EQ(tovik::RunFrameLoop(encoder, sink).nFramesDone, c.frames);
    EXPECT_EQ(sink.frames, c.frames);
  }
}
