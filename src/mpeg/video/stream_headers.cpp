#include "mpeg/video/stream_headers.h"

#include <cmath>

#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/rate_control.h"
#include "mpeg/video/video_state.h"

namespace tovik {

namespace {

constexpr uint32_t kPictureStartCode = 0x00000100;
constexpr uint32_t kUserDataStartCode = 0x000001B2;
constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint32_t kExtensionStartCode = 0x000001B5;
constexpr uint32_t kSequenceEndCode = 0x000001B7;
constexpr uint32_t kGroupStartCode = 0x000001B8;

void StartCode(BitWriter& writer, uint32_t code) {
  writer.alignBits();
  writer.putBits(code, 32);
}

// bit_rate in units of 400 bit/s, rounded up.
uint32_t BitRateUnits(double bitsPerSecond) {
  // Example: 1150000 bit/s gives 2875 units, and 1150001 gives 2876.
  return static_cast<uint32_t>(std::ceil(bitsPerSecond / 400.0));
}

uint32_t SequenceBitRate(const VideoStreamParameters& p) {
  // MPEG-1 output writes all 18 header bits set instead of a rate; MPEG-2 uses the peak rate, the
  // other types the average rate.
  if (p.outputType == kOutputTypeMPEG1) return 0x3FFFF;
  return BitRateUnits(p.mpeg2 ? p.maxBitRate : p.bitRate);
}

void WriteSequenceExtension(BitWriter& writer, const VideoStreamParameters& p) {
  StartCode(writer, kExtensionStartCode);
  writer.putBits(1, 4);
  writer.putBits(0x48, 8);  // Main Profile at Main Level
  writer.putBits(0, 1);     // progressive_sequence
  writer.putBits(1, 2);     // chroma_format 4:2:0
  // These are the bits of width and height above the sequence header's 12-bit fields.
  writer.putBits(p.width >> 12, 2);
  writer.putBits(p.height >> 12, 2);
  // These are the high 12 bits of the bit-rate value, whose low 18 bits went into the sequence
  // header; the VBV size below is split the same way, at 10 bits.
  writer.putBits(SequenceBitRate(p) >> 18, 12);
  writer.putBits(1, 1);
  writer.putBits(p.vbvBufferSize >> 10, 8);
  writer.putBits(0, 1);  // low_delay
  writer.putBits(0, 2);  // frame_rate_extension_n
  writer.putBits(0, 5);  // frame_rate_extension_d
}

void WriteSequenceDisplayExtension(BitWriter& writer, const VideoStreamParameters& p) {
  StartCode(writer, kExtensionStartCode);
  writer.putBits(2, 4);
  writer.putBits(p.videoFormat, 3);
  writer.putBits(1, 1);  // colour_description
  writer.putBits(p.colourPrimaries, 8);
  writer.putBits(p.transferCharacteristics, 8);
  writer.putBits(p.matrixCoefficients, 8);
  writer.putBits(p.width, 14);
  writer.putBits(1, 1);
  writer.putBits(p.height, 14);
}

void WritePictureCodingExtension(BitWriter& writer, const VideoState& v) {
  StartCode(writer, kExtensionStartCode);
  writer.putBits(8, 4);
  writer.putBits(v.fCode[kForward][kHorizontal], 4);
  writer.putBits(v.fCode[kForward][kVertical], 4);
  writer.putBits(v.fCode[kBackward][kHorizontal], 4);
  writer.putBits(v.fCode[kBackward][kVertical], 4);
  writer.putBits(v.params.intraDcPrecision, 2);
  writer.putBits(3, 2);  // picture_structure: frame
  writer.putBits(v.topFieldFirst, 1);
  // frame_pred_frame_dct and alternate_scan both follow FieldToolsInUse, so field tools turn off
  // frame-only prediction and turn on the alternate scan together.
  writer.putBits(FieldToolsInUse() ? 0 : 1, 1);  // frame_pred_frame_dct
  writer.putBits(0, 1);  // concealment_motion_vectors
  writer.putBits(0, 1);  // q_scale_type
  writer.putBits(0, 1);  // intra_vlc_format
  writer.putBits(FieldToolsInUse() ? 1 : 0, 1);  // alternate_scan
  writer.putBits(v.repeatFirstField, 1);
  // With pulldown, chroma_420_type is 0 whatever progressiveFrame holds.
  writer.putBits(v.params.pulldown ? 0 : v.progressiveFrame, 1);  // chroma_420_type
  writer.putBits(v.progressiveFrame, 1);
  writer.putBits(0, 1);  // composite_display_flag
}

// Overwritten in the finished file by the SVCD scan-offset pass.
void WriteScanInformationPlaceholder(BitWriter& writer) {
  // With its start code the block takes 18 bytes, two bytes and then four groups of three,
  // matching kSvcdUserDataBytes.
  StartCode(writer, kUserDataStartCode);
  writer.putBits(0x10, 8);
  writer.putBits(0x0E, 8);
  for (int field = 0; field < 4; ++field) {
    writer.putBits(0x00, 8);
    writer.putBits(0x80, 8);
    writer.putBits(0x80, 8);
  }
}

}  // namespace

void WriteSequenceHeader(BitWriter& writer) {
  const VideoStreamParameters& p = gVideo.params;
  StartCode(writer, kSequenceHeaderCode);
  writer.putBits(p.width, 12);
  writer.putBits(p.height, 12);
  writer.putBits(p.aspectRatio, 4);
  // With pulldown the header carries code 4 (29.97 frames/s), the rate the repeated fields display
  // at, rather than the coded rate.
  writer.putBits(p.pulldown ? 4 : p.frameRateCode, 4);
  writer.putBits(SequenceBitRate(p) & 0x3FFFF, 18);
  writer.putBits(1, 1);
  writer.putBits(p.vbvBufferSize & 0x3FF, 10);
  writer.putBits(p.constrainedParameters, 1);
  writer.putBits(0, 1);  // load_intra_quantiser_matrix
  writer.putBits(gVideo.loadNonIntraMatrix ? 1 : 0, 1);
  // The matrix is sent in zig-zag order: the i-th byte is the raster entry kZigZag[i].
  if (gVideo.loadNonIntraMatrix)
    for (int i = 0; i < 64; ++i) writer.putBits(gVideo.nonIntraMatrix[kZigZag[i]], 8);
  if (p.mpeg2) {
    WriteSequenceExtension(writer, p);
    WriteSequenceDisplayExtension(writer, p);
  }
}

void WriteGopHeader(BitWriter& writer, int gopStart, bool closedGop) {
  // Rounding to whole frames makes 29.97 count as 30, while drop_frame_flag stays 0. Example at
  // 30: gopStart 1000 gives 10 pictures, 33 seconds and 0 minutes; hours wrap at 24.
  const int fps = static_cast<int>(std::floor(gVideo.params.frameRate + 0.5));
  const int pictures = gopStart % fps;
  int rest = gopStart / fps;
  const int seconds = rest % 60;
  rest /= 60;
  const int minutes = rest % 60;
  const int hours = (rest / 60) % 24;
  StartCode(writer, kGroupStartCode);
  writer.putBits(0, 1);  // drop_frame_flag
  writer.putBits(hours, 5);
  writer.putBits(minutes, 6);
  writer.putBits(1, 1);
  writer.putBits(seconds, 6);
  writer.putBits(pictures, 6);
  writer.putBits(closedGop ? 1 : 0, 1);
  writer.putBits(0, 1);  // broken_link
}

void WritePictureHeader(BitWriter& writer) {
  const VideoState& v = gVideo;
  const VideoStreamParameters& p = v.params;
  StartCode(writer, kPictureStartCode);
  // VbvPictureStep runs for every picture, even when its delay is replaced by 0xFFFF outside SVCD.
  const int vbvDelay = VbvPictureStep();
  writer.putBits(v.temporalReference & 0x3FF, 10);
  writer.putBits(v.pictureType, 3);
  writer.putBits(p.svcd ? vbvDelay : 0xFFFF, 16);
  if (v.pictureType == kPPicture || v.pictureType == kBPicture) {
    writer.putBits(0, 1);  // full_pel_forward_vector
    // MPEG-2 writes 7 here because its real f_codes go in the picture coding extension.
    writer.putBits(p.mpeg2 ? 7 : v.fCode[kForward][kHorizontal], 3);
  }
  if (v.pictureType == kBPicture) {
    writer.putBits(0, 1);  // full_pel_backward_vector
    writer.putBits(p.mpeg2 ? 7 : v.fCode[kBackward][kHorizontal], 3);
  }
  writer.putBits(0, 1);  // extra_bit_picture
  if (p.mpeg2) WritePictureCodingExtension(writer, v);
  if (p.svcd && v.pictureType == kIPicture) WriteScanInformationPlaceholder(writer);
}

void WriteSequenceEnd(BitWriter& writer) { StartCode(writer, kSequenceEndCode); }

}  // namespace tovik
