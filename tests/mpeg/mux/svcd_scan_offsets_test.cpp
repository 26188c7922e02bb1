#include "mpeg/mux/svcd_scan_offsets.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "mpeg/mux/program_file.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"

using namespace tovik;

namespace {

using Address = std::array<uint8_t, 3>;

Address addressOf(uint32_t pack) {
  Address a;
  sectorAddress(pack, a.data());
  return a;
}

constexpr int kSector = 2324;
constexpr int kBlockOffset = 100;  // where in its sector each picture's block lies

// A program file of zero sectors with one placeholder block in the sector of
// each I picture, a decoy user-data block of another tag in front, and the
// temporary file of records written as the scheduler does.
struct ScanFixture {
  testsupport::TempDir dir;
  std::string path = (dir / "movie.mpg").string();
  ProgramFile file;
  IPictureIndexFile index;
  std::vector<uint8_t> bytes;

  ScanFixture(const std::vector<uint32_t>& packs, int blocks) {
    const uint32_t sectors = packs.empty() ? 2 : packs.back() + 2;
    bytes.assign(static_cast<size_t>(sectors) * kSector, 0);
    const uint8_t decoy[] = {0x00, 0x00, 0x01, 0xB2, 0x11, 0x0E, 0x00, 0x80, 0x80};
    std::copy(decoy, decoy + sizeof decoy, bytes.begin() + 10);
    for (int i = 0; i < blocks; ++i) {
      const uint8_t block[] = {0x00, 0x00, 0x01, 0xB2, 0x10, 0x0E, 0x00, 0x80, 0x80, 0x00, 0x80, 0x80,
                               0x00, 0x80, 0x80, 0x00, 0x80, 0x80};
      std::copy(block, block + sizeof block, bytes.begin() + packs[i] * kSector + kBlockOffset);
    }
    EXPECT_TRUE(index.create(path));
    for (uint32_t pack : packs) EXPECT_TRUE(index.append(pack));
    EXPECT_TRUE(file.create(path, kSector));
    EXPECT_TRUE(file.append(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_TRUE(file.flush());
  }

  // The four fields of picture i as they are in the file now.
  std::array<Address, 4> fields(uint32_t pack) {
    const auto now = testsupport::ReadFileBytes(path);
    std::array<Address, 4> out;
    for (int f = 0; f < 4; ++f)
      for (int b = 0; b < 3; ++b) out[f][b] = now[pack * kSector + kBlockOffset + 6 + 3 * f + b];
    return out;
  }
};

}  // namespace

TEST(SectorAddress, MinutesSecondsSectorsInBcd) {
  const std::pair<uint32_t, Address> cases[] = {{0, {0x00, 0x80, 0x80}},       {75, {0x00, 0x81, 0x80}},
                                                {4500, {0x01, 0x80, 0x80}},    {4577, {0x01, 0x81, 0x82}},
                                                {12 * 4500 + 59 * 75 + 74, {0x12, 0xD9, 0xF4}}};
  for (const auto& [pack, expected] : cases) EXPECT_EQ(addressOf(pack), expected) << pack;
}

TEST(ScanDistance, IPicturesWithinSevenSeconds) {
  EXPECT_EQ(scanDistance(25, 15, false), 12);
  EXPECT_EQ(scanDistance(29.97, 15, false), 14);
  EXPECT_EQ(scanDistance(25, 12, false), 15);
  EXPECT_EQ(scanDistance(23.976, 15, true), 12);
}

TEST(ScanOffsets, EveryBlockPointsAtItsNeighbours) {
  struct Case {
    std::vector<uint32_t> packs;
    int distance;
  };
  std::vector<uint32_t> twelve;
  for (uint32_t i = 0; i < 12; ++i) twelve.push_back(3 + 40 * i);
  const Case cases[] = {{{7}, 12}, {{2, 5, 80, 4577}, 2}, {twelve, 12}, {twelve, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.packs.size() << " pictures, distance " << c.distance);
    ScriptedMessageBackend messages;
    ScanFixture fixture(c.packs, static_cast<int>(c.packs.size()));
    EXPECT_TRUE(computeScanOffsets(fixture.path, fixture.file, fixture.index, c.distance));
    fixture.file.close();
    EXPECT_TRUE(messages.Texts(MessageKind::Error).empty());
    const int count = static_cast<int>(c.packs.size());
    const Address none = {0xFF, 0xFF, 0xFF};
    for (int i = 0; i < count; ++i) {
      const auto fields = fixture.fields(c.packs[i]);
      EXPECT_EQ(fields[0], i == 0 ? none : addressOf(c.packs[i - 1])) << i;
      EXPECT_EQ(fields[1], i == count - 1 ? none : addressOf(c.packs[i + 1])) << i;
      EXPECT_EQ(fields[2], addressOf(c.packs[std::max(0, i - c.distance)])) << i;
      EXPECT_EQ(fields[3], addressOf(c.packs[std::min(count - 1, i + c.distance)])) << i;
    }
    // the decoy with another tag is left alone
    const auto now = testsupport::ReadFileBytes(fixture.path);
    EXPECT_EQ(std::vector<uint8_t>(now.begin() + 10, now.begin() + 19), std::vector<uint8_t>(fixture.bytes.begin() + 10, fixture.bytes.begin() + 19));
  }
}

TEST(ScanOffsets, MissingBlockIsReportedWithItsPicture) {
  ScriptedMessageBackend messages;
  ScanFixture fixture({4, 9, 30}, 2);
  EXPECT_FALSE(computeScanOffsets(fixture.path, fixture.file, fixture.index, 12));
  const auto errors = messages.Texts(MessageKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Could not find User Data at I-frame 2 in file " + fixture.path + ".");
  // the two found are filled all the same
  EXPECT_EQ(fixture.fields(9)[0], addressOf(4));
}

TEST(ScanOffsets, TemporaryFileIsDeletedWithTheVolume) {
  ScanFixture fixture({1}, 1);
  const std::string temporary = IPictureIndexFile::pathFor(fixture.path);
  EXPECT_EQ(temporary, fixture.path + "svcd");
  EXPECT_TRUE(std::filesystem::exists(temporary));
  fixture.index.remove();
  EXPECT_FALSE(std::filesystem::exists(temporary));
}
