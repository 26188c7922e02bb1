#pragma once
// Elementary streams made by ffmpeg at test time and cut into access units
// the way our encoders announce them: one unit per coded picture (with the
// sequence and GOP headers in front of it) or per Layer II frame, with the
// time stamps an encoder with two B pictures between anchors would give.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace muxtest {

struct AccessUnit {
  size_t offset = 0;  // in the elementary stream
  uint32_t bytes = 0;
  int pictureType = 0;  // 1 I, 2 P, 3 B; 0 audio
  double dts = 0;       // 27 MHz ticks from the start of the stream
  double pts = 0;
};

struct Elementary {
  std::vector<uint8_t> bytes;
  std::vector<AccessUnit> units;
  size_t trailing = 0;  // bytes behind the last unit (the sequence end code)
};

// Runs ffmpeg with the given arguments writing `file`; empty on failure.
std::vector<uint8_t> makeWithFfmpeg(const std::string& arguments, const std::filesystem::path& file);

Elementary splitVideo(std::vector<uint8_t> bytes, double frameRate);
Elementary splitAudio(std::vector<uint8_t> bytes);

// Puts an SVCD scan-information block (00 00 01 B2 10 0E and four 00 80 80
// placeholders) behind the picture header and extensions of every I picture.
std::vector<uint8_t> withScanPlaceholders(const std::vector<uint8_t>& video);

}  // namespace muxtest
