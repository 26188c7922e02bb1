#pragma once
// The frame loop every encoder shares: each output frame of the clip list (or
// of the whole source) is read from the source with its exact share of sound
// and handed to the engine, with progress reports, the idle hook, the stop
// request and the volume limit checked after every frame.
#include <cstdint>

#include "base/planar_picture.h"

class TOrvoVidEncObject;

namespace tovik {

// One output frame on its way to an engine: 32-bit pixels, or with a sink
// that takes planes and a source that has them, pPlanes instead.
struct FrameInput {
  const uint8_t* pPixels = nullptr;  // frame layout: 32-bit, rows bottom-up
  const PlanarPicture* pPlanes = nullptr;
  int32_t nStride = 0;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  const int16_t* pSound = nullptr;  // interleaved 16-bit stereo, 44.1 kHz
  int32_t nSoundValues = 0;
};

// The engine side of the loop.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Writes output frame `index`. False ends the loop as failed; the sink has
  // reported why.
  virtual bool PutFrame(int64_t index, const FrameInput& frame) = 0;
  // The sink takes the source's 4:2:0 planes in place of 32-bit frames,
  // whenever the source has them.
  virtual bool TakesPlanes() const { return false; }
  // Size of the volume being written, in MB as the volume limit counts it.
  virtual double VolumeSizeMB() = 0;
  // Closes the full volume and opens the next. False ends the loop as failed.
  virtual bool NextVolume() = 0;
};

struct FrameLoopOutcome {
  bool bWritten = false;     // the last frame the loop handed over was written
  // The source ended before the frames it promised: a frame it could not
  // deliver ended the loop, or a cut file ran out of frames.
  bool bSourceEnded = false;
  int32_t nSourceEndedAt = -1;  // output frame where it ended, -1: it did not
  int32_t nFramesDone = 0;      // frames written
  int32_t nTotalFrames = 0;     // frames the loop was to write (with a cut file's missing ones)
};

// Runs the loop over encoder's source, clip list and settings (frame rate,
// volume limit). The source frame size must already be the one the sink
// expects. The encoder's Encode reports a source that ended early
// (RecordSourceEnd), when its output type counts that as finished.
FrameLoopOutcome RunFrameLoop(TOrvoVidEncObject& encoder, FrameSink& sink);

// Leaves on the encoder where the source ended (or that it did not), for the
// front end's "source ended at frame N of M".
void RecordSourceEnd(TOrvoVidEncObject& encoder, const FrameLoopOutcome& outcome);

}  // namespace tovik
