#include "mpeg/mux/program_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "mpeg/mux/bit_writer.h"
#include "ps_walker.h"

using namespace tovik;

namespace {

std::vector<uint8_t> withEndCode(const uint8_t* bytes, int length) {
  std::vector<uint8_t> file(bytes, bytes + length);
  for (uint8_t b : {0x00, 0x00, 0x01, 0xB9}) file.push_back(b);
  return file;
}

void fillWriter(BitWriter& writer, int count) {
  for (int i = 0; i < count; ++i) writer.putBits(static_cast<uint32_t>((i * 7 + 3) & 0xFF), 8);
  writer.flush();
}

}  // namespace

TEST(ClockValue, KeepsTheRemainderOnlyWithAnExtension) {
  const double ticks = 27000000.0 * 3 + 299;
  const ClockValue mpeg2 = ClockValue::fromTicks(ticks, true);
  const ClockValue mpeg1 = ClockValue::fromTicks(ticks, false);
  EXPECT_EQ(mpeg2.base, 270000u);
  EXPECT_EQ(mpeg2.extension, 299);
  EXPECT_EQ(mpeg2.ticks(), ticks);
  EXPECT_EQ(mpeg1.base, 270000u);
  EXPECT_EQ(mpeg1.extension, 0);
  // the 33rd bit of the base, and the wrap beyond it
  const ClockValue high = ClockValue::fromTicks(300.0 * 0x1FFFFFFFFull, true);
  EXPECT_EQ(high.base32, 1);
  EXPECT_EQ(high.base, 0xFFFFFFFFu);
  EXPECT_EQ(ClockValue::fromTicks(300.0 * 0x200000005ull, true).base, 5u);
}

TEST(PackHeader, Mpeg1MatchesTheVcdStartPack) {
  uint8_t header[14];
  ASSERT_EQ(buildPackHeader(header, ClockValue::fromTicks(10800000, false), 3529, false), 12);
  const std::vector<uint8_t> expected = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x03, 0x19, 0x41, 0x80, 0x1B, 0x93};
  EXPECT_EQ(std::vector<uint8_t>(header, header + 12), expected);
}

TEST(PackHeader, Mpeg2CarriesBaseExtensionAndRate) {
  for (double ticks : {0.0, 27000123.0, 300.0 * 0x1ABCDEF12ull + 77}) {
    uint8_t header[14];
    ASSERT_EQ(buildPackHeader(header, ClockValue::fromTicks(ticks, true), 25200, true), 14);
    EXPECT_EQ(header[13], 0xF8);
    const auto stream = muxtest::walk(withEndCode(header, 14));
    ASSERT_EQ(stream.packs.size(), 1u);
    EXPECT_TRUE(stream.problems.empty()) << stream.problems[0];
    EXPECT_TRUE(stream.packs[0].mpeg2);
    EXPECT_EQ(stream.packs[0].scr, static_cast<int64_t>(ticks));
    EXPECT_EQ(stream.packs[0].muxRate, 25200u);
  }
}

TEST(TimeStamp, PrefixesAndMarkers) {
  uint8_t field[5];
  const ClockValue clock = ClockValue::fromTicks(300.0 * 0x123456789ull, true);
  for (int prefix : {1, 2, 3}) {
    writeTimeStamp(field, prefix, clock);
    EXPECT_EQ(field[0] >> 4, prefix);
    EXPECT_EQ(field[0] & 1, 1);
    EXPECT_EQ(field[2] & 1, 1);
    EXPECT_EQ(field[4] & 1, 1);
    EXPECT_EQ(muxtest::readStamp(field), 0x123456789ll);
  }
}

TEST(SystemHeader, EntriesAndFlagsPerKind) {
  struct Case {
    SystemHeaderFields fields;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      // VCD: video entry alone, then audio entry alone
      {{false, true, true, true, kSystemHeaderVideo, 46, 32},
       {0x00, 0x00, 0x01, 0xBB, 0x00, 0x09, 0x80, 0x1B, 0x93, 0x01, 0xE1, 0xFF, 0xE0, 0xE0, 0x2E}},
      {{false, true, true, true, kSystemHeaderAudio, 46, 32},
       {0x00, 0x00, 0x01, 0xBB, 0x00, 0x09, 0x80, 0x1B, 0x93, 0x05, 0xE0, 0xFF, 0xC0, 0xC0, 0x20}},
      // MPEG-2: both entries, no locks, not constrained
      {{true, false, false, false, kSystemHeaderBoth, 224, 32},
       {0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, 0x80, 0x1B, 0x93, 0x04, 0x21, 0x7F, 0xE0, 0xE0, 0xE0, 0xC0, 0xC0,
        0x20}},
  };
  for (const Case& c : cases) {
    uint8_t header[18];
    const int length = buildSystemHeader(header, 3529, c.fields);
    EXPECT_EQ(std::vector<uint8_t>(header, header + length), c.expected);
  }
}

