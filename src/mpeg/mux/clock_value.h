#pragma once
// A point in time of the 27 MHz system clock, as it is written into SCR, PTS
// and DTS fields: a 33-bit 90 kHz base and a 9-bit 27 MHz extension.
#include <cstdint>

struct ClockValue {
  int32_t base32 = 0;     // bit 32 of the 90 kHz base
  uint32_t base = 0;      // bits 31..0 of the 90 kHz base
  int32_t extension = 0;  // 0..299; always 0 in an MPEG-1 system

  // MPEG-1 systems have no extension field, so their values drop the remainder.
  static ClockValue fromTicks(double ticks, bool withExtension = true);
  double ticks() const;
};

namespace tovik {

constexpr double kClockTicksPerSecond = 27000000.0;
constexpr double kClockTicksPerBaseTick = 300.0;

}  // namespace tovik
