#include "writers/wmv/wmv_encoder.h"

#include "base/output_type_codes.h"
#include "convert/frame_loop.h"
#include "core/output_types.h"
#include "core/presets.h"
#include "media/frame_rate.h"
#include "media/group_audio.h"
#include "media/video_group.h"
#include "media/video_object.h"
#include "platform/ffmpeg/windows_media_writer.h"
#include "writers/wmv/wmv_profiles.h"

namespace tovik {
namespace {

constexpr int32_t kFrameSoundChannels = 2;

int64_t TicksOfSamples(int64_t samples) {
  return (samples * kTicksPerSecond + kGroupSampleRate / 2) / kGroupSampleRate;
}

// The writer's side of the frame loop: per frame the sound first, stamped
// from the exact count of samples before it, then the picture, stamped i/rate.
class WindowsMediaSink final : public FrameSink {
 public:
  WindowsMediaSink(WindowsMediaWriter& writer, Rational rate) : writer_(writer), rate_(rate) {}

  bool PutFrame(int64_t index, const FrameInput& frame) override {
    const int32_t pairs = frame.nSoundValues / kFrameSoundChannels;
    if (!writer_.WriteAudio(TicksOfSamples(samplesWritten_), frame.pSound, pairs)) return false;
    samplesWritten_ += pairs;
    const int64_t ticks = (index * kTicksPerSecond * rate_.nDenominator + rate_.nNumerator / 2) / rate_.nNumerator;
    return writer_.WriteVideo(ticks, frame.pPixels, frame.nStride);
  }
  // One file, never split.
  double VolumeSizeMB() override { return 0.0; }
  bool NextVolume() override { return true; }

 private:
  WindowsMediaWriter& writer_;
  Rational rate_;
  int64_t samplesWritten_ = 0;
};

// The profile decides the coded size, so sources of one size go to the writer
// as they are: its scaler fits them in one step, finer and faster than a
// resize to the job's size followed by another to the profile's.
void KeepTheSourcesOwnSize(TOrvoVideoObject& source) {
  auto* group = dynamic_cast<TOrvoVideoGroupObject*>(&source);
  if (!group || group->Members.Count() == 0) return;
  const int32_t w = group->Members[0]->nWidth, h = group->Members[0]->nHeight;
  for (uint32_t i = 1; i < group->Members.Count(); ++i)
    if (group->Members[i]->nWidth != w || group->Members[i]->nHeight != h) return;
  group->nWidth = w;
  group->nHeight = h;
}

WindowsMediaOutput OutputOf(const _WMV_PROFILE& p) {
  return {p.nVideoKbps,       p.nWidth,     p.nHeight,     p.nFrameRateCap,
          p.nKeyFrameSeconds, p.nAudioKbps, p.nSampleRate, p.nChannels};
}

}  // namespace
}  // namespace tovik

using namespace tovik;

TOrvoWMVEncObject::TOrvoWMVEncObject() {
  bOwnThread = 0;
  TOrvoWMVEncObject::SetSettings(nullptr);
}

TOrvoWMVEncObject::~TOrvoWMVEncObject() = default;

bool TOrvoWMVEncObject::SetSettings(_VID_ENC_SETTINGS* s) {
  if (!s) {
    _VID_ENC_SETTINGS defaults{};
    FillWindowsMediaDefaults(&defaults);
    return TOrvoVidEncObject::SetSettings(&defaults);
  }
  if (s->nOutputType != kOutputTypeWMV && s->nOutputType != kOutputTypeASF) s->nOutputType = kOutputTypeWMV;
  return TOrvoVidEncObject::SetSettings(s);
}

bool TOrvoWMVEncObject::InitEnc() {
  pProfile = FindWmvProfile(settings.nWmvProfileIndex);
  if (!pProfile || !WindowsMediaAvailable()) return false;
  pWriter = std::make_unique<WindowsMediaWriter>();
  return true;
}

bool TOrvoWMVEncObject::EndEnc() {
  pWriter.reset();
  pProfile = nullptr;
  return true;
}

bool TOrvoWMVEncObject::Encode() {
  nFramesWritten = -1;
  if (!pSource || !InitEnc()) return false;
  if (pfnIdle) pfnIdle(this);
  KeepTheSourcesOwnSize(*pSource);
  const Rational rate = RationalFrameRate(FrameRateOfIndex(settings.nFrameRateIndex));
  const WindowsMediaInput input{pSource->nWidth, pSource->nHeight, MediaRate{rate.nNumerator, rate.nDenominator},
                                kGroupSampleRate, kFrameSoundChannels};
  if (!pWriter->Begin(settings.szOutputFile, OutputOf(*pProfile), input)) {
    EndEnc();
    return false;
  }
  WindowsMediaSink sink(*pWriter, rate);
  const FrameLoopOutcome outcome = RunFrameLoop(*this, sink);
  // Stopped or failed, what was written is still ended into a playable file.
  const bool ended = pWriter->End();
  nFramesWritten = int32_t(pWriter->PicturesTaken());
  EndEnc();
  RecordSourceEnd(*this, outcome);
  return outcome.bWritten && ended;
}
