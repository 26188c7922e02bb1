// Footage as it was shot: DV tapes, camcorders, TV recordings and phone
// videos, made by ffmpeg as a white bar moving 16 px a field over grey (each
// field its own instant), measured field by field from the pixels ffmpeg
// decodes: which field holds the earlier instant in the top, middle and
// bottom of the picture, how strongly the other field's bar shows through
// (ghost), and what the stream's flags say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Quote;

// The bar source: w x h pictures of two fields, fieldRate fields a second,
// the earlier one on top when topFirst; tail ends the filter chain.
std::string BarPictures(int w, int h, const char* fieldRate, bool topFirst, const char* tail) {
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  return std::string("color=c=0x404040:s=") + size + ":r=" + fieldRate + ":d=1[bg];color=c=white:s=8x" +
         std::to_string(h) + ":r=" + fieldRate + ":d=1[bar];[bg][bar]overlay=x='mod(n*16\\," +
         std::to_string(w - 20) + ")':y=0,tinterlace=mode=" +
         (topFirst ? "interleave_top,setfield=tff" : "interleave_bottom,setfield=bff") + tail;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> frames;  // grey, top row first
};

// The first 20 pictures as ffmpeg shows them; width and height when known
// (a turned picture: the stream states its stored size).
Picture Decode(const std::filesystem::path& file, const testsupport::TempDir& dir, int width = 0, int height = 0) {
  Picture p{width, height, {}};
  const auto size = testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
                                     "-of csv=p=0:s=x " + Quote(file));
  if (!width && std::sscanf(size.output.c_str(), "%dx%d", &p.width, &p.height) != 2) return p;
  const auto grey = dir / "grey.raw";
  testsupport::Run("ffmpeg -nostdin -v error -y -i " + Quote(file) +
                   " -frames:v 20 -f rawvideo -pix_fmt gray " + Quote(grey));
  const auto bytes = testsupport::ReadFileBytes(grey);
  const size_t frame = size_t(p.width) * p.height;
  for (size_t at = 0; at + frame <= bytes.size(); at += frame)
    p.frames.emplace_back(bytes.begin() + at, bytes.begin() + at + frame);
  return p;
}

std::string FlaggedOrder(const std::filesystem::path& file) {
  return testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries stream=field_order -of csv=p=0 " +
                          Quote(file))
      .output.substr(0, 2);
}

// Mean of each column over the rows [from, to) of one parity (2: all rows).
std::vector<double> Profile(const Picture& p, int k, int from, int to, int parity) {
  std::vector<double> column(p.width, 0.0);
  int rows = 0;
  for (int y = from; y < to; ++y) {
    if (parity < 2 && y % 2 != parity) continue;
    ++rows;
    for (int x = 0; x < p.width; ++x) column[x] += p.frames[k][size_t(y) * p.width + x];
  }
  for (double& c : column) c /= std::max(rows, 1);
  return column;
}

struct Peak {
  int x = 0;
  double base = 0, strength = 0;
};
Peak PeakOf(const std::vector<double>& column) {
  std::vector<double> sorted(column);
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  Peak peak;
  peak.base = sorted[sorted.size() / 2];
  peak.x = int(std::max_element(column.begin(), column.end()) - column.begin());
  peak.strength = column[peak.x] - peak.base;
  return peak;
}

const double kStrips[3][2] = {{0.1, 0.25}, {0.4, 0.6}, {0.75, 0.9}};

struct FieldVerdict {
  int earlierTop = 0, earlierBottom = 0;  // frames, all strips
  double ghost = 0;                       // the worst frame
};

