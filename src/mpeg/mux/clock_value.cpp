#include "mpeg/mux/clock_value.h"

#include <cmath>

namespace {

constexpr double kBaseWrap = 8589934592.0;  // 2^33

}  // namespace

ClockValue ClockValue::fromTicks(double ticks, bool withExtension) {
  double base = std::fmod(std::floor(ticks / tovik::kClockTicksPerBaseTick), kBaseWrap);
  if (base < 0) base += kBaseWrap;
  const auto base33 = static_cast<uint64_t>(base);
  ClockValue value;
  value.base32 = static_cast<int32_t>(base33 >> 32);
  value.base = static_cast<uint32_t>(base33);
  if (withExtension) {
    double remainder = std::fmod(std::floor(ticks), tovik::kClockTicksPerBaseTick);
    if (remainder < 0) remainder += tovik::kClockTicksPerBaseTick;
    value.extension = static_cast<int32_t>(remainder);
  }
  return value;
}

double ClockValue::ticks() const {
  const double base33 = static_cast<double>((static_cast<uint64_t>(base32 & 1) << 32) | base);
  return base33 * tovik::kClockTicksPerBaseTick + extension;
}
