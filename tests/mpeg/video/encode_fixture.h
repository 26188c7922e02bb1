#pragma once
// Encoding a run of synthetic moving frames in process, with the messages
// captured.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "moving_frames.h"
#include "tools/encode_harness.h"

namespace videotest {

struct Encoded {
  bool ok = false;
  std::vector<uint8_t> stream;
  std::vector<videoharness::CodedPicture> pictures;
  std::map<int, std::vector<uint8_t>> reconstruction;
  tovik::VbvCounters vbv;
};

enum class Content { Moving, Still, Noise, Panning, StillThenNoise, Interlaced };

// Still content repeats the first moving frame throughout; still then noise
// does so for the first half and is noise after.
inline Encoded EncodeFrames(const videoharness::EncodeOptions& options, int frames,
                            Content content = Content::Moving) {
  Encoded out;
  videoharness::StreamEncoder encoder(options);
  if (!encoder.Start()) return out;
  std::vector<uint8_t> first;
  for (int i = 0; i < frames; ++i) {
    const bool noise = content == Content::Noise || (content == Content::StillThenNoise && i >= frames / 2);
    const bool still = content == Content::Still || content == Content::StillThenNoise;
    std::vector<uint8_t> frame = noise                            ? NoiseFrame(options.width, options.height, i)
                                 : content == Content::Panning    ? PanningFrame(options.width, options.height, i)
                                 : content == Content::Interlaced ? InterlacedFrame(options.width, options.height, i)
                                 : still && i > 0                 ? first
                                                                  : MovingFrame(options.width, options.height, i);
    if (i == 0) first = frame;
    if (!encoder.PutFrame(frame)) return out;
  }
  out.ok = encoder.Finish();
  out.stream = encoder.Stream();
  out.pictures = encoder.Pictures();
  out.reconstruction = encoder.Reconstruction();
  out.vbv = encoder.Vbv();
  return out;
}

inline videoharness::EncodeOptions Options(int type, int width, int height, double rate = 25.0) {
  videoharness::EncodeOptions o;
  o.type = type;
  o.width = width;
  o.height = height;
  o.frameRate = rate;
  return o;
}

// Display indices in coding order for `frames` frames, the way the entry feeds
// them and the end of the sequence codes what is left.
inline std::vector<int> ExpectedCodingOrder(int frames) {
  std::vector<int> order;
  if (frames == 0) return order;
  order.push_back(0);
  int coded = 1;
  while (coded + 3 <= frames) {
    order.push_back(coded + 2);
    order.push_back(coded);
    order.push_back(coded + 1);
    coded += 3;
  }
  const int pending = frames - coded;
  if (pending > 0) order.push_back(frames - 1);
  for (int d = coded; d < frames - 1; ++d) order.push_back(d);
  return order;
}

}  // namespace videotest
