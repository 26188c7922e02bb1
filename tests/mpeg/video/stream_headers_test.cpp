// Sequence, GOP and picture headers and their extensions per output type, read
// back field by field.
#include <gtest/gtest.h>

#include <vector>

#include "bit_strings.h"
#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/rate_control.h"
#include "mpeg/video/stream_headers.h"
#include "mpeg/video/video_state.h"
#include "tools/encode_harness.h"

using videotest::BitCursor;

namespace {

// Runs one writer function on a fresh BitWriter, flushes it, and copies out the fill bytes it
// reports.
std::vector<uint8_t> Written(void (*write)(BitWriter&)) {
  BitWriter writer;
  writer.open();
  write(writer);
  writer.flush();
  std::vector<uint8_t> bytes(writer.fill);
  writer.takeBytes(bytes.data(), writer.fill);
  return bytes;
}

// Applies the harness presets for the output type and clears loadNonIntraMatrix, so headers carry
// no matrix unless a test sets it again.
void UseType(int type, int width, int height, double rate = 25.0, bool pulldown = false,
             int fieldOrder = tovik::kFieldOrderProgressive) {
  videoharness::EncodeOptions o;
  o.fieldOrder = fieldOrder;
  o.type = type;
  o.width = width;
  o.height = height;
  o.frameRate = rate;
  o.pulldown = pulldown;
  videoharness::ApplyPresets(o, tovik::gVideo.params);
  tovik::gVideo.loadNonIntraMatrix = false;
}

// Each case gives the expected aspect code, frame-rate code, 18-bit bit-rate field, 10-bit VBV
// size, constrained flag and, for types with extensions, video format and colour primaries.
TEST(SequenceHeader, FieldsPerOutputType) {
  struct Case {
    int type, width, height;
    double rate;
    bool pulldown;
    int aspect, rateCode;
    uint32_t bitRate;
    int vbv, constrained;
    bool extensions;
    int videoFormat, primaries;
  } cases[] = {
      {0, 352, 288, 25, false, 8, 3, 0x3FFFF, 23, 0, false, 0, 0},
      {0, 352, 240, 29.97, false, 12, 4, 0x3FFFF, 23, 0, false, 0, 0},
      {1, 352, 288, 25, false, 8, 3, 2875, 20, 1, false, 0, 0},
      {2, 720, 576, 25, false, 2, 3, 17500, 112, 0, true, 1, 5},
      {3, 480, 576, 25, false, 2, 3, 5940, 112, 0, true, 1, 5},
      {4, 720, 480, 29.97, false, 2, 4, 24500, 112, 0, true, 2, 4},
      {4, 720, 480, 24000.0 / 1001, true, 2, 4, 24500, 112, 0, true, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " height " << c.height << " rate " << c.rate);
    UseType(c.type, c.width, c.height, c.rate, c.pulldown);
    const std::vector<uint8_t> s = Written(tovik::WriteSequenceHeader);
    BitCursor r(s);
    EXPECT_EQ(r.Read(32), 0x1B3u);
    EXPECT_EQ(r.Read(12), uint32_t(c.width));
    EXPECT_EQ(r.Read(12), uint32_t(c.height));
    EXPECT_EQ(r.Read(4), uint32_t(c.aspect));
    EXPECT_EQ(r.Read(4), uint32_t(c.rateCode));
    EXPECT_EQ(r.Read(18), c.bitRate);
    EXPECT_EQ(r.Read(1), 1u);
    EXPECT_EQ(r.Read(10), uint32_t(c.vbv));
    EXPECT_EQ(r.Read(1), uint32_t(c.constrained));
    EXPECT_EQ(r.Read(2), 0u);  // no matrices loaded
    // Offsets of the 0xB5 extension start codes; each cursor starts 4 bytes later, past the start
    // code itself.
    const std::vector<size_t> extensions = videotest::FindStartCodes(s, 0xB5);
    ASSERT_EQ(extensions.size(), c.extensions ? 2u : 0u);
    if (!c.extensions) continue;
    BitCursor e(s, extensions[0] + 4);
    EXPECT_EQ(e.Read(4), 1u);
    EXPECT_EQ(e.Read(8), 0x48u);
    EXPECT_EQ(e.Read(1), 0u);  // progressive_sequence
    EXPECT_EQ(e.Read(2), 1u);  // 4:2:0
    EXPECT_EQ(e.Read(4), 0u);  // size extensions
    EXPECT_EQ(e.Read(12), 0u);
    EXPECT_EQ(e.Read(1), 1u);
    EXPECT_EQ(e.Read(8), 0u);
    EXPECT_EQ(e.Read(8), 0u);  // low_delay, frame_rate_extension_n/d
    // The second extension carries identifier 2, the video format, a flag of 1, the primaries
    // value twice, 5, then display width and height split by a marker bit.
    BitCursor d(s, extensions[1] + 4);
    EXPECT_EQ(d.Read(4), 2u);
    EXPECT_EQ(d.Read(3), uint32_t(c.videoFormat));
    EXPECT_EQ(d.Read(1), 1u);
    EXPECT_EQ(d.Read(8), uint32_t(c.primaries));
    EXPECT_EQ(d.Read(8), uint32_t(c.primaries));
    EXPECT_EQ(d.Read(8), 5u);
    EXPECT_EQ(d.Read(14), uint32_t(c.width));
    EXPECT_EQ(d.Read(1), 1u);
    EXPECT_EQ(d.Read(14), uint32_t(c.height));
  }
}

TEST(SequenceHeader, OwnNonIntraMatrixIsSentInZigZagOrder) {
  UseType(1, 352, 288);
  tovik::gVideo.loadNonIntraMatrix = true;
  // Values 100 + i make each byte identify its raster position, so reading in zigzag order must
  // yield 100 + kZigZag[i].
  for (int i = 0; i < 64; ++i) tovik::gVideo.nonIntraMatrix[i] = static_cast<uint16_t>(100 + i);
  const std::vector<uint8_t> s = Written(tovik::WriteSequenceHeader);
  // Byte 11 is bit 88; six more bits reach bit 94, the end of the constrained flag, where the two
  // matrix-load flags read 0 then 1.
  BitCursor r(s, 11);
  r.Read(6);
  EXPECT_EQ(r.Read(2), 1u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(r.Read(8), uint32_t(100 + tovik::kZigZag[i])) << i;
  // 96 header bits plus 512 matrix bits make 76 bytes.
  EXPECT_EQ(s.size(), 12u + 64u);
  tovik::gVideo.loadNonIntraMatrix = false;
}

TEST(StreamParameters, FrameRateCodes) {
  struct Case {
    double rate;
    int code;
  } cases[] = {{24000.0 / 1001, 1}, {23.97, 1}, {24, 2}, {25, 3}, {30000.0 / 1001, 4}, {30, 5}, {24.5, 0}, {50, 0}};
  for (const Case& c : cases) EXPECT_EQ(tovik::FrameRateCode(c.rate), c.code) << c.rate;
}

// Written takes a plain function pointer, so the GOP arguments travel through these globals and
// WriteGop.
int gGopStart;
bool gClosed;
void WriteGop(BitWriter& w) { tovik::WriteGopHeader(w, gGopStart, gClosed); }

// Time codes count whole frames at the rounded rate: 28 frames at 25 fps is 1 s and 3 pictures, at
// 29.97 stays 28 pictures, at 24000/1001 is 1 s and 4; 25 hours comes out as hour 1.
TEST(GopHeader, TimeCodes) {
  struct Case {
    double rate;
    int gopStart;
    bool closed;
    int hours, minutes, seconds, pictures;
  } cases[] = {
      {25, 0, true, 0, 0, 0, 0},
      {25, 13, false, 0, 0, 0, 13},
      {25, 28, false, 0, 0, 1, 3},
      {29.97, 28, false, 0, 0, 0, 28},
      {24000.0 / 1001, 28, false, 0, 0, 1, 4},
      {25, 25 * 3661 + 7, false, 1, 1, 1, 7},
      {25, 25 * 3600 * 25, false, 1, 0, 0, 0},  // hours wrap at 24
  };
  for (const Case& c : cases) {
    UseType(2, 32, 32, c.rate);
    gGopStart = c.gopStart;
    gClosed = c.closed;
    const std::vector<uint8_t> s = Written(WriteGop);
    BitCursor r(s);
    ASSERT_EQ(r.Read(32), 0x1B8u);
    EXPECT_EQ(r.Read(1), 0u);
    EXPECT_EQ(r.Read(5), uint32_t(c.hours)) << c.gopStart;
    EXPECT_EQ(r.Read(6), uint32_t(c.minutes)) << c.gopStart;
    EXPECT_EQ(r.Read(1), 1u);
    EXPECT_EQ(r.Read(6), uint32_t(c.seconds)) << c.gopStart;
    EXPECT_EQ(r.Read(6), uint32_t(c.pictures)) << c.gopStart;
    EXPECT_EQ(r.Read(1), c.closed ? 1u : 0u);
    EXPECT_EQ(r.Read(1), 0u);
  }
}

// Both vector components of a direction share one f-code.
void SetPicture(int type, int temporalReference, int forwardCode, int backwardCode) {
  tovik::VideoState& v = tovik::gVideo;
  v.pictureType = type;
  v.temporalReference = temporalReference;
  v.fCode[0][0] = v.fCode[0][1] = forwardCode;
  v.fCode[1][0] = v.fCode[1][1] = backwardCode;
  v.topFieldFirst = 1;
  v.repeatFirstField = 0;
  v.progressiveFrame = 0;
}

TEST(PictureHeader, Mpeg1CarriesFCodesAndNoExtension) {
  UseType(1, 352, 288);
  // The writer is reopened and rate control started before each picture header is written.
  tovik::videoWriter.open();
  tovik::RateControlStart();
  SetPicture(tovik::kBPicture, 5, 2, 3);
  const std::vector<uint8_t> s = Written(tovik::WritePictureHeader);
  BitCursor r(s);
  EXPECT_EQ(r.Read(32), 0x100u);
  EXPECT_EQ(r.Read(10), 5u);
  // 3 is the value read back for kBPicture.
  EXPECT_EQ(r.Read(3), 3u);
  EXPECT_EQ(r.Read(16), 0xFFFFu);
  // Each 4-bit group is a zero full-pel bit followed by the 3-bit f-code.
  EXPECT_EQ(r.Read(4), 2u);  // full_pel 0, forward_f_code
  EXPECT_EQ(r.Read(4), 3u);
  EXPECT_EQ(r.Read(1), 0u);
  // 70 header bits round to 9 bytes, so no extension follows in MPEG-1.
  EXPECT_EQ(s.size(), 4u + 5u);
}

TEST(PictureHeader, Mpeg2CodingExtensionAndSvcdPlaceholder) {
  struct Case {
    int type;
    int pictureType;
    bool pulldown;
    bool placeholder;
    int fieldOrder = tovik::kFieldOrderProgressive;
  } cases[] = {
      {3, tovik::kIPicture, false, true},
      {3, tovik::kPPicture, false, false},
      {3, tovik::kBPicture, false, false},
      {2, tovik::kIPicture, false, false},
      {4, tovik::kIPicture, true, false},
      // Interlaced pictures: field DCT and the alternate scan; pulldown
      // pictures stay progressive whatever the field order.
      {4, tovik::kBPicture, false, false, tovik::kFieldOrderBottomFirst},
      {3, tovik::kIPicture, false, true, tovik::kFieldOrderTopFirst},
      {4, tovik::kIPicture, true, false, tovik::kFieldOrderTopFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " picture " << c.pictureType << " field order "
                                    << c.fieldOrder);
    UseType(c.type, 480, 576, c.pulldown ? 24000.0 / 1001 : 25.0, c.pulldown, c.fieldOrder);
    const bool interlaced = tovik::IsInterlacedFieldOrder(c.fieldOrder) && !c.pulldown;
    tovik::videoWriter.open();
    tovik::RateControlStart();
    // Unused directions get f-code 15 and used ones 2, so the extension below shows which
    // directions each picture type fills.
    const int forward = c.pictureType == tovik::kIPicture ? 15 : 2;
    const int backward = c.pictureType == tovik::kBPicture ? 2 : 15;
    SetPicture(c.pictureType, 1, forward, backward);
    const std::vector<uint8_t> s = Written(tovik::WritePictureHeader);
    // Skipping the 4-byte start code, 13 bits cover the temporal reference and picture type,
    // leaving vbv_delay next.
    BitCursor r(s, 4);
    r.Read(13);
    const uint32_t vbvDelay = r.Read(16);
    // Only output type 3 writes a vbv_delay other than 0xFFFF in these cases.
    if (c.type == 3) {
      EXPECT_NE(vbvDelay, 0xFFFFu);
    } else {
      EXPECT_EQ(vbvDelay, 0xFFFFu);
    }
    if (c.pictureType != tovik::kIPicture) {
      // P and B pictures carry a 4-bit group reading 7 (zero bit then 3-bit 7), B pictures a
      // second one.
      EXPECT_EQ(r.Read(4), 7u);
    }
    if (c.pictureType == tovik::kBPicture) {
      EXPECT_EQ(r.Read(4), 7u);
    }

    const std::vector<size_t> ext = videotest::FindStartCodes(s, 0xB5);
    ASSERT_EQ(ext.size(), 1u);
    BitCursor e(s, ext[0] + 4);
    // The coding extension has identifier 8, then forward and backward f-codes for both
    // components.
    EXPECT_EQ(e.Read(4), 8u);
    EXPECT_EQ(e.Read(4), uint32_t(forward));
    EXPECT_EQ(e.Read(4), uint32_t(forward));
    EXPECT_EQ(e.Read(4), uint32_t(backward));
    EXPECT_EQ(e.Read(4), uint32_t(backward));
    EXPECT_EQ(e.Read(2), 1u);  // 9-bit DC
    EXPECT_EQ(e.Read(2), 3u);  // frame picture
    EXPECT_EQ(e.Read(1), 1u);  // top_field_first as set
    // frame_pred_frame_dct, concealment_motion_vectors, q_scale_type,
    // intra_vlc_format, alternate_scan
    EXPECT_EQ(e.Read(5), interlaced ? 0x01u : 0x10u);
    EXPECT_EQ(e.Read(1), 0u);  // repeat_first_field
    EXPECT_EQ(e.Read(1), 0u);  // chroma_420_type = progressive_frame (0), or 0 with pulldown
    EXPECT_EQ(e.Read(1), 0u);  // progressive_frame
    EXPECT_EQ(e.Read(1), 0u);

    const std::vector<size_t> user = videotest::FindStartCodes(s, 0xB2);
    if (!c.placeholder) {
      EXPECT_TRUE(user.empty());
      continue;
    }
    ASSERT_EQ(user.size(), 1u);
    // The placeholder must be the exact bytes shown and must end the output.
    const std::vector<uint8_t> expected = {0, 0, 1, 0xB2, 0x10, 0x0E, 0, 0x80, 0x80, 0, 0x80, 0x80,
                                           0, 0x80, 0x80, 0, 0x80, 0x80};
    ASSERT_EQ(s.size(), user[0] + expected.size());
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + user[0], s.end()), expected);
  }
}

}  // namespace
