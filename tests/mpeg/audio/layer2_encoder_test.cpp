#include "mpeg/audio/layer2_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "layer2_test_signals.h"
#include "mpeg/audio/layer2_tables.h"
#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/unit_queue.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/scripted_backend.h"

namespace {

using layer2test::Encode;
using layer2test::Pcm;

// Reads the side information of the Layer II frames of a stream.
class FrameParser {
 public:
  explicit FrameParser(const std::vector<uint8_t>& stream) : stream_(stream) {}

  struct Frame {
    int bitrateIndex, frequencyCode, padding, bytes;
    int allocation[2][32] = {};
    std::vector<int> scaleFactors;  // every scale factor sent
  };

  bool next(Frame& frame) {
    if (offset_ + 4 > stream_.size()) return false;
    bit_ = offset_ * 8;
    if (get(12) != 0xFFF || get(1) != 1 || get(2) != 2 || get(1) != 1) return false;
    frame.bitrateIndex = get(4);
    frame.frequencyCode = get(2);
    frame.padding = get(1);
    get(1);
    if (get(2) != 0) return false;  // stereo
    get(6);
    const int rates[] = {44100, 48000, 32000};
    const int rate = rates[frame.frequencyCode];
    const int kbps = tovik::kLayer2Bitrates[frame.bitrateIndex];
    frame.bytes = 144000 * kbps / rate + frame.padding;
    const auto& table = tovik::SelectAllocationTable(kbps, rate);
    int scfsi[2][32] = {};
    for (int sb = 0; sb < table.subbandLimit; ++sb)
      for (int ch = 0; ch < 2; ++ch) frame.allocation[ch][sb] = get(table.allocBits[sb]);
    for (int sb = 0; sb < table.subbandLimit; ++sb)
      for (int ch = 0; ch < 2; ++ch)
        if (frame.allocation[ch][sb]) scfsi[ch][sb] = get(2);
    frame.scaleFactors.clear();
    for (int sb = 0; sb < table.subbandLimit; ++sb)
      for (int ch = 0; ch < 2; ++ch)
        if (frame.allocation[ch][sb])
          for (int i = 0; i < ScaleFactorsSent(scfsi[ch][sb]); ++i) frame.scaleFactors.push_back(get(6));
    offset_ += static_cast<size_t>(frame.bytes);
    return offset_ <= stream_.size();
  }

 private:
  static int ScaleFactorsSent(int scfsi) { return scfsi == 0 ? 3 : scfsi == 2 ? 1 : 2; }
  int get(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i, ++bit_) v = v << 1 | ((stream_[bit_ / 8] >> (7 - bit_ % 8)) & 1);
    return v;
  }
  const std::vector<uint8_t>& stream_;
  size_t offset_ = 0;
  size_t bit_ = 0;
};

std::vector<FrameParser::Frame> ParseAll(const std::vector<uint8_t>& stream) {
  FrameParser parser(stream);
  std::vector<FrameParser::Frame> frames;
  FrameParser::Frame frame;
  while (parser.next(frame)) frames.push_back(frame);
  return frames;
}

class Layer2EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override { MPEGEncClearReport(); }
  ScriptedMessageBackend messages;
};

TEST_F(Layer2EncoderTest, FrameSizesAndPaddingAt224kbps) {
  // 224 kbit/s at 44.1 kHz: 224000 / 8 x 1152 / 44100 = 731 3/7 slots. In
  // sevenths the lag starts at -3; a frame is padded when 3 - 7 = -4 >= lag,
  // which adds 4, otherwise 3 is taken off:
  //   lag -3 -> 731, -6 -> 732, -2 -> 731, -5 -> 732, -1 -> 731, -4 -> 732,
  //   0 -> 731, and the lag is back at -3 after seven frames.
  // 39 frames (just over a second) in that order.
  const std::vector<int> expected = {
      731, 732, 731, 732, 731, 732, 731,  731, 732, 731, 732, 731, 732, 731,  //
      731, 732, 731, 732, 731, 732, 731,  731, 732, 731, 732, 731, 732, 731,  //
      731, 732, 731, 732, 731, 732, 731,  731, 732, 731, 732};
  const auto encoded = Encode(layer2test::MusicLike(39 * 1152, 44100, 1), 224, 44100);
  ASSERT_EQ(encoded.units.size(), expected.size());
  const auto frames = ParseAll(encoded.stream);
  ASSERT_EQ(frames.size(), expected.size());
  size_t total = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].bitrateIndex, 11);
    EXPECT_EQ(frames[i].frequencyCode, 0);
    EXPECT_EQ(frames[i].bytes, expected[i]) << "frame " << i;
    EXPECT_EQ(frames[i].padding, expected[i] - 731) << "frame " << i;
    EXPECT_EQ(encoded.units[i].bytes, static_cast<uint32_t>(frames[i].bytes)) << i;
    total += static_cast<size_t>(frames[i].bytes);
  }
  // The queue holds exactly the announced bytes: nothing staged is left behind.
  EXPECT_EQ(encoded.stream.size(), total);
}