// Interlaced output: the bar of each field, strip by strip.
FieldVerdict MeasureFields(const Picture& p) {
  FieldVerdict v;
  for (size_t k = 2; k < p.frames.size(); ++k)
    for (const auto& strip : kStrips) {
      const int from = int(p.height * strip[0]), to = int(p.height * strip[1]);
      const auto top = Profile(p, int(k), from, to, 0), bottom = Profile(p, int(k), from, to, 1);
      const Peak t = PeakOf(top), b = PeakOf(bottom);
      if (t.strength < 40 || b.strength < 40 || std::abs(t.x - b.x) < 4 || std::abs(t.x - b.x) > p.width / 10)
        continue;  // the bar wraps round
      v.ghost = std::max({v.ghost, (top[b.x] - t.base) / t.strength, (bottom[t.x] - b.base) / b.strength});
      // The bar moves right: the earlier instant is further left.
      (t.x < b.x ? v.earlierTop : v.earlierBottom)++;
    }
  return v;
}

struct WholeVerdict {
  int frames = 0;
  double ghost = 0;
  int lean = 0;  // the bar's column, top strip against bottom strip
};

// Progressive output: one bar, upright.
WholeVerdict MeasureWhole(const Picture& p) {
  WholeVerdict v;
  for (size_t k = 2; k < p.frames.size(); ++k) {
    int columns[3] = {};
    bool seen = true;
    for (int s = 0; s < 3; ++s) {
      const auto column = Profile(p, int(k), int(p.height * kStrips[s][0]), int(p.height * kStrips[s][1]), 2);
      const Peak peak = PeakOf(column);
      if (peak.strength < 40) {
        seen = false;
        break;
      }
      columns[s] = peak.x;
      double other = 0;
      // Beside the bar itself (8 source columns wide), within a tenth of the width.
      for (int x = std::max(0, peak.x - p.width / 10); x < std::min(p.width, peak.x + p.width / 10); ++x)
        if (std::abs(x - peak.x) > p.width / 60 + 3) other = std::max(other, column[x] - peak.base);
      v.ghost = std::max(v.ghost, other / peak.strength);
    }
    if (!seen) continue;
    ++v.frames;
    v.lean = std::max(v.lean, std::abs(columns[0] - columns[2]));
  }
  return v;
}

struct FootageCase {
  const char* what;
  const char* file;
  int width, height;
  const char* fieldRate;
  bool topFirst;      // in the pixels
  const char* tail;   // the end of the source's filter chain (format, a false flag)
  const char* encode;  // ffmpeg's output options
  const char* type;
  const char* extra;  // more tovik-convert options
  const char* aspect;  // the display aspect the stream must state ("" for none)
};

void PrintTo(const FootageCase& c, std::ostream* os) { *os << c.what; }

class Footage : public testing::TestWithParam<FootageCase> {};

TEST_P(Footage, FieldsStayApartAndInTheirOrder) {
  E2E_REQUIRE_PEERS();
  const FootageCase& c = GetParam();
  testsupport::TempDir dir;
  const auto source = dir / c.file;
  const auto made = testsupport::Run(std::string("ffmpeg -nostdin -v error -y -filter_complex \"") +
                                     BarPictures(c.width, c.height, c.fieldRate, c.topFirst, c.tail) +
                                     "\" -f lavfi -i sine=r=48000:d=1 " + c.encode + " " + Quote(source));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const auto output = dir / (std::string("out.") + (std::string(c.type) == "avi" ? "avi" : "mpg"));
  const auto result = e2e::Convert(Quote(source) + " -t " + c.type + " " + c.extra + " -y -q -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const Picture picture = Decode(output, dir);
  ASSERT_GE(picture.frames.size(), 15u);
  // No bars: the whole frame is picture (grey, not black), left to right.
  const auto middle = Profile(picture, 5, picture.height / 2 - 8, picture.height / 2 + 8, 2);
  EXPECT_GT(*std::min_element(middle.begin() + 4, middle.end() - 4), 40);

  if (std::string(c.type) == "vcd" || std::string(c.type) == "avi" || std::string(c.type) == "mpeg1") {
    const WholeVerdict v = MeasureWhole(picture);
    EXPECT_GE(v.frames, 10);
    EXPECT_LE(v.ghost, 0.1);
    EXPECT_LE(v.lean, 2);
    return;
  }
  EXPECT_EQ(FlaggedOrder(output), c.topFirst ? "tt" : "bb");
  const FieldVerdict v = MeasureFields(picture);
  EXPECT_GE(v.earlierTop + v.earlierBottom, 20);
  EXPECT_EQ(c.topFirst ? v.earlierBottom : v.earlierTop, 0) << "frames whose later field is shown first";
  EXPECT_LE(v.ghost, 0.1);
  if (*c.aspect) {
    const auto shape = testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries "
                                        "stream=display_aspect_ratio -of csv=p=0 " + Quote(output));
    EXPECT_EQ(shape.output.substr(0, std::string(c.aspect).size()), c.aspect);
  }
}

