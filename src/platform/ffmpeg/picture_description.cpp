#include "platform/ffmpeg/picture_description.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "base/field_order.h"
#include "platform/ffmpeg/field_chroma.h"

namespace tovik {

int32_t StreamFieldOrder(const AVStream* stream) {
  switch (stream->codecpar->field_order) {
    case AV_FIELD_PROGRESSIVE:
      return kFieldOrderProgressive;
    case AV_FIELD_TT:
    case AV_FIELD_BT:  // bottom coded first, top shown first
      return kFieldOrderTopFirst;
    case AV_FIELD_BB:
    case AV_FIELD_TB:
      return kFieldOrderBottomFirst;
    default:
      return kFieldOrderAuto;
  }
}

int32_t PictureFieldOrder(const AVFrame* frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
  const bool interlaced = frame->flags & AV_FRAME_FLAG_INTERLACED;
  const bool topFirst = frame->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST;
#else
  const bool interlaced = frame->interlaced_frame != 0;
  const bool topFirst = frame->top_field_first != 0;
#endif
  if (!interlaced) return kFieldOrderProgressive;
  return topFirst ? kFieldOrderTopFirst : kFieldOrderBottomFirst;
}

int32_t StreamRotation(const AVStream* stream, bool& unusual) {
  unusual = false;
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size < 9 * sizeof(int32_t)) return 0;
  const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(angle)) return 0;
  // The matrix turns counter-clockwise; showing it upright turns the other way.
  const double clockwise = std::fmod(std::fmod(-angle, 360.0) + 360.0, 360.0);
  const double quarter = std::round(clockwise / 90.0);
  if (std::abs(clockwise - 90.0 * quarter) > 1.0) {
    unusual = true;
    return 0;
  }
  return static_cast<int32_t>(quarter) % 4 * 90;
}

int ColourMatrixCode(const AVFrame* frame) {
  static_assert(sizeof frame->colorspace == sizeof(int));
  int code = 0;
  std::memcpy(&code, &frame->colorspace, sizeof code);
  return code;
}

bool StudioPlanes(const AVFrame* frame, int32_t width, int32_t height, std::vector<uint8_t>& chroma,
                  PlanarPicture& picture) {
  const int matrixCode = ColourMatrixCode(frame);
  const bool bt601 =
      matrixCode == AVCOL_SPC_UNSPECIFIED || matrixCode == AVCOL_SPC_BT470BG || matrixCode == AVCOL_SPC_SMPTE170M;
  if (frame->color_range == AVCOL_RANGE_JPEG || !bt601 || frame->width != width || frame->height != height)
    return false;
  for (int c = 0; c < 3; ++c)
    if (!frame->data[c] || frame->linesize[c] <= 0) return false;
  picture.pPlane[0] = frame->data[0];
  picture.nPitch[0] = frame->linesize[0];
  if (frame->format == AV_PIX_FMT_YUV420P) {
    for (int c = 1; c < 3; ++c) {
      picture.pPlane[c] = frame->data[c];
      picture.nPitch[c] = frame->linesize[c];
    }
    return true;
  }
  const bool interlaced = IsInterlacedFieldOrder(PictureFieldOrder(frame));
  if (frame->format != AV_PIX_FMT_YUV411P || !interlaced || width % 4 || height % 4) return false;
  const size_t planeBytes = size_t(width / 2) * (height / 2);
  chroma.resize(2 * planeBytes);
  for (int c = 1; c < 3; ++c) {
    uint8_t* plane = chroma.data() + (c - 1) * planeBytes;
    Chroma411To420ByFields(frame->data[c], frame->linesize[c], width / 4, height, plane);
    picture.pPlane[c] = plane;
    picture.nPitch[c] = width / 2;
  }
  return true;
}

}  // namespace tovik