TEST_F(Layer2EncoderTest, WholeSlotCountSwitchesPaddingOff) {
  // 224 kbit/s at 48 kHz is exactly 672 slots.
  const auto frames = ParseAll(Encode(layer2test::MusicLike(20 * 1152, 48000, 2), 224, 48000).stream);
  ASSERT_EQ(frames.size(), 20u);
  for (const auto& f : frames) {
    EXPECT_EQ(f.frequencyCode, 1);
    EXPECT_EQ(f.padding, 0);
    EXPECT_EQ(f.bytes, 672);
  }
}

TEST_F(Layer2EncoderTest, TimeStampsFollowTheConfiguredRate) {
  struct Case {
    int rate;
    double frameRate;
    double first, step;
  } cases[] = {
      // one video frame less the 481-pair coding delay
      {44100, 25.0, 1080000.0 - 481 * 27000.0 / 44.1, 1152 * 27000.0 / 44.1},  // 705,306.12 ticks per frame
      {48000, 25.0, 1080000.0 - 270562.5, 648000.0},
      {32000, 30000.0 / 1001.0, 900900.0 - 405843.75, 972000.0},
  };
  for (const auto& c : cases) {
    const auto units = Encode(Pcm(2 * 5 * 1152, 0), 192, c.rate, c.frameRate).units;
    ASSERT_EQ(units.size(), 5u) << c.rate;
    for (size_t n = 0; n < units.size(); ++n)
      EXPECT_NEAR(units[n].pts.ticks(), c.first + static_cast<double>(n) * c.step, 1.0) << c.rate << " frame " << n;
  }
}

TEST_F(Layer2EncoderTest, SilenceSendsScaleFactor62) {
  const auto frames = ParseAll(Encode(Pcm(2 * 6 * 1152, 0), 224, 44100).stream);
  ASSERT_EQ(frames.size(), 6u);
  size_t sent = 0;
  for (const auto& f : frames) {
    for (int sf : f.scaleFactors) EXPECT_EQ(sf, 62);
    sent += f.scaleFactors.size();
  }
  EXPECT_GT(sent, 0u);
}

TEST_F(Layer2EncoderTest, EveryInputSampleReachesAFrame) {
  // N stereo pairs give ceil(N / 1152) frames; the last one is completed with silence.
  for (int pairs : {0, 1, 1151, 1152, 1153, 2304, 2305, 10 * 1152 + 500}) {
    const auto encoded = Encode(layer2test::Tone(440.0, 0.3, pairs, 44100), 224, 44100);
    EXPECT_EQ(encoded.units.size(), static_cast<size_t>((pairs + 1151) / 1152)) << pairs;
    EXPECT_EQ(ParseAll(encoded.stream).size(), encoded.units.size()) << pairs;
  }
}

TEST_F(Layer2EncoderTest, ExactlyOneFrameWaitingIsCoded) {
  tovik::clearUnitQueues();
  ASSERT_TRUE(tovik::Layer2Start({}));
  std::vector<int16_t> storage(100000, 0);
  tovik::AudioSampleBuffer buffer{storage.data(), static_cast<int>(storage.size()), tovik::kLayer2FrameValues - 1};
  EXPECT_TRUE(tovik::Layer2EncodeWaitingFrames(buffer, false));
  EXPECT_EQ(tovik::queuedAudioUnits(), 0);
  EXPECT_EQ(buffer.fill, tovik::kLayer2FrameValues - 1);
  buffer.fill = tovik::kLayer2FrameValues;
  EXPECT_TRUE(tovik::Layer2EncodeWaitingFrames(buffer, false));
  EXPECT_EQ(tovik::queuedAudioUnits(), 1);
  EXPECT_EQ(buffer.fill, 0);
  tovik::Layer2Finish();
  tovik::audioWriter.close();
  tovik::clearUnitQueues();
}