const char k420[] = ",format=yuv420p";
const char k411[] = ",format=yuv411p";
const char kTvRecording[] = "-c:v mpeg2video -q:v 2 -flags +ilme+ildct -top 1 -aspect 4:3 -c:a mp2 -f mpegts";

INSTANTIATE_TEST_SUITE_P(
    Sources, Footage,
    testing::Values(
        FootageCase{"PAL DV AVI 4:3 to DVD", "tape.avi", 720, 576, "50", false, k420,
                    "-c:v dvvideo -aspect 4:3 -c:a pcm_s16le -ac 2", "dvd", "", "4:3"},
        FootageCase{"PAL DV AVI 16:9 to SVCD", "tape.avi", 720, 576, "50", false, k420,
                    "-c:v dvvideo -aspect 16:9 -c:a pcm_s16le -ac 2", "svcd", "", "16:9"},
        FootageCase{"NTSC DV AVI 16:9 to DVD", "tape.avi", 720, 480, "60000/1001", false, k411,
                    "-c:v dvvideo -aspect 16:9 -c:a pcm_s16le -ac 2", "dvd", "", "16:9"},
        FootageCase{"NTSC DV AVI 4:3 to SVCD", "tape.avi", 720, 480, "60000/1001", false, k411,
                    "-c:v dvvideo -aspect 4:3 -c:a pcm_s16le -ac 2", "svcd", "", "4:3"},
        FootageCase{"1080i50 H.264 TS to DVD", "hd.ts", 1920, 1080, "50", true, k420,
                    "-c:v libx264 -preset ultrafast -crf 16 -flags +ildct+ilme -x264-params tff=1 -c:a mp2 -f mpegts",
                    "dvd", "", "16:9"},
        FootageCase{"576i MPEG-2 TS to DVD", "dvb.ts", 720, 576, "50", true, k420, kTvRecording, "dvd", "", "4:3"},
        FootageCase{"576i flagged top first, told bottom first", "dvb.ts", 720, 576, "50", false,
                    ",setfield=tff,format=yuv420p", kTvRecording, "dvd", "--field-order bff", "4:3"},
        FootageCase{"576i to VCD", "dvb.ts", 720, 576, "50", true, k420, kTvRecording, "vcd", "", ""},
        FootageCase{"576i to AVI", "dvb.ts", 720, 576, "50", true, k420, kTvRecording, "avi",
                    "--codec mjpeg --audio wav", ""},
        FootageCase{"576i to AVI at its own size: deinterlaced", "dvb.ts", 720, 576, "50", true, k420, kTvRecording,
                    "avi", "--codec mjpeg --audio wav --size 720x576", ""},
        FootageCase{"DV to MPEG-1 at 576 rows: deinterlaced", "tape.avi", 720, 576, "50", false, k420,
                    "-c:v dvvideo -aspect 4:3 -c:a pcm_s16le -ac 2", "mpeg1", "--size 720x576", ""}),
    [](const testing::TestParamInfo<FootageCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace

namespace {

// A portrait phone video: stored on its side (640 x 360), with the display
// matrix that turns it upright a quarter clockwise or anticlockwise. Its
// upright picture is grey with a white square in the top-left corner.
std::filesystem::path MakePhoneVideo(const testsupport::TempDir& dir, int clockwise) {
  const auto file = dir / "phone.mp4";
  // Stored so that turning it by `clockwise` shows the upright picture.
  const char* stored = clockwise == 90 ? "transpose=cclock" : "transpose=clock";
  const auto made = testsupport::Run(
      std::string("ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=gray:s=360x640:r=30:d=1,drawbox=x=20:y=20:w=100:"
                  "h=100:c=white:t=fill,") +
      stored + "\" -f lavfi -i sine=d=1 -c:v mpeg4 -q:v 2 -c:a aac " + Quote(file));
  EXPECT_EQ(made.exitCode, 0) << made.output;
  auto bytes = testsupport::ReadFileBytes(file);
  const std::string box = "tkhd";
  const auto at = std::search(bytes.begin(), bytes.end(), box.begin(), box.end());
  EXPECT_TRUE(at != bytes.end() && at[4] == 0);
  // (0, 1; -1, 0) turns a quarter clockwise, (0, -1; 1, 0) anticlockwise.
  const int32_t b = clockwise == 90 ? 0x10000 : -0x10000;
  const int32_t matrix[9] = {0, b, 0, -b, 0, 0, 0, 0, 0x40000000};
  auto field = at + 4 + 40;
  for (const int32_t value : matrix)
    for (int shift = 24; shift >= 0; shift -= 8) *field++ = static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift);
  testsupport::WriteFileBytes(file, bytes);
  return file;
}

struct Box {
  double left = 0, top = 0, width = 0, height = 0;  // of the picture (not black), in its frame
  double squareX = 0, squareY = 0;                 // the white square's centre, within the picture, 0..1
};

Box MeasureBox(const Picture& p, int k) {
  Box box;
  int x0 = p.width, x1 = -1, y0 = p.height, y1 = -1;
  double sx = 0, sy = 0, n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int v = p.frames[k][size_t(y) * p.width + x];
      if (v > 60) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      if (v > 200) sx += x, sy += y, n += 1;
    }
  if (x1 < 0 || n == 0) return box;
  box = {double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1), 0, 0};
  box.squareX = (sx / n - x0) / box.width;
  box.squareY = (sy / n - y0) / box.height;
  return box;
}

