#pragma once
// The hand-over from the encoders to the multiplexer: every coded picture and
// every Layer II frame is announced here with its size and time stamps (counted
// from the start of the volume, without start-up delays) after its bytes went
// into the matching BitWriter.
#include <cstdint>

#include "mpeg/mux/clock_value.h"

struct VideoUnit {
  uint32_t bytes = 0;       // bytes of the picture still to be multiplexed
  int32_t pictureType = 0;  // 1 I, 2 P, 3 B
  ClockValue dts;
  ClockValue pts;
};

struct AudioUnit {
  uint32_t bytes = 0;
  ClockValue pts;
};

// False, with the "unit buffer full" report, when 10,000 units already wait.
bool queueVideoUnit(uint32_t bytes, int pictureType, ClockValue dts, ClockValue pts);
bool queueAudioUnit(uint32_t bytes, ClockValue pts);

namespace tovik {

constexpr int kIPicture = 1;
constexpr int kPPicture = 2;
constexpr int kBPicture = 3;

constexpr int kUnitQueueCapacity = 10000;

void clearUnitQueues();

// Removes the oldest unit into `unit`; false when the queue is empty.
bool takeQueuedVideoUnit(VideoUnit& unit);
bool takeQueuedAudioUnit(AudioUnit& unit);

int queuedVideoUnits();
int queuedAudioUnits();
// index 0 is the oldest waiting unit
const VideoUnit& queuedVideoUnit(int index);
const AudioUnit& queuedAudioUnit(int index);

// Sum of the bytes of all waiting units.
uint64_t queuedVideoBytes();
uint64_t queuedAudioBytes();

}  // namespace tovik
