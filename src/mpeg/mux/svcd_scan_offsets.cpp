#include "mpeg/mux/svcd_scan_offsets.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <vector>

#include "mpeg/mux/bit_reader.h"
#include "mpeg/mux/program_file.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/messages.h"

namespace tovik {

namespace {

constexpr uint32_t kUserDataStartCode = 0x000001B2;
constexpr uint32_t kScanInformationTag = 0x10;
constexpr uint32_t kScanInformationLength = 0x0E;
constexpr uint8_t kNoPicture[3] = {0xFF, 0xFF, 0xFF};

uint8_t bcd(uint32_t value) { return static_cast<uint8_t>(((value / 10) << 4) | (value % 10)); }

void copyAddress(uint8_t* out, const uint8_t* address) {
  out[0] = address[0];
  out[1] = address[1];
  out[2] = address[2];
}

// Finds the next scan-information block; false at end of data or on a read error
// (`readError` tells them apart).
bool findScanInformation(BitReader& reader, bool& readError) {
  readError = false;
  while (reader.seekSync(kUserDataStartCode, 32)) {
    uint32_t tag = 0;
    uint32_t length = 0;
    if (!reader.getBits(tag, 8)) {
      readError = true;
      return false;
    }
    if (tag != kScanInformationTag) continue;
    if (!reader.getBits(length, 8)) {
      readError = true;
      return false;
    }
    if (length == kScanInformationLength) return true;
  }
  return false;
}

}  // namespace

void sectorAddress(uint32_t pack, uint8_t out[3]) {
  const uint32_t minutes = pack / 4500;
  pack %= 4500;
  const uint32_t seconds = pack / 75;
  const uint32_t sectors = pack % 75;
  out[0] = bcd(minutes);
  out[1] = static_cast<uint8_t>(0x80 | bcd(seconds));
  out[2] = static_cast<uint8_t>(0x80 | bcd(sectors));
}

int scanDistance(double frameRate, int gopLength, bool pulldown) {
  if (gopLength <= 0) return 1;
  const double span = pulldown ? 168.0 : 7.0 * frameRate;
  return static_cast<int>(std::ceil(span / gopLength));
}

IPictureIndexFile::~IPictureIndexFile() { remove(); }

bool IPictureIndexFile::create(const std::string& programPath) {
  remove();
  filePath = pathFor(programPath);
  records = 0;
  fd = ::open(filePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd >= 0;
}

bool IPictureIndexFile::append(uint32_t pack) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(pack), static_cast<uint8_t>(pack >> 8),
                            static_cast<uint8_t>(pack >> 16), static_cast<uint8_t>(pack >> 24)};
  if (fd < 0 || ::write(fd, bytes, 4) != 4) return false;
  ++records;
  return true;
}

bool IPictureIndexFile::readAll(uint32_t* out) {
  std::vector<uint8_t> bytes(static_cast<size_t>(records) * 4);
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    MPEGEncReportError(FormatMessage("MPEGEnc: Unable to seek position in SVCD temporary file %s", filePath.c_str()));
    return false;
  }
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      MPEGEncReportError(FormatMessage("MPEGEnc: Unable to read from SVCD temporary file %s", filePath.c_str()));
      return false;
    }
    got += static_cast<size_t>(n);
  }
  for (int i = 0; i < records; ++i) {
    const uint8_t* b = bytes.data() + 4 * i;
    out[i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  return true;
}

void IPictureIndexFile::remove() {
  if (fd < 0) return;
  ::close(fd);
  fd = -1;
  ::unlink(filePath.c_str());
}

bool computeScanOffsets(const std::string& programPath, ProgramFile& programFile, IPictureIndexFile& index,
                        int distance) {
  const int count = index.count();
  MPEGEncReportInfo(" ");
  MPEGEncReportInfo(FormatMessage("Calculating %d SVCD user data scan offsets", count));
  if (!index.isOpen()) return true;

  std::vector<uint32_t> packs(static_cast<size_t>(count));
  if (!index.readAll(packs.data())) return false;
  BitReader reader;
  if (!reader.open(programPath)) return false;

  std::vector<uint8_t> addresses(static_cast<size_t>(count) * 3);
  for (int i = 0; i < count; ++i) sectorAddress(packs[i], &addresses[3 * static_cast<size_t>(i)]);
  auto address = [&](int i) { return &addresses[3 * static_cast<size_t>(i)]; };

  int handled = 0;
  bool failed = false;
  while (handled < count && !reader.atEnd()) {
    bool readError = false;
    if (!findScanInformation(reader, readError)) {
      if (readError) {
        MPEGEncReportError(FormatMessage("MPEGEnc: Unable to read from program file %s.", programPath.c_str()));
        failed = true;
      }
      break;
    }
    const auto offset = static_cast<uint64_t>(reader.bitPosition() / 8);
    const int i = handled;
    uint8_t fields[12];
    copyAddress(fields, i == 0 ? kNoPicture : address(i - 1));
    copyAddress(fields + 3, i == count - 1 ? kNoPicture : address(i + 1));
    copyAddress(fields + 6, i >= distance ? address(i - distance) : address(0));
    copyAddress(fields + 9, i < count - distance - 1 ? address(i + distance) : address(count - 1));
    if (!programFile.writeAt(offset, fields, sizeof fields)) {
      MPEGEncReportError(FormatMessage("Unable to write to program file %s.", programPath.c_str()));
      failed = true;
      break;
    }
    ++handled;
  }
  reader.close();
  if (handled == count) {
    MPEGEncReportInfo("Finished calculating SVCD scan offsets");
    return true;
  }
  if (!failed) {
    MPEGEncReportError(
        FormatMessage("Could not find User Data at I-frame %d in file %s.", handled, programPath.c_str()));
  }
  return false;
}

}  // namespace tovik
