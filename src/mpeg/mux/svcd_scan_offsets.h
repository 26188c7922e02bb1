#pragma once
// SVCD scan offsets: while multiplexing, the pack index at which every I
// picture starts goes into a temporary file ("<program file>svcd"); when the
// volume is complete, each I picture's scan-information user data is filled
// with the disc addresses of its neighbouring I pictures so that players can
// scan forwards and backwards.
#include <cstdint>
#include <string>

namespace tovik {

class ProgramFile;

// Three bytes minutes/seconds/sectors at 75 sectors per second, BCD, with
// bit 7 set in the seconds and sectors bytes (pack 4,577 gives 01 81 82).
void sectorAddress(uint32_t pack, uint8_t out[3]);

// How many I pictures a scan step spans: those within about seven seconds.
int scanDistance(double frameRate, int gopLength, bool pulldown);

// The temporary file of I-picture pack indices, 32-bit little-endian each.
class IPictureIndexFile {
 public:
  IPictureIndexFile() = default;
  ~IPictureIndexFile();
  IPictureIndexFile(const IPictureIndexFile&) = delete;
  IPictureIndexFile& operator=(const IPictureIndexFile&) = delete;

  static std::string pathFor(const std::string& programPath) { return programPath + "svcd"; }

  bool create(const std::string& programPath);
  bool isOpen() const { return fd >= 0; }
  const std::string& path() const { return filePath; }
  bool append(uint32_t pack);
  int count() const { return records; }
  // Reads every record back; reports and returns false on failure.
  bool readAll(uint32_t* out);
  // Closes and deletes the file.
  void remove();

 private:
  int fd = -1;
  int records = 0;
  std::string filePath;
};

// The pass over the finished program file (flushed, still open for writing).
bool computeScanOffsets(const std::string& programPath, ProgramFile& programFile, IPictureIndexFile& index,
                        int distance);

}  // namespace tovik
