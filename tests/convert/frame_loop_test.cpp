#include "convert/frame_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// Frame k's pixels are all k, and its 1764 pairs of sound are all k + 1: what
// reaches the sink tells which frame and which sound the loop read.
class IndexedSource : public ShortSource {
 public:
  explicit IndexedSource(int64_t frames) : ShortSource(frames, frames) {}
  bool GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) override {
    if (!ShortSource::GetFrame(index, buffer, stride)) return false;
    std::fill(buffer.Data(), buffer.Data() + buffer.Count(), char(index));
    return true;
  }
  bool GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) override {
    samples = 1764;
    bytes = samples * 4;
    if (!buffer.EnsureSize(bytes)) return false;
    const std::vector<int16_t> values(size_t(samples) * 2, int16_t(index + 1));
    std::memcpy(buffer.Data(), values.data(), size_t(bytes));
    return true;
  }
};

class CountingSink : public tovik::FrameSink {
 public:
  bool PutFrame(int64_t, const tovik::FrameInput& frame) override {
    pictures.push_back(frame.pPixels ? frame.pPixels[0] : -1);
    // The frame's sound when every value is the same, else -1.
    int soundOf = frame.nSoundValues > 0 ? frame.pSound[0] : -1;
    for (int32_t v = 1; v < frame.nSoundValues; ++v)
      if (frame.pSound[v] != soundOf) soundOf = -1;
    sounds.push_back(soundOf);
    return ++frames > 0;
  }
  double VolumeSizeMB() override { return 0; }
  bool NextVolume() override { return true; }
  int frames = 0;
  std::vector<int> pictures;  // first pixel byte of each frame
  std::vector<int> sounds;    // value of each frame's sound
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

// Only the clips' frames are converted, each with its own picture and its
// own sound; clips of no frames convert nothing, never the whole source.
TEST(FrameLoop, ConvertsTheClipsFramesOnly) {
  const struct {
    std::vector<std::pair<uint32_t, uint32_t>> clips;
    std::vector<int> frames;  // source frames, in output order
  } cases[] = {{{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
               {{{5, 9}, {0, 2}}, {5, 6, 7, 8, 0, 1}},
               {{{12, 15}, {3, 5}, {12, 13}}, {12, 13, 14, 3, 4, 12}},
               {{{4, 4}}, {}},
               {{{4, 4}, {7, 7}}, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clips.size());
    IndexedSource source(20);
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
    EXPECT_EQ(tovik::RunFrameLoop(encoder, sink).nFramesDone, int(c.frames.size()));
    EXPECT_EQ(sink.pictures, c.frames);
    std::vector<int> sounds;
    for (const int frame : c.frames) sounds.push_back(frame + 1);
    EXPECT_EQ(sink.sounds, sounds);
  }
}
