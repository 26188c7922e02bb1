/*
 * Holds samples-per-video-frame values worked out by hand for each pair of frame rate and sample
 * rate, and answers two questions from them: how many samples one frame holds, and at which sample
 * a frame begins. Both lookups go through Row. A missing row or an uncovered frame is recorded as
 * a non-fatal gtest failure and gives -1, so the test goes on but gets a value that cannot match.
 * A row with one value covers every frame. Other rows list frames 0 to 79 and also store the first
 * sample of three far checkpoint frames.
 */
#include "sound_per_frame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace testsupport {

const std::vector<SoundPerFrame>& SoundPerFrameTable() {
  // Function-local static, so the table is built once on first use and the returned reference
  // stays valid for the rest of the run.
  static const std::vector<SoundPerFrame> table = {
    // 23.976 frames/s at 44.1 kHz: 1,839.3375 samples a frame, so frame 0 ends at
    // floor(1,839.3375 + 0.5) = 1,839, frame 1 at floor(3,678.675 + 0.5) = 3,679 ...
    {24000.0 / 1001, 44100,
     {1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839,
      1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840,
      1839, 1839, 1840, 1839, 1839, 1840, 1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839,
      1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840,
      1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839, 1839, 1840, 1839},
     {165540, 1839338, 55180125}},
    // 23.976 frames/s at 48 kHz: 2,002 exactly
    {24000.0 / 1001, 48000, {2002}, {180180, 2002000, 60060000}},
    // 25 frames/s at 44.1 kHz: 1,764 exactly
    {25.0, 44100, {1764}, {158760, 1764000, 52920000}},
    // 25 frames/s at 48 kHz: 1,920 exactly
    {25.0, 48000, {1920}, {172800, 1920000, 57600000}},
    // 25 frames/s at 22.05 kHz: 882 exactly
    {25.0, 22050, {882}, {79380, 882000, 26460000}},
    // 29.97 frames/s at 44.1 kHz: 1,471.47; ends at 1,471, 2,943, 4,414, 5,886 ...
    {30000.0 / 1001, 44100,
     {1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472,
      1471, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471,
      1472, 1471, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472,
      1471, 1472, 1471, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471,
      1472, 1471, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472},
     {132432, 1471470, 44144100}},
    // 29.97 frames/s at 48 kHz: 1,601.6; ends at 1,602, 3,203, 4,805, 6,406, 8,008 ...
    {30000.0 / 1001, 48000,
     {1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602, 1602,
      1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602, 1602, 1601,
      1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602,
      1601, 1602, 1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601,
      1602, 1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602},
     {144144, 1601600, 48048000}},
    // 29.97 frames/s at 22.05 kHz: 735.735; ends at 736, 1,471, 2,207 ...
    {30000.0 / 1001, 22050,
     {736, 735, 736, 736, 736, 735, 736, 736, 736, 735, 736, 736, 736, 735, 736, 736,
      735, 736, 736, 736, 735, 736, 736, 736, 735, 736, 736, 736, 735, 736, 736, 736,
      735, 736, 736, 735, 736, 736, 736, 735, 736, 736, 736, 735, 736, 736, 736, 735,
      736, 736, 735, 736, 736, 736, 735, 736, 736, 736, 735, 736, 736, 736, 735, 736,
      736, 736, 735, 736, 736, 735, 736, 736, 736, 735, 736, 736, 736, 735, 736, 736},
     {66216, 735735, 22072050}},
  };
  return table;
}

namespace {

// Index i here selects firstOf[i] in every row, so the order must match the table's third column.
constexpr int64_t kCheckpoints[3] = {90, 1000, 30000};

// The sample rate must match exactly, but the frame rate may differ by up to 0.001, so 23.976 and
// 24000.0 / 1001 find the same row. ADD_FAILURE does not stop the test, so callers must check for
// nullptr.
const SoundPerFrame* Row(double framesPerSecond, int sampleRate) {
  for (const SoundPerFrame& row : SoundPerFrameTable())
    if (row.sampleRate == sampleRate && std::fabs(row.framesPerSecond - framesPerSecond) < 1e-3) return &row;
  ADD_FAILURE() << "no worked sound per frame for " << framesPerSecond << " frames/s at " << sampleRate << " Hz";
  return nullptr;
}

}  // namespace

int64_t HandSamplesOfFrame(double framesPerSecond, int sampleRate, int64_t frame) {
  const SoundPerFrame* row = Row(framesPerSecond, sampleRate);
  if (!row) return -1;
  // A single-value row answers for any frame index, negative ones included.
  if (row->samples.size() == 1) return row->samples[0];
  // Only the 80 listed frames, 0 to 79, are accepted here.
  if (frame >= 0 && frame < static_cast<int64_t>(row->samples.size())) return row->samples[static_cast<size_t>(frame)];
  ADD_FAILURE() << "frame " << frame << " is beyond the worked sound per frame";
  return -1;
}

int64_t HandFirstSample(double framesPerSecond, int sampleRate, int64_t frame) {
  const SoundPerFrame* row = Row(framesPerSecond, sampleRate);
  if (!row) return -1;
  // Constant rows multiply: 25 frames/s at 48 kHz, frame 90 gives 1,920 × 90 = 172,800, the same
  // as that row's firstOf.
  if (row->samples.size() == 1) return row->samples[0] * frame;
  // The checkpoints are tested before the range check because 90, 1,000 and 30,000 all lie beyond
  // the 80 listed frames.
  for (int i = 0; i < 3; ++i)
    if (frame == kCheckpoints[i]) return row->firstOf[static_cast<size_t>(i)];
  // Frame 80 is allowed, unlike in HandSamplesOfFrame, because its first sample is just the sum of
  // all 80 listed counts.
  if (frame < 0 || frame > static_cast<int64_t>(row->samples.size())) {
    ADD_FAILURE() << "frame " << frame << " is beyond the worked sound per frame";
    return -1;
  }
  int64_t first = 0;
  // For example, 29.97 frames/s at 44.1 kHz, frame 2 gives 1,471 + 1,472 = 2,943, the end of frame
  // 1 in the table's comment.
  for (int64_t k = 0; k < frame; ++k) first += row->samples[static_cast<size_t>(k)];
  return first;
}

}  // namespace testsupport