// One table over both systems, both streams, every stamp choice, with and
// without the buffer field and with shortfalls on both sides of 7 bytes.
TEST(Packet, HeaderLayoutStuffingAndPaddingKeepTheSectorLength) {
  struct Case {
    bool mpeg2;
    int streamId;
    int stampFlags;
    bool bufferField;
    int shortfall;
    int trailingZeros;
  };
  const Case cases[] = {
      {true, kVideoStreamId, 3, true, 0, 0},   {true, kVideoStreamId, 2, false, 0, 0},
      {true, kVideoStreamId, 0, false, 3, 0},  {true, kVideoStreamId, 3, true, 7, 0},
      {true, kAudioStreamId, 2, true, 0, 0},   {true, kAudioStreamId, 0, false, 6, 0},
      {true, kAudioStreamId, 2, false, 500, 0}, {false, kVideoStreamId, 2, true, 0, 0},
      {false, kVideoStreamId, 1, false, 0, 0}, {false, kVideoStreamId, 0, true, 3, 0},
      {false, kVideoStreamId, 2, false, 9, 0}, {false, kAudioStreamId, 1, true, 0, 20},
      {false, kAudioStreamId, 0, true, 0, 20}, {false, kAudioStreamId, 1, true, 40, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mpeg2 " << c.mpeg2 << " id " << c.streamId << " flags " << c.stampFlags
                                    << " buffer " << c.bufferField << " shortfall " << c.shortfall);
    const bool video = c.streamId == kVideoStreamId;
    const int packHeaderBytes = c.mpeg2 ? 14 : 12;
    const int size = (c.mpeg2 ? 2324 - 14 - 22 : 2324 - 12 - 18) + (video ? 0 : 5) - c.trailingZeros;
    BitWriter writer;
    ASSERT_TRUE(writer.open());
    fillWriter(writer, size - c.shortfall + 100);
    std::vector<uint8_t> expectedData(writer.buffer, writer.buffer + size - c.shortfall);

    uint8_t packHeader[14];
    buildPackHeader(packHeader, ClockValue::fromTicks(27000000, c.mpeg2), 3529, c.mpeg2);
    PacketRequest r;
    r.mpeg2System = c.mpeg2;
    r.streamId = c.streamId;
    r.size = size;
    r.dataBytes = size - c.shortfall;
    r.source = &writer;
    r.withBufferField = c.bufferField;
    r.bufferScale = video ? 1 : 0;
    r.bufferSize = video ? 46 : 32;
    r.stampFlags = c.stampFlags;
    r.pts = ClockValue::fromTicks(300.0 * 123456, c.mpeg2);
    r.dts = ClockValue::fromTicks(300.0 * 120000, c.mpeg2);
    r.trailingZeros = c.trailingZeros;
    SectorBuffer sector;
    buildPacket(sector, packHeader, packHeaderBytes, nullptr, 0, r);

    EXPECT_EQ(sector.length, 2324);
    EXPECT_EQ(sector.payloadBytes, size - c.shortfall);
    const auto stream = muxtest::walk(withEndCode(sector.data, sector.length));
    ASSERT_TRUE(stream.problems.empty()) << stream.problems[0];
    ASSERT_EQ(stream.packs.size(), 1u);
    const auto& packets = stream.packs[0].packets;
    ASSERT_EQ(packets.size(), c.shortfall >= 7 ? 2u : 1u);
    const auto& p = packets[0];
    EXPECT_EQ(p.streamId, c.streamId);
    EXPECT_EQ(p.payloadBytes, size - c.shortfall);
    EXPECT_EQ(std::vector<uint8_t>(sector.data + p.payloadOffset, sector.data + p.payloadOffset + p.payloadBytes),
              expectedData);
    const bool withPts = c.stampFlags != 0;
    const bool withDts = c.mpeg2 ? c.stampFlags == 3 : c.stampFlags == 2;
    EXPECT_EQ(p.pts.has_value(), withPts);
    EXPECT_EQ(p.dts.has_value(), withDts);
    if (withPts) {
      EXPECT_EQ(*p.pts, 123456);
    }
    if (withDts) {
      EXPECT_EQ(*p.dts, 120000);
    }
    EXPECT_EQ(p.bufferField, c.bufferField);
    if (c.bufferField) {
      EXPECT_EQ(p.bufferSize, video ? 46 : 32);
    }
    if (c.shortfall >= 7) {
      EXPECT_EQ(packets[1].streamId, kPaddingStreamId);
      EXPECT_EQ(packets[1].payloadBytes + 6, c.shortfall);
    }
    EXPECT_EQ(stream.packs[0].trailingZeros, c.trailingZeros);
  }
}

TEST(Packet, Mpeg2PtsAloneKeepsTheHeaderLengthOfPtsAndDts) {
  int headerLengths[2] = {};
  for (int flags : {2, 3}) {
    BitWriter writer;
    ASSERT_TRUE(writer.open());
    fillWriter(writer, 3000);
    PacketRequest r;
    r.mpeg2System = true;
    r.size = r.dataBytes = 2288;
    r.source = &writer;
    r.stampFlags = flags;
    SectorBuffer sector;
    buildPacket(sector, nullptr, 0, nullptr, 0, r);
    headerLengths[flags - 2] = sector.data[8];
  }
  EXPECT_EQ(headerLengths[0], 13);
  EXPECT_EQ(headerLengths[1], 13);
}

