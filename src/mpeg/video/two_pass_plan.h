#pragma once
// Two passes over the same pictures: the first records what each picture
// cost at the quantisers it got; the second gives each picture its share of
// the whole stream's bits from those records, at one common quantiser scale
// (B pictures a little coarser), corrected as the pass goes by how far the
// pictures coded so far missed their shares. The rate controls keep their
// buffer and peak rules; the plan only says what each picture should get.
#include <vector>

namespace tovik {

// What one coded picture cost in the first pass.
struct PictureCost {
  int type = 0;            // 1 I, 2 P, 3 B
  double bits = 0;         // the whole unit, its headers included
  double headerBits = 0;   // sequence, GOP and picture headers
  double quantiser = 0;    // the mean of its macroblock quantisers
};

enum class PassRole { Single, First, Second };

// How far ahead of decoding the second pass of the variable-rate types
// sends video and sound (one pass: 180 ms). With 180 ms an SVCD's buffer
// could hold no I picture above 0.4 Mbit, and its plan lost 2 dB to that;
// 550 ms rather than 400 gave its camera footage 0.3 dB at equal size. The
// other types' buffers are full long before.
constexpr int kSecondPassStartupDelayMs = 550;

// Before a pass starts (before MPEGEncInit). The second pass takes the first
// pass's costs, picture by picture in coding order.
void SetPassRole(PassRole role, std::vector<PictureCost> firstPassCosts = {});
PassRole CurrentPassRole();
// The costs the first pass has recorded so far.
const std::vector<PictureCost>& RecordedPictureCosts();

// Video start: the second pass makes its plan for the whole stream once,
// from the bits per second its rate control can spend.
void TwoPassVideoStart(double bitsPerSecond, double frameRate, bool mpeg2);
// Every coded picture, with what it cost before any stuffing, and the bits
// it took with its stuffing.
void TwoPassPictureCoded(const PictureCost& cost, double spentBits);

// The second pass: whether the picture `ahead` pictures after the one being
// coded has a plan of the given type, its slice bits and its quantiser
// (2 x quantiser_scale, not rounded).
bool TwoPassHasPlan(int ahead, int type);
double TwoPassSliceBits(int ahead);
double TwoPassQuantiser(int ahead);

// The common scale that makes the planned pictures (their headers, and
// their slices at the scale times their type's factor, no finer than 2,
// with bits going as 1 / quantiser) take `totalBits`. Exposed for the tests.
double TwoPassCommonScale(const std::vector<PictureCost>& costs, double totalBits, bool mpeg2);
// The factor of a picture type (1 I, 2 P, 3 B) to the common scale.
double TwoPassTypeFactor(int type, bool mpeg2);

}  // namespace tovik
