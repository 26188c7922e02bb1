#pragma once
// Whole conversions through the tovik-convert program, and the checks that a
// written MPEG file is one that players and authoring tools accept, made
// with independent tools (ffmpeg, libmpeg2, mpg123, vcdimager, dvdauthor) and
// with the test pack walker.
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace e2e {

// tovik-convert with the given arguments (already quoted as needed).
testsupport::CommandResult Convert(const std::string& arguments);
std::string Quote(const std::filesystem::path& path);

// The peers every end-to-end check calls: without them a test is skipped,
// and under CI it fails.
#define E2E_REQUIRE_PEERS() TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe", "mpeg2dec", "mpg123", "vcdimager", "dvdauthor")

struct OutputType {
  std::string name;  // as --type takes it
  int sectorBytes;
  int sampleRate;
  bool closingSector;  // a full padding sector before the end code
};
const OutputType& TypeNamed(const std::string& name);

// Files made by ffmpeg once per test program, 2 s at 25 frames/s with sound.
struct Inputs {
  static const Inputs& Get();
  std::filesystem::path avi;     // MJPEG pictures, 16-bit PCM sound
  std::filesystem::path mpegPs;  // MPEG-1 video and Layer II sound in a program stream
  testsupport::TempDir dir;
};

// What an output holds, as the peers count it.
struct Counts {
  int pictures = -1;     // ffprobe
  int soundFrames = -1;  // ffprobe
};

// What the decoder buffers may show: content the type's rates carry arrives
// in time; content beyond them (noise at a fixed quantiser) may arrive late,
// but never overfills a buffer.
enum class Buffers { Hold, MayRunLate };

// Every check a playable output must pass: whole packs of the type's sector
// size, an SCR that never goes back, the end code, no error from ffmpeg
// (-xerror), libmpeg2 and mpg123, as many pictures as the source had
// frames and sound frames as the sound's length asks for, and decoder
// buffers that hold (ExpectDecoderBuffersHold).
Counts ExpectPlayable(const std::filesystem::path& file, const OutputType& type, int pictures, double soundSeconds,
                      Buffers buffers = Buffers::Hold);

// The decoder's buffers rebuilt from the written file alone: each stream's
// buffer in the player, filled at the pack rate and emptied at each unit's
// decoding time (test pack walker), and for the disc types the video buffer
// that the video stream's own headers describe (VBV simulator).
void ExpectDecoderBuffersHold(const std::filesystem::path& file, const OutputType& type,
                              Buffers buffers = Buffers::Hold);

// The same for a file whose picture count is not known in advance (a volume,
// a stopped conversion): its sound must last as long as its pictures.
// Returns the pictures.
int ExpectPlayableWithItsOwnLength(const std::filesystem::path& file, const OutputType& type, double frameRate);

// The disc tools: vcdimager for VCD and SVCD, dvdauthor for DVD.
void ExpectDiscToolAccepts(const std::filesystem::path& file, const OutputType& type);

// SVCD: every scan-information block holds the disc addresses of the packs
// where the neighbouring I pictures start. Returns the I pictures checked.
int ExpectScanOffsetsFilled(const std::filesystem::path& file, double frameRate, int gopLength);

// The closed_gop bit of the first GOP header of the video.
bool FirstGopClosed(const std::filesystem::path& file);

// Times in seconds, on the file's own clock, of each white frame and of the
// start of each tone burst, decoded by ffmpeg.
struct SyncMarks {
  std::vector<double> whiteFrames;
  std::vector<double> toneOnsets;
  double videoStart = 0;  // time of the first picture
};
SyncMarks MeasureSync(const std::filesystem::path& file, double frameRate);

// Each white frame has a tone onset within `tolerance` seconds.
void ExpectInSync(const SyncMarks& marks, double tolerance);

}  // namespace e2e
