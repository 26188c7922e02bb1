#include "mpeg/video/rate_control.h"

#include <algorithm>
#include <cmath>

#include "mpeg/mux/unit_queue.h"
#include "mpeg/mux/bit_writer.h"
#include "mpeg/video/macroblock_activity.h"
#include "mpeg/video/two_pass_plan.h"
#include "mpeg/video/variable_rate_control.h"
#include "mpeg/video/video_state.h"

namespace tovik {
namespace {

constexpr double kTicks = 90000.0;
// The share of a picture's largest size that a second pass aims at, at most.
constexpr double kPlannedRoomShare = 0.96;

struct VbvModel {
  double decodingTime = 0;    // D
  double nextAnchorDelay = 0; // N
  double bufferTime = 0;      // V
  double minBits = 0;
  double maxBits = 999999999;
  bool lateStart = false;  // the picture's start code arrives after its decoding time
  VbvCounters counters;
};

struct RateControl {
  int reaction = 0;  // r
  double avgAct = 400;
  double remaining = 0;  // R
  int xi = 0, xp = 0, xb = 0;
  int d0i = 0, d0p = 0, d0b = 0;
  int np = 0, nb = 0;
  double target = 0;    // T
  double fullness = 0;  // d
  double start = 0;     // S
  double actSum = 0;
  int firstQuant = 8;
};

VbvModel vbv;
RateControl rc;

double BitCount() { return videoWriter.bitCount(); }

int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

int Clamp(int q) { return std::clamp(q, 2, 62); }

double OneFrameTicks() {
  const VideoStreamParameters& p = gVideo.params;
  const double rate = p.pulldown ? 29.97 : p.frameRate;
  return p.progressiveSequence ? kTicks / p.frameRate : kTicks / rate;
}
// Ticks from the previous picture's decoding time to the current one's.
double PictureDelay() {
  const VideoStreamParameters& p = gVideo.params;
  if (vbv.decodingTime == 0) return std::floor(p.vbvBufferSize * 16384 * 7 / 8.0) * kTicks / p.bitRate;
  return gVideo.pictureType == kBPicture ? OneFrameTicks() : vbv.nextAnchorDelay;
}

// A second pass modulates by the square root of Test Model 5's factor, as
// the variable-rate types do: on camera footage at equal size the full
// range cost 0.7 dB of luma and gained no SSIM.
double ActivityFactor(double act) {
  const double factor = (2 * act + rc.avgAct) / (act + 2 * rc.avgAct);
  return CurrentPassRole() == PassRole::Second ? std::sqrt(factor) : factor;
}

struct PictureBounds {
  double smallest = 0, largest = 0;
};

// What the VBV step of the picture about to start will give as its bounds.
PictureBounds BoundsAhead() {
  const double br = gVideo.params.bitRate;
  const double decodingTime = vbv.decodingTime + PictureDelay();
  const double vbvDelay = std::floor(decodingTime - BitCount() * kTicks / br);
  return PictureBounds{std::max(0.0, 8 * std::floor((((vbvDelay - vbv.bufferTime) / kTicks + 0.1) * br + 7) / 8)),
                       8 * std::floor((decodingTime * br / kTicks - BitCount()) / 8) - 200};
}

}  // namespace

void RateControlStart() {
  const VideoStreamParameters& p = gVideo.params;
  vbv = VbvModel{};
  vbv.bufferTime = p.vbvBufferSize * 16384.0 * kTicks / p.bitRate;
  rc = RateControl{};
  if (!p.vcd) return;
  const double br = p.bitRate;
  rc.reaction = Round(2 * br / p.frameRate);
  rc.xi = Round(160 * br / 115);
  rc.xp = Round(60 * br / 115);
  rc.xb = Round(42 * br / 115);
  rc.d0i = rc.d0p = Round(10.0 * rc.reaction / 31);
  rc.d0b = Round(14.0 * rc.reaction / 31);
}

void RateControlGopStart(int pPictures, int bPictures) {
  rc.np = pPictures;
  rc.nb = bPictures;
  if (rc.remaining > 0) rc.remaining = 0;
  rc.remaining += Round((pPictures + bPictures + 1) * gVideo.params.bitRate / gVideo.params.frameRate);
  rc.d0p = 0;
  rc.d0b = 0;
}

void RateControlPictureStart() {
  const double xi = rc.xi, xp = rc.xp, xb = rc.xb;
  double t;
  switch (gVideo.pictureType) {
    case kIPicture:
      t = Round(rc.remaining / (1 + rc.np * xp / xi + rc.nb * xb / (1.4 * xi)));
      rc.fullness = rc.d0i;
      break;
    case kPPicture:
      t = Round(rc.remaining / (rc.np + 0.01 + rc.nb * xb / (1.4 * xp)));
      rc.fullness = rc.d0p;
      break;
    default:
      t = Round(rc.remaining / (rc.nb + 0.01 + 1.4 * rc.np * xp / xb));
      rc.fullness = rc.d0b;
      break;
  }
  // A second pass takes the plan's share and quantiser instead, the
  // quantiser moved as far as the buffer's bounds move the share.
  const bool planned = TwoPassHasPlan(0, gVideo.pictureType);
  const double share = planned ? std::max(1.0, TwoPassSliceBits(0)) : 0;
  if (CurrentPassRole() == PassRole::Second) {
    // The share (or, where the plan does not say, the target) within the
    // bounds of this picture's own VBV step (the largest less what the
    // header and the macroblocks' misses may add), not the previous
    // picture's: after a large planned picture those would not hold.
    const PictureBounds bounds = BoundsAhead();
    rc.target = std::max(std::min(planned ? share : t, kPlannedRoomShare * bounds.largest), bounds.smallest);
  } else {
    t = std::min(t, vbv.maxBits);
    rc.target = std::max(t, vbv.minBits);
  }
  rc.start = BitCount();
  rc.actSum = 0;
  if (planned) rc.fullness = TwoPassQuantiser(0) * share / std::max(1.0, rc.target) / 2 * rc.reaction / 31;

  const int stride = gVideo.width;
  for (int row = 0; row < gVideo.mbHeight; ++row)
    for (int col = 0; col < gVideo.mbWidth; ++col)
      gVideo.mbInfo[row * gVideo.mbWidth + col].dActivity =
          MacroblockActivity(gVideo.curOrg[kLuma] + row * 16 * stride + col * 16, stride, false);
  rc.firstQuant = Clamp(2 * Round(rc.fullness * 31 / rc.reaction));
}

int VbvPictureStep() {
  const VideoStreamParameters& p = gVideo.params;
  const double br = p.bitRate;
  const double delay = PictureDelay();
  if (gVideo.pictureType != kBPicture) vbv.nextAnchorDelay = OneFrameTicks();
  vbv.decodingTime += delay;

  const double bits = BitCount();
  const double vbvDelay = std::floor(vbv.decodingTime - bits * kTicks / br);
  vbv.minBits = std::max(0.0, 8 * std::floor((((vbvDelay - vbv.bufferTime) / kTicks + 0.1) * br + 7) / 8));
  vbv.maxBits = 8 * std::floor((vbv.decodingTime * br / kTicks - bits) / 8) - 200;

  vbv.lateStart = vbvDelay < 0;
  if (p.vcd && (vbvDelay > vbv.bufferTime || vbvDelay > 65535)) ++vbv.counters.overflows;
  return static_cast<int>(std::clamp(vbvDelay, 0.0, 65535.0));
}

int RateControlFirstQuantiser() { return rc.firstQuant; }

int RateControlMacroblockQuantiser(int j) {
  const double dj = rc.fullness + (BitCount() - rc.start) - j * rc.target / gVideo.mbCount;
  const double qj = dj * 31 / rc.reaction;
  const double act = gVideo.mbInfo[j].dActivity;
  rc.actSum += act;
  const double nact = ActivityFactor(act);
  int q = Clamp(2 * Round(qj * nact));
  if (q >= 8 && std::abs(q - rc.firstQuant) <= 4) q = rc.firstQuant;
  return q;
}

int RateControlLikelyQuantiser(int j) {
  const double nact = ActivityFactor(gVideo.mbInfo[j].dActivity);
  int q = Clamp(2 * Round(rc.fullness * 31 / rc.reaction * nact));
  if (q >= 8 && std::abs(q - rc.firstQuant) <= 4) q = rc.firstQuant;
  return q;
}

void RateControlPictureEnd() {
  BitWriter& writer = videoWriter;
  if (!gVideo.params.vcd) return;
  // Every bit of the picture must have arrived by its decoding time.
  if (vbv.lateStart || BitCount() * kTicks / gVideo.params.bitRate > vbv.decodingTime) ++vbv.counters.underflows;

  const double missing = vbv.minBits - (BitCount() - rc.start);
  if (missing > 0) {
    for (double added = 0; added < missing; added += 32) writer.putBits(0, 32);
    writer.alignBits();
  }
  const double size = BitCount() - rc.start;
  rc.remaining -= size;
  rc.fullness += size - rc.target;
  rc.avgAct = rc.actSum / gVideo.mbCount;
  switch (gVideo.pictureType) {
    case kIPicture:
      rc.d0i = static_cast<int>(rc.fullness);
      break;
    case kPPicture:
      rc.d0p = static_cast<int>(rc.fullness);
      --rc.np;
      break;
    default:
      rc.d0b = static_cast<int>(rc.fullness);
      --rc.nb;
      break;
  }
}

// The variable-rate types' buffer stops filling when it is full, so it never
// overflows; their underflows are the pictures their rate control could not fit.
VbvCounters VbvViolations() {
  if (gVideo.params.vcd) return vbv.counters;
  return VbvCounters{VariableRateUnderflows(), 0};
}
double VbvMinBits() { return vbv.minBits; }
double VbvMaxBits() { return vbv.maxBits; }
double RateControlRemainingBits() { return rc.remaining; }
int RateControlReaction() { return rc.reaction; }

}  // namespace tovik
