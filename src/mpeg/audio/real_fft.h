#pragma once
// A 1,024-point FFT of real input, computed as a 512-point complex FFT plus
// one split step. Unnormalised; gives lines 0..512.
namespace tovik {

class RealFft1024 {
 public:
  static constexpr int kSize = 1024;
  static constexpr int kLines = kSize / 2 + 1;

  RealFft1024();
  // re and im receive kLines values each.
  void transform(const double* input, double* re, double* im) const;

 private:
  static constexpr int kHalf = kSize / 2;
  int bitReverse_[kHalf];
  double twiddleRe_[kHalf / 2], twiddleIm_[kHalf / 2];  // e^(-2 pi i k / 512)
  double splitRe_[kHalf], splitIm_[kHalf];              // e^(-2 pi i k / 1024)
};

}  // namespace tovik
