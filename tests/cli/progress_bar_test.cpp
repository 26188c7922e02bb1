#include <gtest/gtest.h>

#include "cli/progress_bar.h"

TEST(ProgressBar, LineShowsFramesPercentRateAndTimeLeft) {
  EXPECT_EQ(tovik::cli::FormatProgressLine(125, 250, 5.0),
            "[###############...............] 125/250 frames  50%   25.0 frames/s 0:00:05 left");
  EXPECT_EQ(tovik::cli::FormatProgressLine(0, 250, 0.0),
            "[..............................] 0/250 frames   0%    0.0 frames/s -:--:-- left");
  EXPECT_EQ(tovik::cli::FormatProgressLine(250, 250, 2.0),
            "[##############################] 250/250 frames 100%  125.0 frames/s 0:00:00 left");
}
