#include "mpeg/audio/real_fft.h"

#include <cmath>
#include <numbers>

namespace tovik {

RealFft1024::RealFft1024() {
  int bits = 0;
  while ((1 << bits) < kHalf) ++bits;
  for (int i = 0; i < kHalf; ++i) {
    int r = 0;
    for (int b = 0; b < bits; ++b)
      if (i & (1 << b)) r |= 1 << (bits - 1 - b);
    bitReverse_[i] = r;
  }
  for (int k = 0; k < kHalf / 2; ++k) {
    const double angle = -2.0 * std::numbers::pi * k / kHalf;
    twiddleRe_[k] = std::cos(angle);
    twiddleIm_[k] = std::sin(angle);
  }
  for (int k = 0; k < kHalf; ++k) {
    const double angle = -2.0 * std::numbers::pi * k / kSize;
    splitRe_[k] = std::cos(angle);
    splitIm_[k] = std::sin(angle);
  }
}

void RealFft1024::transform(const double* input, double* re, double* im) const {
  // Even samples as the real part, odd samples as the imaginary part.
  double zr[kHalf], zi[kHalf];
  for (int i = 0; i < kHalf; ++i) {
    const int j = bitReverse_[i];
    zr[j] = input[2 * i];
    zi[j] = input[2 * i + 1];
  }
  for (int span = 1, step = kHalf / 2; span < kHalf; span *= 2, step /= 2) {
    for (int k = 0; k < span; ++k) {
      const double wr = twiddleRe_[k * step], wi = twiddleIm_[k * step];
      for (int start = 0; start < kHalf; start += 2 * span) {
        const int a = start + k, b = a + span;
        const double tr = zr[b] * wr - zi[b] * wi;
        const double ti = zr[b] * wi + zi[b] * wr;
        zr[b] = zr[a] - tr;
        zi[b] = zi[a] - ti;
        zr[a] += tr;
        zi[a] += ti;
      }
    }
  }
  // X[k] = E[k] + W^k O[k], with E and O recovered from Z[k] and conj(Z[N/2 - k]).
  re[0] = zr[0] + zi[0];
  im[0] = 0.0;
  re[kHalf] = zr[0] - zi[0];
  im[kHalf] = 0.0;
  for (int k = 1; k < kHalf; ++k) {
    const double ar = zr[k], ai = zi[k];
    const double br = zr[kHalf - k], bi = -zi[kHalf - k];
    const double er = 0.5 * (ar + br), ei = 0.5 * (ai + bi);
    const double orr = 0.5 * (ai - bi), oi = -0.5 * (ar - br);
    re[k] = er + splitRe_[k] * orr - splitIm_[k] * oi;
    im[k] = ei + splitRe_[k] * oi + splitIm_[k] * orr;
  }
}

}  // namespace tovik
