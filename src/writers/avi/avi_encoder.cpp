/*
 * Drives an AVI conversion. Encode checks the source's picture size against the settings, then for
 * each pass opens the engine through InitEnc, runs the shared frame loop into an AVIFrameSink and
 * closes the engine's files. The sink passes each frame to the engine's packed or planar entry and
 * forwards volume splitting. nPass is the state these steps share: InitEnc reads it to choose the
 * pass role and codec state, and Encode sets it back to 0.
 */
#include "writers/avi/avi_encoder.h"

#include "base/output_type_codes.h"
#include "convert/frame_loop.h"
#include "core/output_types.h"
#include "core/presets.h"
#include "media/video_object.h"
#include "platform/messages/messages.h"
#include "writers/avi/avi_engine.h"

namespace {

// The engine's side of the frame loop.
class AVIFrameSink final : public tovik::FrameSink {
 public:
  // The WAV check runs before the frame is encoded, so a frame whose sound would not fit goes
  // whole into the next volume.
  bool PutFrame(int64_t, const tovik::FrameInput& frame) override {
    // A WAV file cannot grow past 4 GiB: the volume ends before it would.
    if (AVIWavFileFull(frame.nSoundValues) && !AVINextVolume()) return false;
    if (frame.pPlanes)
      return AVIEncodePlanarFrame(*frame.pPlanes, frame.nWidth, frame.nHeight, frame.pSound, frame.nSoundValues);
    return AVIEncodeFrame(frame.pPixels, frame.nStride, frame.nWidth, frame.nHeight, frame.pSound, frame.nSoundValues);
  }
  // Planes spare 4:2:0 compressors the round trip through 32 bits.
  bool TakesPlanes() const override { return AVITakesPlanes(); }
  double VolumeSizeMB() override { return AVIVolumeSizeMB(); }
  bool NextVolume() override { return AVINextVolume(); }
};

}  // namespace

TOrvoAVIEncObject::TOrvoAVIEncObject() { SetSettings(nullptr); }

bool TOrvoAVIEncObject::SetSettings(_VID_ENC_SETTINGS* s) {
  if (!s) {
    _VID_ENC_SETTINGS preset;
    FillAVIDefaults(&preset);
    return TOrvoVidEncObject::SetSettings(&preset);
  }
  s->nOutputType = kOutputTypeAVI;
  return TOrvoVidEncObject::SetSettings(s);
}

bool TOrvoAVIEncObject::InitEnc() {
  if (!pSource) return false;
  const _VID_ENC_SETTINGS& s = settings;
  // Pass 0 uses hCodecState1 and any later pass uses hCodecState2; nPasses is 2 only with
  // bSecondPass.
  return AVIInitEnc(s.szOutputFile, s.nWidth, s.nHeight, FrameRateOfIndex(s.nFrameRateIndex), s.bNoOverwritePrompt,
                    s.nAviAudioMode, s.bVideoEnabled, s.nCodecInputFormat, nPass, s.bSecondPass ? 2 : 1,
                    s.fccCodecType, s.fccCodecHandler, nPass == 0 ? s.hCodecState1 : s.hCodecState2);
}

bool TOrvoAVIEncObject::EndEnc() {
  AVIEndEnc();
  return true;
}

bool TOrvoAVIEncObject::Encode() {
  if (!pSource) return false;
  if (pSource->nWidth != settings.nWidth || pSource->nHeight != settings.nHeight) {
    ShowError(FormatMessage("The source gives %d x %d pictures where the AVI file takes %d x %d.", pSource->nWidth,
                            pSource->nHeight, settings.nWidth, settings.nHeight));
    return false;
  }
  const int32_t passes = settings.bSecondPass ? 2 : 1;
  bool written = false;
  for (nPass = 0; nPass < passes && !bStopRequest; ++nPass) {
    if (!InitEnc()) {
      written = false;
      break;
    }
    AVIFrameSink sink;
    const tovik::FrameLoopOutcome outcome = tovik::RunFrameLoop(*this, sink);
    // Each pass closes the engine's files, so the second pass reopens and replaces them under the
    // same names.
    const bool closed = AVIEndEnc();
    // A source that ends early leaves a complete, shorter file, reported with
    // a warning; the second pass still runs over the frames there are.
    RecordSourceEnd(*this, outcome);
    written = outcome.bWritten && closed;
    if (!written) break;
  }
  // The statistics are removed whether the passes succeeded or not.
  if (passes == 2) AVIRemovePassStatistics(settings.szOutputFile);
  // Reset so that an InitEnc called outside Encode opens as pass 0.
  nPass = 0;
  return written;
}
