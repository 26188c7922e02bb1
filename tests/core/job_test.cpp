/*
 * Tests the fixed tables behind the output settings: output types, frame rates, audio bit rates
 * and volume sizes. It also tests the setters that copy texts into fixed-size fields. A setter
 * that refuses a text reports one error through the scripted backend and leaves the field's old
 * text in place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/job.h"
#include "core/output_types.h"
#include "platform/messages/scripted_backend.h"

// Output type codes run from 0 to 7; code 8 and code -1 find no entry.
TEST(OutputTypes, TableGivesListTextExtensionAndFilter) {
  struct Row {
    int code;
    const char* text;
    const char* extension;
    const char* filterStart;
  };
  const Row rows[] = {
      {0, "MPEG1", ".mpg", "MPEG Files"}, {1, "VCD", ".mpg", "MPEG Files"}, {2, "MPEG2", ".mpg", "MPEG Files"},
      {3, "SVCD", ".mpg", "MPEG Files"},  {4, "DVD", ".mpg", "MPEG Files"}, {5, "AVI", ".avi", "AVI Files"},
      {6, "WMV", ".wmv", "WMV Files"},    {7, "ASF", ".asf", "WMV Files"},
  };
  for (const Row& row : rows) {
    const TOutputTypeInfo* info = FindOutputType(row.code);
    ASSERT_NE(info, nullptr) << row.code;
    EXPECT_STREQ(info->szListText, row.text);
    EXPECT_STREQ(info->szExtension, row.extension);
    EXPECT_EQ(std::string(info->szFilter).rfind(row.filterStart, 0), 0u) << info->szFilter;
  }
  // The filter is pairs of label and pattern joined by '|'.
  EXPECT_STREQ(FindOutputType(0)->szFilter, "MPEG Files(*.mpg;*.mpeg)|*.mpg;*.mpeg|All files|*.*");
  EXPECT_EQ(FindOutputType(8), nullptr);
  EXPECT_EQ(FindOutputType(-1), nullptr);
}

TEST(OutputTypes, FrameRateAndAudioBitrateTables) {
  // Index 1 is 24000/1001 and index 4 is 30000/1001. Indexes 0 and 6 lie outside the table and
  // give 0.0.
  EXPECT_DOUBLE_EQ(FrameRateOfIndex(1), 24000.0 / 1001.0);
  EXPECT_DOUBLE_EQ(FrameRateOfIndex(4), 30000.0 / 1001.0);
  EXPECT_EQ(FrameRateOfIndex(0), 0.0);
  EXPECT_EQ(FrameRateOfIndex(6), 0.0);
  const char* texts[] = {"23.98", "24.00", "25.00", "29.97", "30.00"};
  for (int index = 1; index <= 5; ++index) EXPECT_EQ(FrameRateText(index), texts[index - 1]);

  // Indexes 1 to 14 map to these rates and back again; a rate not in the table, such as 100, gives
  // index 0.
  const int rates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  for (int index = 1; index <= 14; ++index) {
    EXPECT_EQ(AudioBitrateOfIndex(index), rates[index - 1]);
    EXPECT_EQ(AudioBitrateIndexOf(rates[index - 1]), index);
  }
  EXPECT_EQ(AudioBitrateOfIndex(0), 0);
  EXPECT_EQ(AudioBitrateOfIndex(15), 0);
  EXPECT_EQ(AudioBitrateIndexOf(100), 0);
}

TEST(OutputTypes, VolumeLimitsAndSplitThreshold) {
  _VID_ENC_SETTINGS s{};
  // Mode 0 has a limit of 0, and the next check shows that a limit of 0 means the output is never
  // split.
  const double limits[] = {0, 730, 790, 650, 700};
  for (int mode = 0; mode <= 4; ++mode) {
    s.nVolumeMode = mode;
    EXPECT_EQ(VolumeLimitMB(s), limits[mode]);
  }
  EXPECT_STREQ(VolumeModeText(3), "74Min ISO Data CD (650M)");
  // Mode 5 takes its limit from nVolumeSizeMB instead of the table.
  s.nVolumeMode = 5;
  s.nVolumeSizeMB = 100;
  EXPECT_EQ(VolumeLimitMB(s), 100.0);
  s.nVolumeSizeMB = 0;  // would split after every frame
  EXPECT_EQ(VolumeLimitMB(s), 0.0);
  // Even 1 TiB counts as not full when the limit is 0.
  EXPECT_FALSE(VolumeIsFull(s, 1ull << 40));

  constexpr double kMB = 1024.0 * 1024.0;
  s.nVolumeMode = 3;  // 650 MB: splits above 649.9 MB
  // The volume counts as full 0.1 MB before the limit: 649.95 MB is full and 649.9 MB is not.
  EXPECT_TRUE(VolumeIsFull(s, static_cast<uint64_t>(649.95 * kMB)));
  EXPECT_FALSE(VolumeIsFull(s, static_cast<uint64_t>(649.9 * kMB)));
  s.nVolumeMode = 0;
  EXPECT_FALSE(VolumeIsFull(s, 1ull << 40));
}

// Both fields follow one pattern: one byte too many, or a text with a zero byte inside, is refused
// and the old text kept. A text of exactly the largest length that fits is stored in full. The
// cases reach the two setters through function pointers, so one loop can test both.
TEST(Job, TextsThatDoNotFitTheirFieldsAreRefusedWhole) {
  ScriptedMessageBackend script;
  _VID_ENC_SETTINGS settings{};
  _CLIP_INFO clip{};
  ASSERT_TRUE(SetOutputFile(settings, "kept.mpg"));
  ASSERT_TRUE(SetVideoCodecName(settings, "kept codec"));
  ASSERT_TRUE(SetClipName(clip, "kept clip"));

  struct Case {
    const char* what;
    size_t fits;
    bool (*store)(_VID_ENC_SETTINGS&, _CLIP_INFO&, const std::string&);
    const char* (*read)(const _VID_ENC_SETTINGS&, const _CLIP_INFO&);
    const char* kept;
  };
  const Case cases[] = {
      {"codec name", 127, [](auto& s, auto&, const std::string& t) { return SetVideoCodecName(s, t); },
       [](const auto& s, const auto&) { return s.szVideoCodecName; }, "kept codec"},
      {"clip name", 99, [](auto&, auto& c, const std::string& t) { return SetClipName(c, t); },
       [](const auto&, const auto& c) { return c.szName; }, "kept clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The backend is cleared for each case, so the count of one error belongs to this case alone.
    script.Clear();
    const std::string tooLong(c.fits + 1, 'x');
    EXPECT_FALSE(c.store(settings, clip, tooLong));
    EXPECT_STREQ(c.read(settings, clip), c.kept);
    ASSERT_EQ(script.Texts(MessageKind::Error).size(), 1u);
    EXPECT_NE(script.Texts(MessageKind::Error)[0].find("too long"), std::string::npos);

    // The zero byte makes the string three bytes long, so it fits by length; it is refused for the
    // zero alone.
    const std::string withZero = std::string("a") + '\0' + "b";
    EXPECT_FALSE(c.store(settings, clip, withZero));
    EXPECT_STREQ(c.read(settings, clip), c.kept);

    const std::string exact(c.fits, 'y');
    EXPECT_TRUE(c.store(settings, clip, exact));
    EXPECT_EQ(std::string(c.read(settings, clip)), exact);
  }
}

// Each name in the path may have 255 bytes, the whole path up to the system's 4095.
TEST(Job, OutputFileNamesAreCheckedPerNameAndWhole) {
  ScriptedMessageBackend script;
  const std::string name255(255, 'n');
  // The limit counts bytes, not characters.
  std::string twoByteNames;  // "é" is two bytes: 128 of them are 256 bytes in 128 characters
  for (int i = 0; i < 128; ++i) twoByteNames += "\xc3\xa9";
  std::string deepPath;  // 16 names of 255 bytes: 4095 bytes with the slashes
  // 16 names of 255 bytes are 4080 bytes, and 15 slashes bring that to 4095.
  for (int i = 0; i < 16; ++i) deepPath += (i ? "/" : "") + name255;
  struct Case {
    const char* what;
    std::string path;
    bool accepted;
    const char* message;
  };
  // The extension counts toward the name: 255 + ".mpg" is 259 bytes and refused, while 251 +
  // ".mpg" is exactly 255. A folder name is checked on its own against the same 255 bytes, and the
  // whole path against 4095.
  const Case cases[] = {
      {"255-byte name in a long path", "/home/user/videos/" + name255 + ".mpg", false, "the name 'nnnn"},
      {"251-byte name and extension", "/home/user/videos/" + std::string(251, 'n') + ".mpg", true, ""},
      {"255-byte folder and a short name", "/" + name255 + "/dvd1.mpg", true, ""},
      {"256-byte folder", "/" + name255 + "n/dvd1.mpg", false, "has 256 bytes, at most 255"},
      {"256 bytes in 128 characters", "out/" + twoByteNames, false, "has 256 bytes"},
      {"127 two-byte characters", "out/" + twoByteNames.substr(2), true, ""},
      {"whole path of 4095 bytes", deepPath, true, ""},
      {"whole path of 4096 bytes", deepPath + "/", false, "4096 characters, at most 4095"},
      {"300-character name", std::string(300, 'x') + ".mpg", false, "has 304 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.Clear();
    _VID_ENC_SETTINGS settings{};
    // Each case starts from "kept.mpg", so a refusal can be seen to leave the old name in place.
    ASSERT_TRUE(SetOutputFile(settings, "kept.mpg"));
    EXPECT_EQ(SetOutputFile(settings, c.path), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(std::string(settings.szOutputFile), c.path);
      EXPECT_TRUE(script.Texts(MessageKind::Error).empty());
      continue;
    }
    EXPECT_STREQ(settings.szOutputFile, "kept.mpg");
    ASSERT_EQ(script.Texts(MessageKind::Error).size(), 1u);
    const std::string text = script.Texts(MessageKind::Error)[0];
    // Every refusal starts with the same sentence, and the case's own detail follows somewhere
    // after it.
    EXPECT_EQ(text.rfind("The output file name is too long", 0), 0u) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}
