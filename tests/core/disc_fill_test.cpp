// Filling a disc: the disc sizes and the rate plan, against the sizes the
// plan promises and the limits of each type.
#include "core/disc_fill.h"

#include <gtest/gtest.h>

#include "base/output_type_codes.h"

namespace tovik {
namespace {

// Named discs are accepted in lower case only. DVD sizes are decimal bytes, while CD names and
// plain numbers are mebibytes, shifted left by 20. Zero, negative, suffixed, empty and overlong
// input are rejected.
TEST(DiscSize, NamedDiscsAndMegabytes) {
  const struct {
    const char* text;
    bool ok;
    uint64_t bytes;
  } cases[] = {{"dvd5", true, 4'700'000'000ULL}, {"dvd9", true, 8'500'000'000ULL},
               {"cd700", true, 700ULL << 20},    {"cd800", true, 800ULL << 20},
               {"1200", true, 1200ULL << 20},    {"0", false, 0},
               {"-5", false, 0},                 {"12MB", false, 0},
               {"", false, 0},                   {"DVD5", false, 0},
               {"99999999", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    _DISC_SIZE disc;
    // `nBytes` is only compared for accepted text, since a rejected parse gives no size to check.
    ASSERT_EQ(ParseDiscSize(c.text, disc), c.ok);
    if (c.ok) {
      EXPECT_EQ(disc.nBytes, c.bytes);
    }
  }
}

TEST(DiscFill, TheImageUsesTheDiscWithoutOverflowingIt) {
  _DISC_SIZE dvd5, cd700;
  ASSERT_TRUE(ParseDiscSize("dvd5", dvd5));
  ASSERT_TRUE(ParseDiscSize("cd700", cd700));
  const struct {
    int type;
    double seconds;
    // The reference binds to the local discs, which outlive the case array.
    const _DISC_SIZE& disc;
    uint64_t extraBytes;
    int lowRate, highRate;  // kbit/s the plan must land between
  } cases[] = {
      {kOutputTypeDVD, 3 * 40 * 60, dvd5, 0, 4500, 5000},           // three 40-minute films
      {kOutputTypeDVD, 3 * 40 * 60, dvd5, 200'000'000, 4700, 4800},  // and a large menu
      {kOutputTypeVCD, 60 * 60, cd700, 0, 1400, 1700},               // an hour on a CD
      {kOutputTypeSVCD, 60 * 60, cd700, 0, 1500, 1700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.seconds << " s");
    // The second argument, 224, comes off the type's ceiling, as SVCD's expected 2778 - 224 below
    // shows.
    const _DISC_FILL_PLAN plan = PlanDiscFill(c.type, 224, c.seconds, c.disc, c.extraBytes);
    ASSERT_TRUE(plan.bFits);
    EXPECT_FALSE(plan.bCapped);
    EXPECT_GE(plan.nVideoBitrate, c.lowRate);
    EXPECT_LE(plan.nVideoBitrate, c.highRate);
    EXPECT_LE(plan.nExpectedBytes, c.disc.nBytes);
    // The plan must land within 3 percent under the disc size and never above it.
    EXPECT_GE(plan.nExpectedBytes, c.disc.nBytes * 0.97);
  }
}

TEST(DiscFill, AShortFilmGetsTheTypesHighestRate) {
  _DISC_SIZE dvd9;
  ASSERT_TRUE(ParseDiscSize("dvd9", dvd9));
  const struct {
    int type;
    int highest;
  } cases[] = {{kOutputTypeDVD, 9800}, {kOutputTypeVCD, 1856}, {kOutputTypeSVCD, 2778 - 224}};
  for (const auto& c : cases) {
    // Ten minutes on a dual-layer disc hits each type's highest rate, so the plan is capped and
    // fills under a tenth of the disc.
    const _DISC_FILL_PLAN plan = PlanDiscFill(c.type, 224, 10 * 60, dvd9);
    ASSERT_TRUE(plan.bFits);
    EXPECT_TRUE(plan.bCapped);
    EXPECT_EQ(plan.nVideoBitrate, c.highest);
    EXPECT_LT(plan.nExpectedBytes, dvd9.nBytes / 10);
  }
}

TEST(DiscFill, TooLongNamesTheRunningTimeThatFits) {
  _DISC_SIZE cd700;
  ASSERT_TRUE(ParseDiscSize("cd700", cd700));
  for (const int type : {kOutputTypeVCD, kOutputTypeSVCD, kOutputTypeDVD}) {
    SCOPED_TRACE(type);
    // Three hours does not fit a CD for any type. `dFittingSeconds` names the running time that
    // would fit, more than ten minutes.
    const _DISC_FILL_PLAN tooLong = PlanDiscFill(type, 224, 3 * 3600, cd700);
    EXPECT_FALSE(tooLong.bFits);
    ASSERT_GT(tooLong.dFittingSeconds, 600);
    // The running time said fits, at the lowest rate, and a little more does not.
    const _DISC_FILL_PLAN fitting = PlanDiscFill(type, 224, tooLong.dFittingSeconds - 1, cd700);
    ASSERT_TRUE(fitting.bFits);
    EXPECT_LE(fitting.nVideoBitrate - tooLong.nLowestVideoBitrate, 2);
    EXPECT_LE(fitting.nExpectedBytes, cd700.nBytes);
    EXPECT_FALSE(PlanDiscFill(type, 224, tooLong.dFittingSeconds + 5, cd700).bFits);
  }
}

}  // namespace
}  // namespace tovik
