#include "media/frame_rate.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numeric>

namespace tovik {

Rational RationalFrameRate(double rate) {
  if (!(rate > 0.0) || !std::isfinite(rate) || rate > 1000.0) return {};
  for (const int64_t denominator : {1, 1001, 1000}) {
    const double scaled = rate * static_cast<double>(denominator);
    const double whole = std::round(scaled);
    if (std::fabs(scaled - whole) < 1e-6 * static_cast<double>(denominator) && whole >= 1.0)
      return {static_cast<int64_t>(whole), denominator};
  }
  constexpr int64_t kFine = 1000000;
  int64_t numerator = std::llround(rate * kFine);
  const int64_t divisor = std::gcd(numerator, kFine);
  return {numerator / divisor, kFine / divisor};
}

int64_t SampleOfFrame(int64_t index, int64_t sampleRate, Rational rate) {
  // floor(x + 1/2) with x = index * sampleRate * den / num, in integers.
  const __int128 twice = static_cast<__int128>(2) * index * sampleRate * rate.nDenominator + rate.nNumerator;
  const __int128 divisor = static_cast<__int128>(2) * rate.nNumerator;
  __int128 quotient = twice / divisor;
  if (twice % divisor != 0 && twice < 0) --quotient;
  return static_cast<int64_t>(quotient);
}

bool SameRate(Rational a, Rational b) {
  return static_cast<__int128>(a.nNumerator) * b.nDenominator == static_cast<__int128>(b.nNumerator) * a.nDenominator;
}

int64_t FrameShownAt(int64_t index, Rational from, Rational to) {
  if (index < 0) return 0;
  const __int128 numerator = static_cast<__int128>(2 * index + 1) * to.nNumerator * from.nDenominator;
  return static_cast<int64_t>(numerator / (static_cast<__int128>(2) * to.nDenominator * from.nNumerator));
}

int64_t FramesOfSameDuration(int64_t frames, Rational from, Rational to) {
  if (frames <= 0) return 0;
  const __int128 divisor = static_cast<__int128>(2) * to.nDenominator * from.nNumerator;
  const __int128 twice = static_cast<__int128>(2) * frames * to.nNumerator * from.nDenominator + divisor / 2;
  return std::max<int64_t>(1, static_cast<int64_t>(twice / divisor));
}

}  // namespace tovik