class PhoneVideo : public testing::TestWithParam<std::tuple<int, const char*>> {};

TEST_P(PhoneVideo, ComesOutUprightAsFfmpegShowsIt) {
  E2E_REQUIRE_PEERS();
  const auto [clockwise, type] = GetParam();
  testsupport::TempDir dir;
  const auto source = MakePhoneVideo(dir, clockwise);
  // ffmpeg turns it by its matrix when it decodes it.
  const Picture upright = Decode(source, dir, 360, 640);
  ASSERT_GE(upright.frames.size(), 6u);
  const Box expected = MeasureBox(upright, 5);

  const bool avi = std::string(type) == "avi";
  const auto output = dir / (avi ? "out.avi" : "out.mpg");
  const auto result = e2e::Convert(Quote(source) + " -t " + type + (avi ? " --codec mjpeg --audio wav" : "") +
                                   " -y -q -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const Picture converted = Decode(output, dir);
  ASSERT_GE(converted.frames.size(), 6u);
  const Box box = MeasureBox(converted, 5);
  // Portrait between bars: taller than wide on the display (DVD 4:3, AVI square pixels).
  const double displayWidth = box.width * (std::string(type) == "dvd" ? 4.0 / 3 * converted.height / converted.width : 1.0);
  EXPECT_NEAR(displayWidth / box.height, 9.0 / 16, 0.03);
  EXPECT_NEAR(box.squareX, expected.squareX, 0.03);
  EXPECT_NEAR(box.squareY, expected.squareY, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Turns, PhoneVideo,
                         testing::Combine(testing::Values(90, 270), testing::Values("dvd", "avi")));

}  // namespace