TEST(PaddingPack, FirstPacksFillOneSector) {
  struct Case {
    bool mpeg2;
    int kind;
    int size;
    int trailingZeros;
  };
  // MPEG-1 and MPEG-2 first packs with both entries; the VCD pair with one entry each.
  const Case cases[] = {{false, kSystemHeaderBoth, 2294 - 18, 0},
                        {true, kSystemHeaderBoth, 2288 - 18, 0},
                        {false, kSystemHeaderVideo, 2294 - 18 + 3, 0},
                        {false, kSystemHeaderAudio, 2279 - 18 + 3, 20},
                        {true, 0, 2288, 0},
                        {false, 0, 2294, 0}};
  for (const Case& c : cases) {
    uint8_t packHeader[14];
    const int packHeaderLength = buildPackHeader(packHeader, ClockValue{}, 3529, c.mpeg2);
    uint8_t systemHeader[18];
    SystemHeaderFields fields;
    fields.mpeg2System = c.mpeg2;
    fields.kind = c.kind == 0 ? kSystemHeaderBoth : c.kind;
    const int systemHeaderLength = buildSystemHeader(systemHeader, 3529, fields);
    PacketRequest r;
    r.mpeg2System = c.mpeg2;
    r.streamId = kPaddingStreamId;
    r.size = c.size;
    r.systemHeaderKind = c.kind;
    r.trailingZeros = c.trailingZeros;
    SectorBuffer sector;
    buildPacket(sector, packHeader, packHeaderLength, c.kind ? systemHeader : nullptr,
                c.kind ? systemHeaderLength : 0, r);
    EXPECT_EQ(sector.length, 2324) << "kind " << c.kind << " mpeg2 " << c.mpeg2;
    const auto stream = muxtest::walk(withEndCode(sector.data, sector.length));
    EXPECT_TRUE(stream.problems.empty());
    EXPECT_EQ(stream.packs.at(0).size, 2324u);
  }
}

TEST(NavigationPack, PciAndDsiWhereAuthoringToolsLook) {
  uint8_t pack[2048];
  ASSERT_EQ(buildNavigationPack(pack, ClockValue::fromTicks(27000000, true), 25200), 2048);
  const std::vector<uint8_t> systemHeader = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1, 0x04, 0xE1, 0x7F,
                                             0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
  EXPECT_EQ(std::vector<uint8_t>(pack + 14, pack + 38), systemHeader);
  const std::vector<uint8_t> pci = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4, 0x00};
  const std::vector<uint8_t> dsi = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA, 0x01};
  EXPECT_EQ(std::vector<uint8_t>(pack + 38, pack + 45), pci);
  EXPECT_EQ(std::vector<uint8_t>(pack + 1024, pack + 1031), dsi);
  int nonZero = 0;
  for (int i = 45; i < 1024; ++i) nonZero += pack[i] != 0;
  for (int i = 1031; i < 2048; ++i) nonZero += pack[i] != 0;
  EXPECT_EQ(nonZero, 0);
}

TEST(ClosingSector, FullSectorForDiscTypesEndCodeOtherwise) {
  uint8_t out[4096];
  EXPECT_EQ(buildClosingSector(out, true, ClockValue{}, 3529, false, 2294), 2324);
  EXPECT_EQ(buildClosingSector(out, true, ClockValue{}, 3529, true, 2288), 2324);
  EXPECT_EQ(buildClosingSector(out, true, ClockValue{}, 25200, true, 2012), 2048);
  const int length = buildClosingSector(out, true, ClockValue{}, 25200, true, 2012);
  const auto stream = muxtest::walk(std::vector<uint8_t>(out, out + length));
  EXPECT_TRUE(stream.problems.empty());
  EXPECT_TRUE(stream.endCode);
  ASSERT_EQ(buildClosingSector(out, false, ClockValue{}, 3529, false, 2294), 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB9}));
}

TEST(Packet, Mpeg1NeverStuffsMoreThanSixteenBytes) {
  BitWriter writer;
  ASSERT_TRUE(writer.open());
  fillWriter(writer, 3000);
  uint8_t packHeader[12];
  buildPackHeader(packHeader, ClockValue{}, 3529, false);
  PacketRequest r;
  r.size = 2294;
  r.dataBytes = 2294 - 6;  // without stamps and buffer field 11 bytes are stuffed already
  r.source = &writer;
  SectorBuffer sector;
  buildPacket(sector, packHeader, 12, nullptr, 0, r);
  EXPECT_EQ(sector.length, 2324);
  EXPECT_EQ(sector.payloadBytes, 2294 - 7);
  const auto stream = muxtest::walk(withEndCode(sector.data, sector.length));
  ASSERT_TRUE(stream.problems.empty()) << stream.problems[0];
  ASSERT_EQ(stream.packs.at(0).packets.size(), 2u);
  EXPECT_EQ(stream.packs[0].packets[1].streamId, kPaddingStreamId);
}