TEST_F(Layer2EncoderTest, FailuresAreReported) {
  tovik::Layer2Settings settings;
  settings.samplingRateHz = 22050;
  EXPECT_FALSE(tovik::Layer2Start(settings));
  settings.samplingRateHz = 44100;
  settings.bitrateIndex = 15;
  EXPECT_FALSE(tovik::Layer2Start(settings));

  tovik::clearUnitQueues();
  ASSERT_TRUE(tovik::Layer2Start({}));
  std::vector<int16_t> storage(2 * tovik::kLayer2FrameValues, 0);
  tovik::AudioSampleBuffer buffer{storage.data(), static_cast<int>(storage.size()), tovik::kLayer2FrameValues};
  ASSERT_TRUE(tovik::Layer2EncodeFrame(buffer));
  EXPECT_FALSE(tovik::Layer2EncodeFrame(buffer));  // nothing waits
  buffer.fill = tovik::kLayer2FrameValues;
  EXPECT_FALSE(tovik::Layer2EncodeFrame(buffer));  // audio has stopped until the next start

  ASSERT_TRUE(tovik::Layer2Start({}));
  tovik::audioWriter.failed = 1;
  EXPECT_FALSE(tovik::Layer2EncodeFrame(buffer));
  buffer.fill = tovik::kLayer2FrameValues;
  EXPECT_FALSE(tovik::Layer2EncodeFrame(buffer));
  EXPECT_EQ(tovik::queuedAudioUnits(), 1);

  // A full unit queue stops audio too.
  ASSERT_TRUE(tovik::Layer2Start({}));
  while (tovik::queuedAudioUnits() < tovik::kUnitQueueCapacity) ASSERT_TRUE(queueAudioUnit(731, {}));
  buffer.fill = tovik::kLayer2FrameValues;
  EXPECT_FALSE(tovik::Layer2EncodeFrame(buffer));
  buffer.fill = tovik::kLayer2FrameValues;
  EXPECT_FALSE(tovik::Layer2EncodeFrame(buffer));

  const auto errors = messages.Texts(MessageKind::Error);
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(errors.begin(), errors.begin() + 4),
            (std::vector<std::string>{"MPEGEnc: Unknown audio sampling rate", "MPEGEnc: Unknown audio bit rate",
                                      "MPEGEnc: Could not get audio data at sample 1152",
                                      "MPEGEnc: Could not bufferize audio data"}));
  EXPECT_EQ(errors[4].rfind("Audio unit buffer full.", 0), 0u) << errors[4];
  tovik::audioWriter.close();
  tovik::clearUnitQueues();
}

}  // namespace

// A muted passage between sounds (and a stream that starts muted): frames of
// digital silence after two silent frames are copied instead of analysed.
// The stream must stay exactly what the full analysis of every frame gave;
// the digests were taken from that analysis.
TEST_F(Layer2EncoderTest, MutedPassagesCodeAsFullyAnalysed) {
  struct Case {
    int rateHz, kbps;
    uint64_t digest;
  };
  for (const Case c : {Case{48000, 224, 13311496765987427195ull}, Case{44100, 224, 2213748228721551807ull},
                      Case{44100, 192, 501905241326337335ull}}) {
    const int frame = 1152;
    Pcm samples(2 * 4 * frame, 0);
    const Pcm music = layer2test::MusicLike(6 * frame, c.rateHz, 7);
    samples.insert(samples.end(), music.begin(), music.begin() + 2 * 3 * frame);
    samples.resize(samples.size() + 2 * 9 * frame + 2 * 300, 0);
    samples.insert(samples.end(), music.begin() + 2 * 3 * frame, music.end());
    samples.resize(samples.size() + 2 * 5 * frame, 0);
    const auto encoded = Encode(samples, c.kbps, c.rateHz);
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    for (uint8_t byte : encoded.stream) digest = (digest ^ byte) * 1099511628211ull;
    EXPECT_EQ(digest, c.digest) << c.rateHz << " Hz " << c.kbps << " kbit/s";
  }
}
