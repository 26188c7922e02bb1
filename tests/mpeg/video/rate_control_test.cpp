// The VBV model's first delays and bounds, the VCD GOP budget, the macroblock
// quantiser's hysteresis and its guess made ahead, and the stuffing of
// pictures that come out too small.
#include <gtest/gtest.h>

#include <vector>

#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/rate_control.h"
#include "mpeg/video/video_state.h"
#include "tools/encode_harness.h"

namespace {

class VcdRateControl : public testing::Test {
 protected:
  void SetUp() override {
    videoharness::EncodeOptions o;  // VCD, 352 x 288, 25 frames/s, 1,150 kbit/s
    o.width = 16;
    o.height = 16;
    videoharness::ApplyPresets(o, tovik::gVideo.params);
    tovik::VideoState& v = tovik::gVideo;
    v.mbWidth = v.mbHeight = v.mbCount = 1;
    v.width = v.height = 16;
    source_.assign(256, 128);
    for (int i = 0; i < 256; i += 3) source_[i] = 0;  // some texture
    v.curOrg[tovik::kLuma] = source_.data();
    v.mbInfo = &record_;
    tovik::videoWriter.open();
    tovik::RateControlStart();
  }
  void TearDown() override {
    tovik::gVideo.curOrg[tovik::kLuma] = nullptr;
    tovik::gVideo.mbInfo = nullptr;
  }

  std::vector<uint8_t> source_;
  _MB_INFO record_{};
};

TEST_F(VcdRateControl, FirstGopBudgetAndReaction) {
  EXPECT_EQ(tovik::RateControlReaction(), 92000);
  tovik::RateControlGopStart(4, 8);
  EXPECT_EQ(tovik::RateControlRemainingBits(), 598000);
  // A surplus is dropped at the next GOP, a deficit carries over.
  tovik::RateControlGopStart(4, 10);
  EXPECT_EQ(tovik::RateControlRemainingBits(), 690000);
}

TEST_F(VcdRateControl, FirstPictureDelayAndBounds) {
  tovik::gVideo.pictureType = tovik::kIPicture;
  const int delay = tovik::VbvPictureStep();
  // Seven-eighths of 20 x 16 kbit at 1,150,000 bit/s.
  EXPECT_EQ(delay, 22438);
  // It must be at least what would overflow the buffer 0.1 s ahead.
  const double bufferTicks = 20 * 16384 * 90000.0 / 1150000;
  EXPECT_NEAR(tovik::VbvMinBits(), ((delay - bufferTicks) / 90000 + 0.1) * 1150000, 8);
  EXPECT_NEAR(tovik::VbvMaxBits(), 286720 - 200, 8);
}

TEST_F(VcdRateControl, SmallPicturesAreStuffedWithZeroWordsThenAligned) {
  tovik::RateControlGopStart(4, 8);
  tovik::gVideo.pictureType = tovik::kIPicture;
  tovik::RateControlPictureStart();
  tovik::videoWriter.putBits(0x100, 32);
  tovik::VbvPictureStep();
  tovik::videoWriter.putBits(1, 3);
  const double minBits = tovik::VbvMinBits();
  ASSERT_GT(minBits, 1000);
  tovik::RateControlPictureEnd();
  const double bits = tovik::videoWriter.bitCount();
  EXPECT_GE(bits, minBits);
  EXPECT_LT(bits, minBits + 32 + 8 + 35);
  EXPECT_EQ(static_cast<int64_t>(bits) % 8, 0);
}

TEST_F(VcdRateControl, MacroblockQuantiserKeepsThePictureQuantiserNearby) {
  tovik::RateControlGopStart(4, 8);
  tovik::gVideo.pictureType = tovik::kIPicture;
  tovik::RateControlPictureStart();
  // The first I picture starts from d0i = 10 r / 31, so its quantiser is 20.
  ASSERT_EQ(tovik::RateControlFirstQuantiser(), 20);
  // Activities giving a normalised activity of 1.2, 1.3 and about 0.5 against
  // the start average of 400: raw quantisers 24, 26 and 10.
  struct Case {
    double activity;
    int expected;
  } cases[] = {{700, 20}, {914.3, 26}, {1, 10}, {400, 20}};
  for (const Case& c : cases) {
    record_.dActivity = c.activity;
    // Nothing spent yet is spending on target: the guess made ahead holds.
    EXPECT_EQ(tovik::RateControlLikelyQuantiser(0), c.expected) << c.activity;
    EXPECT_EQ(tovik::RateControlMacroblockQuantiser(0), c.expected) << c.activity;
  }
}

TEST_F(VcdRateControl, LowQuantisersAreNotPulledToTheFirstQuantiser) {
  // A P picture at the GOP start begins from d0p = 0: first quantiser 2.
  tovik::RateControlGopStart(4, 8);
  tovik::gVideo.pictureType = tovik::kPPicture;
  tovik::RateControlPictureStart();
  ASSERT_EQ(tovik::RateControlFirstQuantiser(), 2);
  // 11,871 bits spent put macroblock 0 at Qj = 11871 x 31 / 92000 = 4.0;
  // the activity scales it by (2a + 400) / (a + 800).
  for (int i = 0; i < 11871; ++i) tovik::videoWriter.putBits(1, 1);
  struct Case {
    double activity;
    int expected;
  } cases[] = {
      {1, 4},      // Nact 402/801: 2 x round(2.01); near 2 but below 8, kept
      {160, 6},    // Nact 0.75: 2 x 3, kept
      {400, 8},    // Nact 1: 2 x 4, six away from 2
      {1e6, 16},   // Nact about 2
  };
  for (const Case& c : cases) {
    record_.dActivity = c.activity;
    EXPECT_EQ(tovik::RateControlMacroblockQuantiser(0), c.expected) << c.activity;
    // The guess made ahead knows nothing of the bits spent.
    EXPECT_EQ(tovik::RateControlLikelyQuantiser(0), 2) << c.activity;
  }
}

}  // namespace
