#include "mpeg/video/video_encoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/aligned_alloc.h"
#include "base/large_page_block.h"
#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/coding_order.h"
#include "mpeg/video/coefficient_codes.h"
#include "mpeg/video/macroblock_coding.h"
#include "mpeg/video/macroblock_transform.h"
#include "mpeg/video/motion_estimation.h"
#include "mpeg/video/prediction.h"
#include "mpeg/video/rate_control.h"
#include "mpeg/video/row_workers.h"
#include "mpeg/video/stream_headers.h"
#include "mpeg/video/two_pass_plan.h"
#include "mpeg/video/variable_rate_control.h"
#include "mpeg/video/writer_mark.h"
#include "mpeg/video/video_state.h"
#include "platform/messages/engine_report.h"

namespace tovik {
namespace {

constexpr int N = kGopLength;
constexpr int M = kAnchorDistance;

struct InputSlot {
  uint8_t* plane[3] = {};
};

struct LoopState {
  bool started = false;
  bool sequenceEnded = false;
  InputSlot ring[M];
  int putCounter = 0;
  int framesPut = 0;  // frames put in this volume
  double unitStart = 0;
  bool firstUnit = false;
  PictureCodedHook hook = nullptr;
  void* hookContext = nullptr;
  bool hookReconstruction = false;
};

LoopState loop;

// New, old and auxiliary reconstructions and sources, and the prediction.
constexpr int kFrameStores = 7;

// Frames and block levels come from one block of large pages, the rest (and
// everything when the block cannot be mapped) from the aligned heap.
LargePageBlock largeStores;

// Rows of the picture's first coding whose prediction, transform and levels
// at the likely quantisers are done.
std::unique_ptr<std::atomic<bool>[]> rowsAhead;

void* Allocate(size_t size) { return AlignedAlloc(size); }

void* AllocateLarge(size_t size) {
  void* p = largeStores.Take(size);
  return p ? p : AlignedAlloc(size);
}

void Free(void* p) {
  if (!largeStores.Holds(p)) AlignedFree(p);
}

// Room for the ring's and the stores' frames and the block levels.
size_t LargeStoreBytes() {
  const VideoState& v = gVideo;
  const auto rounded = [](size_t bytes) { return (bytes + 63) / 64 * 64; };
  const size_t frame = rounded(size_t(v.width) * v.height) + 2 * rounded(size_t(v.chromaWidth) * v.chromaHeight);
  const size_t levels = size_t(kBlocksPerMacroblock) * kCoefficientsPerBlock * v.mbCount;
  return (M + kFrameStores) * frame + rounded(2 * sizeof(int16_t) * levels);
}

double ByteCount() { return std::ceil(videoWriter.bitCount() / 8); }

void Release() {
  StopRowHelpers();  // before the stores they work on go
  VideoState& v = gVideo;
  for (int c = 0; c < 3; ++c) {
    for (uint8_t** plane : {v.newRef, v.oldRef, v.auxRef, v.newOrg, v.oldOrg, v.auxOrg, v.pred}) {
      Free(plane[c]);
      plane[c] = nullptr;
    }
    v.curOrg[c] = v.curRef[c] = nullptr;
    for (InputSlot& slot : loop.ring) {
      Free(slot.plane[c]);
      slot.plane[c] = nullptr;
    }
  }
  Free(v.mbInfo);
  v.mbInfo = nullptr;
  Free(v.storedLevels);
  v.storedLevels = nullptr;
  Free(v.codeWords);
  v.codeWords = nullptr;
  Free(v.blocks);
  v.blocks = v.coefficients = nullptr;
  Free(v.clipTable);
  v.clipTable = nullptr;
  v.clip = nullptr;
  rowsAhead.reset();
  largeStores.Unmap();
  loop.started = false;
}

bool Fail(const char* message) {
  MPEGEncReportError(message);
  Release();
  return false;
}

bool FailAtFrame(const char* format, int frame) {
  char text[96];
  std::snprintf(text, sizeof text, format, frame);
  return Fail(text);
}

int FCodeForRange(int range, bool vertical) {
  const VideoStreamParameters& p = gVideo.params;
  if (range < 8) return 1;
  if (range < 16) return 2;
  if (range < 32) return 3;
  if (range < 64 || p.constrainedParameters) return 4;
  if (vertical) return 5;
  if (range < 128) return 5;
  if (range < 256) return 6;
  if (range < 512 || !p.mpeg2) return 7;
  return 8;  // Main Level
}

void FillMotionTable() {
  const int r = 3 * gVideo.params.searchRangeStep + 3;
  for (int row = 0; row < M; ++row) {
    MotionTableRow& t = gVideo.motionTable[row];
    const int forward = row == 0 ? M * r : row * r;
    const int backward = row == 0 ? 0 : (M - 1) * r;
    for (int hv = 0; hv < 2; ++hv) {
      t.searchRange[kForward][hv] = forward;
      t.fCode[kForward][hv] = FCodeForRange(forward, hv == kVertical);
      t.searchRange[kBackward][hv] = backward;
      t.fCode[kBackward][hv] = row == 0 ? 15 : FCodeForRange(backward, hv == kVertical);
    }
  }
}

bool AllocateStores() {
  VideoState& v = gVideo;
  v.clipTable = static_cast<uint8_t*>(Allocate(1024));
  if (!v.clipTable) return Fail("Cannot allocate memory for clip table.");
  for (int i = -384; i < 640; ++i) v.clipTable[i + 384] = static_cast<uint8_t>(std::clamp(i, 0, 255));
  v.clip = v.clipTable + 384;

  static const char* const kMessages[kFrameStores] = {
      "MPEGEnc: Cannot allocate memory for new ref frame.",
      "MPEGEnc: Cannot allocate memory for old ref frame.",
      "MPEGEnc: Cannot allocate memory for aux frame.",
      "MPEGEnc: Cannot allocate memory for new org frame.",
      "MPEGEnc: Cannot allocate memory for old org frame.",
      "MPEGEnc: Cannot allocate memory for aux org frame.",
      "MPEGEnc: Cannot allocate memory for pred frame."};
  uint8_t** planes[kFrameStores] = {v.newRef, v.oldRef, v.auxRef, v.newOrg, v.oldOrg, v.auxOrg, v.pred};
  for (int c = 0; c < 3; ++c) {
    const size_t size = c == 0 ? size_t(v.width) * v.height : size_t(v.chromaWidth) * v.chromaHeight;
    for (int k = 0; k < kFrameStores; ++k) {
      planes[k][c] = static_cast<uint8_t*>(AllocateLarge(size));
      if (!planes[k][c]) return Fail(kMessages[k]);
      std::memset(planes[k][c], 128, size);
    }
  }
  v.mbInfo = static_cast<_MB_INFO*>(Allocate(sizeof(_MB_INFO) * v.mbCount));
  if (!v.mbInfo) return Fail("MPEGEnc: Cannot allocate memory for mb info.");
  std::memset(static_cast<void*>(v.mbInfo), 0, sizeof(_MB_INFO) * v.mbCount);
  v.storedLevels = static_cast<StoredLevels*>(Allocate(sizeof(StoredLevels) * v.mbCount));
  if (!v.storedLevels) return Fail("MPEGEnc: Cannot allocate memory for mb info.");
  std::memset(static_cast<void*>(v.storedLevels), 0, sizeof(StoredLevels) * v.mbCount);
  v.codeWords = static_cast<uint64_t*>(
      Allocate(sizeof(uint64_t) * kMaxMacroblockCodeWords * size_t(v.mbCount)));
  if (!v.codeWords) return Fail("MPEGEnc: Cannot allocate memory for blocks.");
  // Levels, then the coefficients they are quantised from.
  const size_t blockValues = size_t(kBlocksPerMacroblock) * kCoefficientsPerBlock * v.mbCount;
  v.blocks = static_cast<int16_t*>(AllocateLarge(2 * sizeof(int16_t) * blockValues));
  if (!v.blocks) return Fail("MPEGEnc: Cannot allocate memory for blocks.");
  std::memset(v.blocks, 0, 2 * sizeof(int16_t) * blockValues);
  v.coefficients = v.blocks + blockValues;
  rowsAhead = std::make_unique<std::atomic<bool>[]>(v.mbHeight);
  return true;
}

// Slots have the coded size so that a fetched frame can trade places with a
// frame store instead of being copied.
bool AllocateRing() {
  const VideoState& v = gVideo;
  for (InputSlot& slot : loop.ring)
    for (int c = 0; c < 3; ++c) {
      const size_t size = c == 0 ? size_t(v.width) * v.height : size_t(v.chromaWidth) * v.chromaHeight;
      slot.plane[c] = static_cast<uint8_t*>(AllocateLarge(size));
      if (!slot.plane[c]) return Fail("Cannot allocate memory for input ring.");
    }
  loop.putCounter = 0;
  loop.framesPut = 0;
  return true;
}

void WriteSequenceHeaders() {
  BitWriter& writer = videoWriter;
  writer.alignBits();
  loop.unitStart = ByteCount();
  loop.firstUnit = true;
  WriteSequenceHeader(writer);
}

// Rows below the frame (an interlaced height that is not a multiple of 32)
// repeat its last row.
void FillCodedRows(uint8_t* plane, int width, int frameHeight, int codedHeight) {
  for (int y = frameHeight; y < codedHeight; ++y)
    std::memcpy(plane + size_t(y) * width, plane + size_t(frameHeight - 1) * width, width);
}

// The frame with the given display index becomes the current source, held
// in `store` (new or auxiliary source planes); the store's old planes go to
// the ring slot for a later frame.
bool FetchFrame(int displayIndex, uint8_t* store[3]) {
  int slot;
  if (displayIndex == 0) {
    slot = 0;
    --loop.putCounter;
  } else if (displayIndex % M != 0) {
    slot = displayIndex % M - 1;
  } else {
    slot = M - 1;
    loop.putCounter = 0;
  }
  VideoState& v = gVideo;
  for (int c = 0; c < 3; ++c) {
    std::swap(store[c], loop.ring[slot].plane[c]);
    v.curOrg[c] = store[c];
  }
  FillCodedRows(v.curOrg[0], v.width, v.params.height, v.height);
  FillCodedRows(v.curOrg[1], v.chromaWidth, v.params.height / 2, v.chromaHeight);
  FillCodedRows(v.curOrg[2], v.chromaWidth, v.params.height / 2, v.chromaHeight);
  return true;
}

void SetFieldFlags(int displayIndex) {
  VideoState& v = gVideo;
  if (!v.params.pulldown) {
    v.topFieldFirst = v.params.topFieldFirst;
    v.repeatFirstField = v.params.repeatFirstField;
    v.progressiveFrame = v.params.progressiveFrame;
    return;
  }
  static const int kFlags[4][3] = {{1, 1, 1}, {0, 0, 0}, {0, 1, 1}, {1, 0, 0}};
  const int* f = kFlags[displayIndex % 4];
  v.topFieldFirst = f[0];
  v.repeatFirstField = f[1];
  v.progressiveFrame = f[2];
}

void UseMotionRow(int row) {
  const MotionTableRow& t = gVideo.motionTable[row];
  std::memcpy(gVideo.fCode, t.fCode, sizeof t.fCode);
  std::memcpy(gVideo.searchRange, t.searchRange, sizeof t.searchRange);
}

// The anchor at coded index c: the stores swap and the picture becomes I at
// a GOP start (with its GOP header) or P. gopFrames: frames of a new GOP.
void PrepareAnchor(int displayIndex, int gopStart, int gopFrames, bool firstGop) {
  VideoState& v = gVideo;
  for (int c = 0; c < 3; ++c) {
    std::swap(v.oldOrg[c], v.newOrg[c]);
    std::swap(v.oldRef[c], v.newRef[c]);
    v.curOrg[c] = v.newOrg[c];
    v.curRef[c] = v.newRef[c];
  }
  v.displayIndex = displayIndex;
  v.gopStart = gopStart;
  if (v.codedIndex != gopStart) {
    v.pictureType = kPPicture;
    UseMotionRow(0);
    return;
  }
  v.pictureType = kIPicture;
  for (auto& direction : v.fCode) direction[0] = direction[1] = 15;
  const int np = (firstGop ? (gopFrames + 2 * (M - 1)) / M : (gopFrames + M - 1) / M) - 1;
  const int nb = gopFrames - np - 1;
  if (v.params.vcd) RateControlGopStart(np, nb);
  if (v.codedIndex > 0) WriteSequenceHeaders();
  WriteGopHeader(videoWriter, gopStart, v.codedIndex == 0);
}

void PrepareB(int displayIndex, int motionRow) {
  VideoState& v = gVideo;
  for (int c = 0; c < 3; ++c) {
    v.curOrg[c] = v.auxOrg[c];
    v.curRef[c] = v.auxRef[c];
  }
  v.pictureType = kBPicture;
  v.displayIndex = displayIndex;
  UseMotionRow(motionRow);
}

// Rows the slices are done with in the picture's current coding.
std::atomic<int> codedRows{0};

void RowCoded(int row) {
  codedRows.store(row + 1, std::memory_order_release);
  codedRows.notify_all();
}

// Nothing in the slices reads the reconstruction, so a row is rebuilt as soon
// as the slices leave it; a picture coded again is rebuilt again.
void ReconstructWhenCoded(int row) {
  for (int coded = codedRows.load(std::memory_order_acquire); coded <= row;
       coded = codedRows.load(std::memory_order_acquire))
    codedRows.wait(coded, std::memory_order_acquire);
  ReconstructRow(row);
}

void StartReconstruction() {
  codedRows.store(0);
  StartRows(gVideo.mbHeight, ReconstructWhenCoded);
}

// Prediction and transform need no quantiser, and most macroblocks get the
// one guessed for them here, so that the slices mostly only copy codes.
void CodeRowAhead(int row, int (*quantiserOf)(int)) {
  PredictRow(row);
  TransformRow(row);
  QuantiseRowAhead(row, quantiserOf);
}

// The first coding of a picture: its rows are coded ahead on every thread
// while the slices follow them, and the reconstruction (when wanted) follows
// the slices, all from one list of tasks.
void StartRowsAhead(int (*quantiserOf)(int), bool reconstruct) {
  const int rows = gVideo.mbHeight;
  for (int row = 0; row < rows; ++row) rowsAhead[row].store(false, std::memory_order_relaxed);
  codedRows.store(0);
  StartRows(reconstruct ? 2 * rows : rows, [quantiserOf, rows](int task) {
    if (task >= rows) return ReconstructWhenCoded(task - rows);
    CodeRowAhead(task, quantiserOf);
    rowsAhead[task].store(true, std::memory_order_release);
    rowsAhead[task].notify_all();
  });
}

// Rather than wait for a row coded ahead, the slices' thread codes the next
// one not yet taken itself.
void AwaitRowAhead(int row) {
  while (!rowsAhead[row].load(std::memory_order_acquire)) {
    if (TakeRowBelow(gVideo.mbHeight)) continue;
    rowsAhead[row].wait(false, std::memory_order_acquire);
  }
}

void RowAlwaysReady(int) {}

// Also after a failed coding: every row counts as done, so that none waits.
void FinishRowTasks() {
  RowCoded(gVideo.mbHeight - 1);
  FinishRows();
}

// The other types code most macroblocks at the picture's quantiser.
int PictureQuantiser(int) { return VariableRatePictureQuantiser(); }

double MeanQuantiser() {
  const VideoState& v = gVideo;
  double sum = 0;
  for (int j = 0; j < v.mbCount; ++j) sum += v.mbInfo[j].nQuant;
  return sum / v.mbCount;
}

// Steps shared by every picture once its type, display index and stores are set.
bool CodeCurrentPicture() {
  VideoState& v = gVideo;
  BitWriter& writer = videoWriter;
  const int d = v.displayIndex;
  v.temporalReference = d - v.gopStart;
  if (!FetchFrame(d, v.pictureType == kBPicture ? v.auxOrg : v.newOrg)) return FailAtFrame("MPEGEnc: Video encoding error at frame %d.", d);
  SetFieldFlags(d);

  MotionEstimatePicture();
  if (!loop.firstUnit) loop.unitStart = ByteCount();
  if (v.params.vcd) RateControlPictureStart();
  WritePictureHeader(writer);
  const double headerBits = writer.bitCount() - 8 * loop.unitStart;
  if (!v.params.vcd) VariableRatePictureStart(8 * loop.unitStart);
  int (*const quantiserOf)(int) = v.params.vcd ? RateControlLikelyQuantiser : PictureQuantiser;
  const WriterMark slicesStart = MarkWriter(writer);
  // No picture refers to a B picture: its reconstruction is only for a watcher.
  const bool reconstruct = v.pictureType != kBPicture || loop.hookReconstruction;
  for (bool first = true;; first = false) {
    const bool copy = !v.params.vcd && VariableRateCopiesReference();
    const bool ahead = first && !copy;
    if (ahead) {
      StartRowsAhead(quantiserOf, reconstruct);
    } else {
      // A picture that starts as a copy of its reference still has its rows
      // coded ahead first, as every other picture does.
      if (first) ForEachRow(v.mbHeight, [quantiserOf](int row) { CodeRowAhead(row, quantiserOf); });
      if (copy) {
        PredictAsForwardCopy();
        TransformPicture();
      }
      if (reconstruct) StartReconstruction();
    }
    const bool coded = CodePictureSlices(writer, ahead ? AwaitRowAhead : RowAlwaysReady, RowCoded);
    FinishRowTasks();
    if (!coded) return FailAtFrame("MPEGEnc: Video encoding error at frame %d.", d);
    if (v.params.vcd || !VariableRateCodeAgain()) break;
    RewindWriter(writer, slicesStart);
  }
  if (!v.params.vcd) VariableRatePictureEnd();
  // Stuffing is no measure of the picture, but it is spent all the same.
  const double codedBits = writer.bitCount() - 8 * loop.unitStart;
  RateControlPictureEnd();
  TwoPassPictureCoded(PictureCost{v.pictureType, codedBits, headerBits, MeanQuantiser()},
                      writer.bitCount() - 8 * loop.unitStart);
  return true;
}

bool HandOver() {
  VideoState& v = gVideo;
  const uint32_t bytes = static_cast<uint32_t>(ByteCount() - loop.unitStart);
  const double dts = DecodingSeconds(v.params, v.codedIndex);
  const double pts = PresentationSeconds(v.params, v.displayIndex);
  // Whole ticks at every supported rate; rounding keeps a product like
  // 29/25 x 27e6 from landing one tick short.
  const bool extension = v.params.mpeg2;
  if (!queueVideoUnit(bytes, v.pictureType, ClockValue::fromTicks(std::round(dts * kClockTicksPerSecond), extension),
                      ClockValue::fromTicks(std::round(pts * kClockTicksPerSecond), extension)))
    return false;
  loop.firstUnit = false;
  if (loop.hook) loop.hook(loop.hookContext);
  ++v.codedIndex;
  return true;
}

bool CheckWriter() {
  if (!videoWriter.failed) return true;
  return Fail("MPEGEnc: Unable to write to output file.");
}

void ReportVbvViolations() {
  const VbvCounters& counters = VbvViolations();
  char text[64];
  if (counters.overflows > 0) {
    std::snprintf(text, sizeof text, "Warning VBV delay overflows = %d", counters.overflows);
    MPEGEncReportWarning(text);
  }
  if (counters.underflows > 0) {
    std::snprintf(text, sizeof text, "Warning VBV delay underflows = %d", counters.underflows);
    MPEGEncReportWarning(text);
  }
}

}  // namespace

int VideoStart() {
  if (loop.started) Release();
  VideoState& v = gVideo;
  const VideoStreamParameters& p = v.params;
  v.mbWidth = p.width / 16;
  v.mbHeight = p.progressiveSequence ? p.height / 16 : 2 * ((p.height + 31) / 32);
  v.mbCount = v.mbWidth * v.mbHeight;
  v.width = 16 * v.mbWidth;
  v.height = 16 * v.mbHeight;
  v.chromaWidth = v.width / 2;
  v.chromaHeight = v.height / 2;

  if (!videoWriter.open()) return 0;
  largeStores.Map(LargeStoreBytes());
  if (!AllocateRing()) return 0;
  SetupQuantiserMatrices();
  v.kernels = VideoKernelsFor(p.cpuVariant, p.dctMethod);
  if (!AllocateStores()) return 0;

  FillMotionTable();
  RateControlStart();
  if (!p.vcd) VariableRateStart();
  TwoPassVideoStart(p.vcd ? p.bitRate : VariableRateSpendingRate(), p.frameRate, p.mpeg2);
  loop.started = true;
  loop.sequenceEnded = false;
  WriteSequenceHeaders();
  v.codedIndex = 0;
  return 1;
}

int VideoPutFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
  if (!loop.started) return 0;
  if (loop.putCounter >= M) {
    char text[48];
    std::snprintf(text, sizeof text, "  Error putting frame # %d", loop.framesPut);
    MPEGEncReportInfo(text);
    return 0;
  }
  const VideoStreamParameters& p = gVideo.params;
  InputSlot& slot = loop.ring[loop.putCounter];
  const size_t lumaSize = size_t(p.width) * p.height, chromaSize = size_t(p.width / 2) * (p.height / 2);
  // One thread: waking the row helper for a copy of half a megabyte cost
  // more than its half of the copy saved.
  std::memcpy(slot.plane[0], y, lumaSize);
  std::memcpy(slot.plane[1], u, chromaSize);
  std::memcpy(slot.plane[2], v, chromaSize);
  ++loop.putCounter;
  ++loop.framesPut;
  return 1;
}

