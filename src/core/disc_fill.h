#pragma once
// Filling a disc: the video bit rate at which a conversion's image uses the
// disc (97 to 100 %) without overflowing it, from the running time, the sound
// and what the multiplexer and the disc tools add.
#include <cstdint>
#include <string>

namespace tovik {

struct _DISC_SIZE {
  std::string name;     // "dvd5", "cd700", or "1200 MB"
  uint64_t nBytes = 0;  // what the disc holds
};

// "dvd5" (4.7 GB), "dvd9" (8.5 GB), "cd700", "cd800" or a size in megabytes
// as --volume counts them (1 MB = 1 048 576 bytes). False for anything else.
bool ParseDiscSize(const std::string& text, _DISC_SIZE& size);

struct _DISC_FILL_PLAN {
  bool bFits = false;           // false: too long even at the lowest rate
  bool bCapped = false;         // the disc would take more than the type allows
  int nVideoBitrate = 0;        // kbit/s
  int nLowestVideoBitrate = 0;  // kbit/s, the type's lowest sensible rate
  uint64_t nExpectedBytes = 0;  // the image at nVideoBitrate
  double dFittingSeconds = 0;   // the running time that fits at the lowest rate
};

// The plan for `seconds` of a disc type (VCD, SVCD, DVD) with Layer II sound
// at `audioKbps` and `extraBytes` more on the disc (a menu).
_DISC_FILL_PLAN PlanDiscFill(int outputType, int audioKbps, double seconds, const _DISC_SIZE& disc,
                             uint64_t extraBytes = 0);

// "1:02:03" for seconds.
std::string RunningTimeText(double seconds);

// Why a plan that does not fit is refused, with the running time that would.
std::string TooLongForDiscText(const _DISC_FILL_PLAN& plan, double seconds, const _DISC_SIZE& disc);

// What an image takes on its disc: the .iso's bytes for DVD, the sectors of
// the .bin files at 2048 bytes each for VCD and SVCD; 0 when none is found.
uint64_t DiscBytesOfImage(int outputType, const std::string& imageName, int volumes);

}  // namespace tovik
