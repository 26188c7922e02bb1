#include "platform/ffmpeg/picture_converter.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/common.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace tovik {
namespace {

// Rows converted at a time, so that each band is cleared while it is still
// in the cache: a multiple of every chroma subsampling.
constexpr int32_t kBand = 32;
constexpr int kScratchAlignment = 64;

// The scaler's own fast converters for these kinds work pixel by pixel (no
// filter across rows), so bands convert exactly as the whole.
bool FastKind(AVPixelFormat format) {
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUV422P ||
         format == AV_PIX_FMT_YUVJ422P;
}

// They are used at the picture's own size, for an even number of rows, and
// write only whole groups of eight pixels of a row.
bool FastPath(const AVFrame* frame, AVPixelFormat format, int32_t width, int32_t height) {
  return FastKind(format) && frame->width == width && frame->height == height && width % 8 == 0 &&
         height % 2 == 0;
}

// The frame's planes from picture row `row` on.
void PlanesFrom(const AVFrame* frame, const AVPixFmtDescriptor* descriptor, int32_t row, const uint8_t* planes[4]) {
  for (int plane = 0; plane < 4; ++plane) {
    planes[plane] = nullptr;
    if (!frame->data[plane]) continue;
    const bool chroma = plane == 1 || plane == 2;
    const int32_t planeRow = chroma ? row >> descriptor->log2_chroma_h : row;
    planes[plane] = frame->data[plane] + static_cast<ptrdiff_t>(planeRow) * frame->linesize[plane];
  }
}

}  // namespace

void ClearFourthBytes(uint8_t* firstRow, int32_t width, int32_t height, ptrdiff_t pitch) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = firstRow + y * pitch;
    int32_t x = 0;
#ifdef __SSE2__
    const __m128i keep = _mm_set1_epi32(0x00FFFFFF);
    for (; x + 4 <= width; x += 4) {
      auto* at = reinterpret_cast<__m128i*>(row + 4 * x);
      _mm_storeu_si128(at, _mm_and_si128(_mm_loadu_si128(at), keep));
    }
#endif
    for (; x < width; ++x) row[4 * x + 3] = 0;
  }
}

void PictureConverter::Reset() {
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  scratch_.clear();
  scratch_.shrink_to_fit();
}

bool PictureConverter::ConvertInBands(const AVFrame* frame, AVPixelFormat format, int32_t width, int32_t height,
                                      uint8_t* firstRow, ptrdiff_t pitch,
                                      const std::function<void(SwsContext*)>& configure) {
  SwsContext* scaler = sws_getCachedContext(scaler_, width, height, format, width, height, AV_PIX_FMT_BGRA,
                                            SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler) return false;
  scaler_ = scaler;
  configure(scaler);
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  uint8_t* target[4] = {firstRow, nullptr, nullptr, nullptr};
  const int targetPitch[4] = {static_cast<int>(pitch), 0, 0, 0};
  for (int32_t band = 0; band < height; band += kBand) {
    const int32_t bandRows = std::min(kBand, height - band);
    // The scaler takes the source from the band's first row on.
    const uint8_t* planes[4];
    PlanesFrom(frame, descriptor, band, planes);
    if (sws_scale(scaler, planes, frame->linesize, band, bandRows, target, targetPitch) != bandRows) return false;
    ClearFourthBytes(target[0] + band * pitch, width, bandRows, pitch);
  }
  return true;
}

bool PictureConverter::ConvertWhole(const AVFrame* frame, AVPixelFormat format, int32_t width, int32_t height,
                                     uint8_t* firstRow, ptrdiff_t pitch,
                                     const std::function<void(SwsContext*)>& configure) {
  // The fast converters would leave the last pixels of a row unwritten.
  const int flags = FastKind(format) ? SWS_BICUBIC | SWS_ACCURATE_RND : SWS_BICUBIC;
  SwsContext* scaler = sws_getCachedContext(scaler_, frame->width, frame->height, format, width, height,
                                            AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
  if (!scaler) return false;
  scaler_ = scaler;
  configure(scaler);
  // The general converters may write past the end of a row: they write into
  // a padded picture of our own, which is then copied.
  const int scratchPitch = FFALIGN(width * 4, kScratchAlignment) + kScratchAlignment;
  const size_t scratchBytes = static_cast<size_t>(scratchPitch) * (height + 1);
  if (scratch_.size() < scratchBytes) scratch_.assign(scratchBytes, 0);
  uint8_t* target[4] = {scratch_.data(), nullptr, nullptr, nullptr};
  const int targetPitch[4] = {scratchPitch, 0, 0, 0};
  if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, target, targetPitch) <= 0) return false;
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(firstRow + y * pitch, scratch_.data() + static_cast<size_t>(y) * scratchPitch,
                static_cast<size_t>(width) * 4);
  ClearFourthBytes(firstRow, width, height, pitch);
  return true;
}

bool PictureConverter::Convert(const AVFrame* frame, AVPixelFormat format, int32_t width, int32_t height,
                               uint8_t* firstRow, ptrdiff_t pitch,
                               const std::function<void(SwsContext*)>& configure) {
  if (frame->width <= 0 || frame->height <= 0 || format == AV_PIX_FMT_NONE || width <= 0 || height <= 0)
    return false;
  if (pitch > INT32_MAX || pitch < -INT32_MAX) return false;
  return FastPath(frame, format, width, height)
             ? ConvertInBands(frame, format, width, height, firstRow, pitch, configure)
             : ConvertWhole(frame, format, width, height, firstRow, pitch, configure);
}

}  // namespace tovik
