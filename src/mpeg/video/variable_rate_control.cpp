#include "mpeg/video/variable_rate_control.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/multiplexer.h"
#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/coding_order.h"
#include "mpeg/video/macroblock_activity.h"
#include "mpeg/video/two_pass_plan.h"
#include "mpeg/video/video_state.h"

namespace tovik {
namespace {

constexpr int kFineQuantiser = 8;
constexpr int kCoarsestQuantiser = 62;
// A second pass spends the bits its plan gives, which may buy finer
// quantisers than the one pass's 8.
constexpr int kFinestPlannedQuantiser = 2;
// The share of the rate the buffer fills at that a second pass plans to
// spend: what the buffer holds back at the start, and room for the misses.
constexpr double kPlannedShare = 0.97;
// The most of the buffer a later picture of the plan is taken to need.
constexpr double kPlannedPictureShare = 0.6;

// The multiplex is sized for the video bit rate with its sound; what its
// packet headers and rounding take leaves the video a little less.
constexpr double kMuxVideoShare = 0.97;
// What a DVD player reads, shared by the video, the sound and the packs.
constexpr double kDvdMuxBits = 10.08e6;
constexpr int kDvdPackHeaderBytes = 14;
constexpr int kDvdPacketHeaderBytes = 22;
constexpr double kLargestSoundBits = 384000;
constexpr int kDvdAudioPayloadBytes = 2017;
// Sectors in each GOP that carry no video: the navigation pack and the
// part-filled packet before the I picture.
constexpr int kDvdSectorsPerGop = 2;
// The buffer model keeps this share of what the multiplexer could deliver,
// for the packs that go out before the first picture.
constexpr double kBufferShare = 0.95;
// The plans keep this share of the buffer in reserve where they can.
constexpr double kReserveShare = 0.25;
// The peak rate is held with a little room to spare.
constexpr double kPeakShare = 0.99;
// A coarser picture is aimed this far below the room it has.
constexpr double kRetryShare = 0.9;
// Each further try at the coarsest quantiser aims this much lower.
constexpr double kRetryShrink = 0.8;
// Tries before every macroblock loses its residual.
constexpr int kAdaptiveTries = 4;
// A macroblock keeps only its DC levels when the picture's bits run so far
// ahead of its target that even the coarsest quantiser is too fine for it.
constexpr double kDropQuantiser = kCoarsestQuantiser + 4;
// The virtual buffer moves the quantiser scale by 31 over this many
// pictures' worth of bits: a picture keeps nearly one quantiser, as picture
// quality measured against the source prefers, and its target is held by
// coding it again when it overshoots.
constexpr double kReactionPictures = 3;
// The activity modulation is the square root of Test Model 5's (0.71 to 1.41
// instead of 0.5 to 2): busy macroblocks still go coarser, with less of the
// loss in fidelity that the full range costs.
constexpr double kActivityStrength = 0.5;
// Start values of the complexity ratios of P and B pictures to I pictures.
constexpr double kComplexityWeight[4] = {0, 160, 60, 42};

// How a picture is coded: every macroblock at quantiser 8; a quantiser per
// macroblock from the picture's bit target; no residual but intra DC levels;
// a copy of the forward reference (P and B pictures).
enum class Coding { Fine, Adaptive, DcOnly, Copy };

struct Limits {
  double carryRate = 0;   // bit/s the buffer fills at
  double averageRate = 0; // bit/s of video on average
  double bufferBits = 0;  // the most the buffer holds
  double peakBits = 0;    // the most any second of pictures may take
  int window = 1;         // pictures in one second
};

struct Model {
  Limits limits;
  double fullness = 0;        // bits in the buffer when the current picture is due
  std::deque<double> recent;  // sizes of the last window - 1 pictures
  double recentSum = 0;
  int underflows = 0;
  // Per picture type (index 1..3): slice bits x the picture's quantiser, and
  // the header bits in front of the last one.
  double complexity[4] = {};
  double headerBits[4] = {};
  // The size of the last picture of each type coded without residual: no
  // picture of the type comes out smaller.
  double leastBits[4] = {};
  double lastBits[4] = {};  // the size of the last picture of each type
  bool measured[4] = {};
};

struct Picture {
  double unitStart = 0;   // bits
  double sliceStart = 0;  // bits
  double room = 0;        // the most the picture (headers included) may take
  double target = 0;      // slice bits aimed at
  int quantiser = kFineQuantiser;
  Coding coding = Coding::Fine;
  int tries = 0;
  double reaction = 1;    // bits that move the quantiser scale by 31
  double fullness = 0;    // virtual buffer at the first macroblock
  double averageActivity = 1;
  bool dropCurrent = false;  // the macroblock just given its quantiser keeps only DC
  int dropped = 0;           // macroblocks without residual
};

Model model;
Picture picture;

double BitCount() { return videoWriter.bitCount(); }
double WholeBytes(double bits) { return 8 * std::ceil(bits / 8); }

double DvdVideoCeiling(double frameRate) {
  const mux::MuxConfig dvd = mux::defaultMuxConfig(kOutputTypeDVD);
  const double sectorsPerSecond = std::floor(kDvdMuxBits / 8 / dvd.sectorSize);
  const double soundSectors = std::ceil(kLargestSoundBits / 8 / kDvdAudioPayloadBytes);
  const double gopSectors = std::ceil(frameRate / kGopLength) * kDvdSectorsPerGop;
  const int videoPayload = dvd.sectorSize - kDvdPackHeaderBytes - kDvdPacketHeaderBytes;
  return (sectorsPerSecond - soundSectors - gopSectors) * videoPayload * 8;
}

// A type not yet coded borrows the complexity of one that has been.
double ComplexityOf(int type) {
  if (model.measured[type]) return model.complexity[type];
  for (int other : {kIPicture, kPPicture, kBPicture})
    if (model.measured[other]) return model.complexity[other] * kComplexityWeight[type] / kComplexityWeight[other];
  return 0;
}

// The quantiser of a picture type at the common scale q: B pictures, which
// nothing is predicted from, grow coarser faster once q leaves 8.
double TypeQuantiser(int type, double q) {
  if (type != kBPicture) return q;
  return std::min<double>(kCoarsestQuantiser, q * (1 + 0.4 * std::min(1.0, (q - kFineQuantiser) / kFineQuantiser)));
}

// Slice bits of the picture `ahead` pictures on at the common scale q: a
// second pass's plan is the scale 8.
double PredictedSliceBits(int ahead, int type, double q) {
  // A later picture planned larger than the buffer will be made to fit
  // when it comes; the pictures before it need not all go coarser for it.
  if (TwoPassHasPlan(ahead, type)) {
    const double bits = TwoPassSliceBits(ahead) * kFineQuantiser / q;
    return ahead == 0 ? bits : std::min(bits, model.limits.bufferBits * kPlannedPictureShare);
  }
  return ComplexityOf(type) / TypeQuantiser(type, q);
}

int FinestQuantiser() { return CurrentPassRole() == PassRole::Second ? kFinestPlannedQuantiser : kFineQuantiser; }

// Whether the current picture and those of the next second or GOP fit the
// buffer, less `reserve` bits, and the peak rate at the common scale q, as the
// complexities predict.
bool FitsAt(double q, double currentHeaderBits, double reserve) {
  const Limits& limits = model.limits;
  const VideoStreamParameters& p = gVideo.params;
  const int horizon = std::max(kGopLength, limits.window);
  std::deque<double> window(model.recent);
  double windowSum = model.recentSum;
  double fullness = model.fullness;
  for (int k = 0; k < horizon; ++k) {
    const int c = gVideo.codedIndex + k;
    const int type = k == 0 ? gVideo.pictureType : PictureTypeAt(c);
    const double header = k == 0 ? currentHeaderBits : model.headerBits[type];
    const double bits = std::max(model.leastBits[type], header + PredictedSliceBits(k, type, q));
    if (bits > fullness - reserve || windowSum + bits > limits.peakBits) return false;
    window.push_back(bits);
    windowSum += bits;
    if (static_cast<int>(window.size()) >= limits.window) {
      windowSum -= window.front();
      window.pop_front();
    }
    const double interval = DecodingSeconds(p, c + 1) - DecodingSeconds(p, c);
    fullness = std::min(limits.bufferBits, fullness - bits + limits.carryRate * interval);
  }
  return true;
}

// The finest common scale at which everything fits with some of the buffer
// kept in reserve for what the predictions miss, or else with none kept; 8
// when the stream fits as it is, 0 when nothing does.
double CommonScale(double currentHeaderBits) {
  for (double reserve : {model.limits.bufferBits * kReserveShare, 0.0}) {
    if (FitsAt(kFineQuantiser, currentHeaderBits, reserve)) return kFineQuantiser;
    double fits = kCoarsestQuantiser, fails = kFineQuantiser;
    if (!FitsAt(fits, currentHeaderBits, reserve)) continue;
    while (fits - fails > 0.25) {
      const double middle = (fits + fails) / 2;
      (FitsAt(middle, currentHeaderBits, reserve) ? fits : fails) = middle;
    }
    return fits;
  }
  return 0;
}

int EvenQuantiser(double q) {
  return std::clamp(2 * static_cast<int>(std::ceil(q / 2)), FinestQuantiser(), kCoarsestQuantiser);
}

// What the next I picture needs at the least, as far as the pictures so far
// tell: the size it had without residual, else the size the last one had.
double IPictureNeed() {
  return model.leastBits[kIPicture] > 0 ? model.leastBits[kIPicture] : model.lastBits[kIPicture];
}

// With no quantiser predicted to fit, the room of the current P or B picture
// that still leaves the next I picture of the horizon what it needs, the
// pictures between taking no more than their least.
double RoomBeforeNextIPicture() {
  const VideoStreamParameters& p = gVideo.params;
  const int horizon = std::max(kGopLength, model.limits.window);
  const int c = gVideo.codedIndex;
  double between = 0;
  for (int k = 1; k < horizon; ++k) {
    const int type = PictureTypeAt(c + k);
    if (type == kIPicture) {
      const double refill = model.limits.carryRate * (DecodingSeconds(p, c + k) - DecodingSeconds(p, c));
      return model.fullness + refill - between - IPictureNeed();
    }
    between += model.leastBits[type];
  }
  return model.fullness;
}

// With no quantiser predicted to fit, an even share for the current P or B
// picture of what the buffer brings in until the next I picture, once that
// has what it needs, and of the peak rate.
double EvenShare() {
  const Limits& limits = model.limits;
  const VideoStreamParameters& p = gVideo.params;
  const int horizon = std::max(kGopLength, limits.window);
  const int c = gVideo.codedIndex;
  int sharing = 1;
  double need = 0;
  while (sharing < horizon && PictureTypeAt(c + sharing) != kIPicture) ++sharing;
  if (sharing < horizon) need = IPictureNeed();
  const double seconds = DecodingSeconds(p, c + sharing) - DecodingSeconds(p, c);
  const double bits = model.fullness * (1 - kReserveShare) + limits.carryRate * seconds - need;
  return std::min(bits / sharing, limits.peakBits / limits.window);
}

Limits LimitsFor(const VideoStreamParameters& p) {
  Limits limits;
  limits.averageRate = std::min(p.bitRate, p.maxBitRate) * kMuxVideoShare;
  // A second pass's multiplex is sized for the peak rate, so that the
  // pictures its plan makes larger reach the buffer in time.
  limits.carryRate = CurrentPassRole() == PassRole::Second ? p.maxBitRate * kMuxVideoShare : limits.averageRate;
  if (p.outputType == kOutputTypeDVD) {
    limits.carryRate = std::min(limits.carryRate, DvdVideoCeiling(p.frameRate));
    limits.averageRate = std::min(limits.averageRate, DvdVideoCeiling(p.frameRate));
  }
  // The multiplexer sends no picture earlier than its start-up delay before
  // the picture is decoded, nor more than its model of the decoder's buffer holds.
  const mux::MuxConfig mux = mux::defaultMuxConfig(p.outputType);
  const int leadMs = CurrentPassRole() == PassRole::Second ? kSecondPassStartupDelayMs : mux.videoStartupDelayMs;
  const double lead = leadMs / 1000.0;
  const double buffer = std::min(p.vbvBufferSize * 16384.0, mux.videoBufferKiB * 1024 * 8.0);
  limits.bufferBits = std::min(buffer, limits.carryRate * lead) * kBufferShare;
  limits.peakBits = p.maxBitRate * kPeakShare;
  limits.window = std::max(1, static_cast<int>(std::lround(p.pulldown ? 24000.0 / 1001 : p.frameRate)));
  return limits;
}

// The virtual buffer starts where the quantiser scale is the picture's own.
void AimAt(int q, double target) {
  picture.quantiser = q;
  picture.target = target;
  picture.fullness = q / 2.0 * picture.reaction / 31;
}

// Coarser coding of the picture at quantiser q aiming at `target` slice bits.
void PlanAdaptive(int q, double target) {
  picture.coding = Coding::Adaptive;
  AimAt(q, target);

  const VideoState& v = gVideo;
  const bool fieldBlocks = !v.params.progressiveSequence;
  double sum = 0;
  for (int row = 0; row < v.mbHeight; ++row)
    for (int col = 0; col < v.mbWidth; ++col) {
      const double act = MacroblockActivity(v.curOrg[kLuma] + size_t(row) * 16 * v.width + col * 16, v.width, fieldBlocks);
      v.mbInfo[row * v.mbWidth + col].dActivity = act;
      sum += act;
    }
  picture.averageActivity = sum / v.mbCount;
}

}  // namespace

void VariableRateStart() {
  model = Model{};
  model.limits = LimitsFor(gVideo.params);
  model.fullness = model.limits.bufferBits;
  picture = Picture{};
}

void VariableRatePictureStart(double unitStartBits) {
  const VideoState& v = gVideo;
  picture = Picture{};
  picture.unitStart = unitStartBits;
  picture.sliceStart = BitCount();
  picture.reaction = kReactionPictures * model.limits.carryRate / v.params.frameRate;
  const double headerBits = WholeBytes(picture.sliceStart - unitStartBits);
  picture.room = std::min(model.fullness, model.limits.peakBits - model.recentSum);

  const double scale = CommonScale(headerBits);
  const double slices = picture.room - headerBits;
  if (scale > 0 && TwoPassHasPlan(0, v.pictureType)) {
    // The plan's quantiser, as much coarser as the buffer and the peak need.
    const double coarser = scale / kFineQuantiser;
    const double q = TwoPassQuantiser(0) * coarser;
    const int even = std::clamp(2 * static_cast<int>(std::lround(q / 2)), kFinestPlannedQuantiser, kCoarsestQuantiser);
    PlanAdaptive(even, std::min(TwoPassSliceBits(0) / coarser, slices * kRetryShare));
    return;
  }
  if (scale == kFineQuantiser) return;
  if (scale == 0) {
    double target = slices * kRetryShare;
    if (v.pictureType != kIPicture) {
      picture.room = std::min(picture.room, RoomBeforeNextIPicture());
      target = std::min((picture.room - headerBits) * kRetryShare, EvenShare() - headerBits);
    }
    PlanAdaptive(kCoarsestQuantiser, std::max(0.0, target));
    // No room for more than the least such a picture took: straight to it.
    const double least = model.leastBits[v.pictureType];
    if (least > 0 && picture.room <= least) picture.coding = v.pictureType == kIPicture ? Coding::DcOnly : Coding::Copy;
    return;
  }
  const int q = EvenQuantiser(TypeQuantiser(v.pictureType, scale));
  const double complexity = ComplexityOf(v.pictureType);
  const double target = complexity > 0 ? complexity / q : slices * kRetryShare;
  PlanAdaptive(q, std::min(target, slices * kRetryShare));
}

int VariableRatePictureQuantiser() { return picture.quantiser; }

int VariableRateMacroblockQuantiser(int j) {
  picture.dropCurrent = picture.coding >= Coding::DcOnly;
  if (picture.coding != Coding::Adaptive) return picture.quantiser;
  const VideoState& v = gVideo;
  const double dj = picture.fullness + (BitCount() - picture.sliceStart) - j * picture.target / v.mbCount;
  const double act = v.mbInfo[j].dActivity;
  const double avg = picture.averageActivity;
  const double scale = 2 * dj * 31 / picture.reaction;
  const double wanted = scale * std::pow((2 * act + avg) / (act + 2 * avg), kActivityStrength);
  if (scale > kDropQuantiser) {
    picture.dropCurrent = true;
    ++picture.dropped;
  }
  int q = std::clamp(2 * static_cast<int>(std::floor(wanted / 2 + 0.5)), FinestQuantiser(), kCoarsestQuantiser);
  if (std::abs(q - picture.quantiser) <= 4) q = picture.quantiser;
  return q;
}

bool VariableRateDropsResidual() { return picture.dropCurrent; }
bool VariableRateCopiesReference() { return picture.coding == Coding::Copy; }

bool VariableRateCodeAgain() {
  const double size = WholeBytes(BitCount()) - picture.unitStart;
  if (size <= picture.room || picture.coding == Coding::Copy) return false;
  if (picture.coding == Coding::DcOnly) {
    if (gVideo.pictureType == kIPicture) return false;
    picture.coding = Coding::Copy;
    return true;
  }
  const double sliceBits = BitCount() - picture.sliceStart;
  const double slices = std::max(1.0, picture.room - (picture.sliceStart - picture.unitStart));
  ++picture.tries;
  picture.dropped = 0;
  if (picture.tries > kAdaptiveTries) {
    picture.coding = Coding::DcOnly;
    picture.quantiser = kCoarsestQuantiser;
    return true;
  }
  if (picture.coding == Coding::Adaptive && picture.quantiser >= kCoarsestQuantiser) {
    // Only fewer macroblocks with residual can make it smaller.
    AimAt(kCoarsestQuantiser, picture.target * kRetryShrink);
    return true;
  }
  // Bits shrink about as the quantiser grows.
  const double wanted = sliceBits * picture.quantiser / (slices * kRetryShare);
  const int q = EvenQuantiser(std::max<double>(wanted, picture.quantiser + 2));
  if (picture.coding == Coding::Fine) PlanAdaptive(q, slices * kRetryShare);
  else AimAt(q, slices * kRetryShare);
  return true;
}

void VariableRatePictureEnd() {
  const VideoState& v = gVideo;
  const double size = WholeBytes(BitCount()) - picture.unitStart;
  const int type = v.pictureType;
  // Macroblocks without residual hide what they would have cost: they are
  // taken to cost what the others did.
  const int coded = v.mbCount - picture.dropped;
  if (picture.coding < Coding::DcOnly && coded > 0) {
    model.complexity[type] = (BitCount() - picture.sliceStart) * v.mbCount / coded * picture.quantiser;
    model.measured[type] = true;
  }
  model.headerBits[type] = WholeBytes(picture.sliceStart - picture.unitStart);
  if (picture.coding >= Coding::DcOnly) model.leastBits[type] = size;
  model.lastBits[type] = size;

  if (size > model.fullness) ++model.underflows;
  const VideoStreamParameters& p = v.params;
  const double interval = DecodingSeconds(p, v.codedIndex + 1) - DecodingSeconds(p, v.codedIndex);
  model.fullness =
      std::min(model.limits.bufferBits, std::max(0.0, model.fullness - size) + model.limits.carryRate * interval);
  model.recent.push_back(size);
  model.recentSum += size;
  if (static_cast<int>(model.recent.size()) >= model.limits.window) {
    model.recentSum -= model.recent.front();
    model.recent.pop_front();
  }
}

int VariableRateUnderflows() { return model.underflows; }

double VariableRateSpendingRate() { return model.limits.averageRate * kPlannedShare; }

}  // namespace tovik
