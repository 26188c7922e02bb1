#include "mpeg/video/two_pass_plan.h"

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kFinestQuantiser = 2;
constexpr double kCoarsestQuantiser = 62;
// Quantiser of each picture type at the common scale: nothing is predicted
// from B pictures, so their bits buy less and they go coarser (on camera
// footage at equal size, 1.6 gave 0.3 dB more than 1.3 and as much as 1.8).
// A finer I picture gained nothing in MPEG-1; in MPEG-2, whose finer DC and
// larger pictures carry its detail further, 0.8 gave DVD 0.4 dB and MPEG-2
// 0.3 dB more luma than 1.0 (0.65 no more than 0.8).
constexpr double kTypeFactor[4] = {0, 1.0, 1.0, 1.6};
constexpr double kMpeg2IFactor = 0.8;
// How far the running correction may move a picture's share.
constexpr double kLeastCorrection = 0.5;
constexpr double kMostCorrection = 2.0;

struct Plan {
  PassRole role = PassRole::Single;
  std::vector<PictureCost> costs;  // the first pass's, or the ones being recorded
  bool made = false;
  std::vector<double> quantiser, sliceBits;
  // From each picture to the end: planned slice bits and header bits.
  std::vector<double> slicesAfter, headersAfter;
  double totalBits = 0;
  double spentBits = 0;
  size_t current = 0;  // the picture being coded, counted over every volume
  double correction = 1;
  bool mpeg2 = false;
};

Plan plan;

double Complexity(const PictureCost& cost) {
  return std::max(1.0, cost.bits - cost.headerBits) * std::max(kFinestQuantiser, cost.quantiser);
}

double QuantiserAt(int type, double scale, bool mpeg2) {
  return std::clamp(scale * TwoPassTypeFactor(type, mpeg2), kFinestQuantiser, kCoarsestQuantiser);
}

double BitsAt(const std::vector<PictureCost>& costs, double scale, bool mpeg2) {
  double bits = 0;
  for (const PictureCost& cost : costs)
    bits += cost.headerBits + Complexity(cost) / QuantiserAt(cost.type, scale, mpeg2);
  return bits;
}

void UpdateCorrection() {
  if (plan.current >= plan.sliceBits.size()) {
    plan.correction = 1;
    return;
  }
  const double slices = plan.slicesAfter[plan.current];
  const double left = plan.totalBits - plan.spentBits - plan.headersAfter[plan.current];
  plan.correction = slices > 0 ? std::clamp(left / slices, kLeastCorrection, kMostCorrection) : 1;
}

void MakePlan(double bitsPerSecond, double frameRate) {
  const size_t count = plan.costs.size();
  plan.totalBits = bitsPerSecond * count / frameRate;
  const double scale = TwoPassCommonScale(plan.costs, plan.totalBits, plan.mpeg2);
  plan.quantiser.resize(count);
  plan.sliceBits.resize(count);
  plan.slicesAfter.assign(count + 1, 0);
  plan.headersAfter.assign(count + 1, 0);
  for (size_t i = count; i-- > 0;) {
    const PictureCost& cost = plan.costs[i];
    plan.quantiser[i] = QuantiserAt(cost.type, scale, plan.mpeg2);
    plan.sliceBits[i] = Complexity(cost) / plan.quantiser[i];
    plan.slicesAfter[i] = plan.slicesAfter[i + 1] + plan.sliceBits[i];
    plan.headersAfter[i] = plan.headersAfter[i + 1] + cost.headerBits;
  }
  plan.made = true;
  UpdateCorrection();
}

}  // namespace

void SetPassRole(PassRole role, std::vector<PictureCost> firstPassCosts) {
  plan = Plan{};
  plan.role = role;
  if (role == PassRole::Second) plan.costs = std::move(firstPassCosts);
}

PassRole CurrentPassRole() { return plan.role; }

const std::vector<PictureCost>& RecordedPictureCosts() { return plan.costs; }

void TwoPassVideoStart(double bitsPerSecond, double frameRate, bool mpeg2) {
  if (plan.role != PassRole::Second || plan.made || frameRate <= 0) return;
  plan.mpeg2 = mpeg2;
  MakePlan(bitsPerSecond, frameRate);
}

void TwoPassPictureCoded(const PictureCost& cost, double spentBits) {
  if (plan.role == PassRole::First) plan.costs.push_back(cost);
  if (plan.role != PassRole::Second) return;
  plan.spentBits += spentBits;
  ++plan.current;
  UpdateCorrection();
}

bool TwoPassHasPlan(int ahead, int type) {
  const size_t i = plan.current + ahead;
  return plan.made && i < plan.costs.size() && plan.costs[i].type == type;
}

double TwoPassSliceBits(int ahead) { return plan.sliceBits[plan.current + ahead] * plan.correction; }

double TwoPassQuantiser(int ahead) {
  return std::clamp(plan.quantiser[plan.current + ahead] / plan.correction, kFinestQuantiser, kCoarsestQuantiser);
}

double TwoPassTypeFactor(int type, bool mpeg2) {
  const int t = std::clamp(type, 1, 3);
  return t == 1 && mpeg2 ? kMpeg2IFactor : kTypeFactor[t];
}

double TwoPassCommonScale(const std::vector<PictureCost>& costs, double totalBits, bool mpeg2) {
  // Bits fall as the scale grows: halve the interval between a scale that
  // spends too much and one that spends too little, in proportion.
  double fine = kFinestQuantiser / 4, coarse = kCoarsestQuantiser * 2;
  for (int i = 0; i < 60; ++i) {
    const double middle = std::sqrt(fine * coarse);
    (BitsAt(costs, middle, mpeg2) > totalBits ? fine : coarse) = middle;
  }
  return coarse;
}

}  // namespace tovik
