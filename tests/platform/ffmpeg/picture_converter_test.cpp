#include "platform/ffmpeg/picture_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

struct Case {
  AVPixelFormat format;
  int width;
  int height;
  bool fast;  // converted by the scaler's fast path: bands must match the whole exactly
};

// A frame of the given kind filled with a smooth slope that changes on every
// row (smooth, so that converters with and without chroma filtering agree closely).
AVFrame* PatternFrame(const Case& c) {
  AVFrame* frame = av_frame_alloc();
  frame->format = c.format;
  frame->width = c.width;
  frame->height = c.height;
  if (av_frame_get_buffer(frame, 0) < 0) return frame;
  for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
    const int rows = plane == 0 ? c.height : AV_CEIL_RSHIFT(c.height, plane == 3 ? 0 : 1);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < frame->linesize[plane]; ++x)
        frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(std::min(235, 16 + (x + 2 * y) / 8 + plane * 10));
  }
  return frame;
}

// The whole picture in one call of the scaler, fourth bytes cleared.
std::vector<uint8_t> WholePicture(const AVFrame* frame, int flags) {
  std::vector<uint8_t> out(static_cast<size_t>(frame->width) * frame->height * 4);
  SwsContext* scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      frame->width, frame->height, AV_PIX_FMT_BGRA, flags, nullptr, nullptr,
                                      nullptr);
  uint8_t* target[4] = {out.data(), nullptr, nullptr, nullptr};
  const int pitch[4] = {frame->width * 4, 0, 0, 0};
  sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, target, pitch);
  sws_freeContext(scaler);
  for (size_t i = 3; i < out.size(); i += 4) out[i] = 0;
  return out;
}

TEST(PictureConverter, BandsMatchTheWholePictureTopDownAndBottomUp) {
  // Odd sizes: the scaler's fast path would leave the last pixels of a row unwritten.
  const Case cases[] = {{AV_PIX_FMT_YUV420P, 720, 576, true}, {AV_PIX_FMT_YUV420P, 160, 122, true},
                        {AV_PIX_FMT_YUVJ422P, 320, 240, true}, {AV_PIX_FMT_YUV420P, 162, 122, false},
                        {AV_PIX_FMT_YUVJ422P, 320, 241, false}, {AV_PIX_FMT_NV12, 176, 144, false},
                        {AV_PIX_FMT_RGB24, 96, 70, false},      {AV_PIX_FMT_PAL8, 64, 80, false}};
  tovik::PictureConverter converter;
  for (const Case& c : cases) {
    AVFrame* frame = PatternFrame(c);
    ASSERT_NE(frame->data[0], nullptr);
    const std::vector<uint8_t> expected = WholePicture(frame, SWS_BICUBIC);
    const std::vector<uint8_t> accurate = WholePicture(frame, SWS_BICUBIC | SWS_ACCURATE_RND);
    const ptrdiff_t stride = static_cast<ptrdiff_t>(c.width) * 4;
    for (bool bottomUp : {false, true}) {
      std::vector<uint8_t> out(expected.size(), 0xAB);
      uint8_t* first = bottomUp ? out.data() + (c.height - 1) * stride : out.data();
      ASSERT_TRUE(converter.Convert(frame, static_cast<AVPixelFormat>(frame->format), c.width, c.height, first,
                                    bottomUp ? -stride : stride, [](SwsContext*) {}));
      const std::string what = std::string(av_get_pix_fmt_name(c.format)) + " " + std::to_string(c.width) + "x" +
                               std::to_string(c.height) + (bottomUp ? " bottom-up" : " top-down");
      for (int y = 0; y < c.height; ++y) {
        const uint8_t* row = bottomUp ? out.data() + (c.height - 1 - y) * stride : out.data() + y * stride;
        if (c.fast) {
          ASSERT_EQ(std::memcmp(row, expected.data() + y * stride, static_cast<size_t>(stride)), 0)
              << what << " row " << y;
        }
        for (int x = 0; x < stride; ++x) {
          const int reference = accurate[y * stride + x];
          ASSERT_LE(std::abs(row[x] - reference), 3) << what << " row " << y << " byte " << x;
        }
      }
    }
    av_frame_free(&frame);
  }
}

}  // namespace
