#include "mpeg/mux/unit_queue.h"

#include <array>

#include "platform/messages/engine_report.h"

namespace {

// A fixed ring: taking the oldest unit must not move the other 9,999.
template <typename Unit>
struct UnitRing {
  std::array<Unit, tovik::kUnitQueueCapacity> units{};
  int first = 0;
  int count = 0;
  uint64_t bytes = 0;

  bool push(const Unit& unit) {
    if (count == tovik::kUnitQueueCapacity) return false;
    units[(first + count) % tovik::kUnitQueueCapacity] = unit;
    ++count;
    bytes += unit.bytes;
    return true;
  }
  bool pop(Unit& unit) {
    if (count == 0) return false;
    unit = units[first];
    first = (first + 1) % tovik::kUnitQueueCapacity;
    --count;
    bytes -= unit.bytes;
    return true;
  }
  const Unit& at(int index) const { return units[(first + index) % tovik::kUnitQueueCapacity]; }
  void clear() {
    first = 0;
    count = 0;
    bytes = 0;
  }
};

UnitRing<VideoUnit> videoQueue;
UnitRing<AudioUnit> audioQueue;

}  // namespace

bool queueVideoUnit(uint32_t bytes, int pictureType, ClockValue dts, ClockValue pts) {
  if (!videoQueue.push(VideoUnit{bytes, pictureType, dts, pts})) {
    MPEGEncReportError(
        "Video unit buffer full.\nCheck rate ctrl padd min and start.\n"
        "Or increase Audio Bitrate.\nOr decrease Video Bitrate.\n");
    return false;
  }
  return true;
}

bool queueAudioUnit(uint32_t bytes, ClockValue pts) {
  if (!audioQueue.push(AudioUnit{bytes, pts})) {
    MPEGEncReportError(
        "Audio unit buffer full.\nCheck rate ctrl padd min and start.\n"
        "Or increase Video Bitrate.\nOr decrease Audio Bitrate.\n");
    return false;
  }
  return true;
}

namespace tovik {

void clearUnitQueues() {
  videoQueue.clear();
  audioQueue.clear();
}

bool takeQueuedVideoUnit(VideoUnit& unit) { return videoQueue.pop(unit); }
bool takeQueuedAudioUnit(AudioUnit& unit) { return audioQueue.pop(unit); }

int queuedVideoUnits() { return videoQueue.count; }
int queuedAudioUnits() { return audioQueue.count; }
const VideoUnit& queuedVideoUnit(int index) { return videoQueue.at(index); }
const AudioUnit& queuedAudioUnit(int index) { return audioQueue.at(index); }

uint64_t queuedVideoBytes() { return videoQueue.bytes; }
uint64_t queuedAudioBytes() { return audioQueue.bytes; }

}  // namespace tovik