int VideoEncodePicture() {
  if (!loop.started || !CheckWriter()) return 0;
  VideoState& v = gVideo;
  const int c = v.codedIndex;
  const int gopStart = GopStartFor(c);
  if (c == 0 || (c - 1) % M == 0) {
    const int d = std::min(c == 0 ? 0 : c + M - 1, v.params.frameLimit - 1);
    const int gopFrames = std::min(c == 0 ? N - (M - 1) : N, v.params.frameLimit - gopStart);
    PrepareAnchor(d, gopStart, gopFrames, c == 0);
  } else {
    PrepareB(c - 1, (c - 2) % M + 1);
  }
  return CodeCurrentPicture() && HandOver() ? 1 : 0;
}

int VideoEndSequence() {
  if (!loop.started) return 0;
  if (loop.sequenceEnded) return 1;
  VideoState& v = gVideo;
  // Frames the entry put after the last complete group: the last one becomes
  // the anchor, the others B pictures between the previous anchor and it.
  const int pending = loop.framesPut - v.codedIndex;
  if (pending > 0 && v.codedIndex > 0) {
    if (!CheckWriter()) return 0;
    const int c0 = v.codedIndex;
    PrepareAnchor(c0 + pending - 1, GopStartFor(c0), pending, false);
    if (!CodeCurrentPicture() || !HandOver()) return 0;
    for (int d = c0; d < c0 + pending - 1; ++d) {
      PrepareB(d, d - c0 + 1);
      if (!CodeCurrentPicture() || !HandOver()) return 0;
    }
  }
  BitWriter& writer = videoWriter;
  WriteSequenceEnd(writer);
  writer.flush();
  loop.sequenceEnded = true;
  return 1;
}

int VideoClose() {
  if (!loop.started) return 1;
  VideoEndSequence();
  if (!loop.started) return 1;
  ReportVbvViolations();
  Release();
  MPEGEncReportInfo("Video encoding done.");
  return 1;
}

bool VideoStarted() { return loop.started; }
int VideoCodedPictures() { return gVideo.codedIndex; }

void SetPictureCodedHook(PictureCodedHook hook, void* context, bool withReconstruction) {
  loop.hook = hook;
  loop.hookContext = context;
  loop.hookReconstruction = hook && withReconstruction;
}

}  // namespace tovik
