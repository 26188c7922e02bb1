#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/progress_bar.h"
#include "platform/messages/scripted_backend.h"

TEST(ProgressBar, LineShowsFramesPercentRateAndTimeLeft) {
  EXPECT_EQ(tovik::cli::FormatProgressLine(125, 250, 5.0),
            "[###############...............] 125/250 frames  50%   25.0 frames/s 0:00:05 left");
  EXPECT_EQ(tovik::cli::FormatProgressLine(0, 250, 0.0),
            "[..............................] 0/250 frames   0%    0.0 frames/s -:--:-- left");
  EXPECT_EQ(tovik::cli::FormatProgressLine(250, 250, 2.0),
            "[##############################] 250/250 frames 100%  125.0 frames/s 0:00:00 left");
}

TEST(ProgressBar, MessagesStartOnALineOfTheirOwn) {
  std::FILE* terminal = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  tovik::cli::ProgressBar bar(terminal);
  ScriptedMessageBackend inner;
  tovik::cli::ProgressAwareBackend backend(inner, bar);
  bar.Update(8, 250);
  backend.Show({MessageKind::Information, "", "not printed unless verbose"});
  backend.Show({MessageKind::Error, "ERROR", "disk full"});  // ends the progress line
  backend.Show({MessageKind::Warning, "Warning", "careful"});  // nothing left to end
  bar.Update(16, 250);
  bar.Finish(250);
  EXPECT_EQ(inner.Shown().size(), 3u);

  std::rewind(terminal);
  std::string written;
  for (int c = std::fgetc(terminal); c != EOF; c = std::fgetc(terminal)) written += static_cast<char>(c);
  std::fclose(terminal);
  const std::string line8 = "\r" + tovik::cli::FormatProgressLine(8, 250, 0).substr(0, 40);
  EXPECT_EQ(written.rfind(line8, 0), 0u) << written;
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);  // after frame 8, after the final count
  EXPECT_NE(written.find("250/250 frames 100%"), std::string::npos);
  EXPECT_EQ(written.back(), '\n');
}
