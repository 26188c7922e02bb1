#include "mpeg/audio/layer2_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "mpeg/audio/analysis_filterbank.h"
#include "mpeg/audio/bit_allocation.h"
#include "mpeg/audio/layer2_frame_writer.h"
#include "mpeg/audio/layer2_tables.h"
#include "mpeg/audio/psycho_model2.h"
#include "mpeg/audio/scale_factors.h"
#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/clock_value.h"
#include "mpeg/mux/unit_queue.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/messages.h"

namespace tovik {

namespace {

constexpr int kCodingDelayPairs = 481;

struct EncoderState {
  Layer2Settings settings;
  Layer2Header header;
  const AllocationTable* table = nullptr;
  // Average slots per frame as whole slots plus fractionNumerator / samplingRateHz;
  // the padding lag is kept in the same units so that it never drifts.
  int wholeSlots = 0;
  int64_t fractionNumerator = 0;
  int64_t slotLag = 0;
  int frameCounter = 0;
  int64_t pairsTaken = 0;

  AnalysisFilterbank filterbank;
  PsychoModel2 model;
  double modelHistory[kChannels][kModel2HistoryLength] = {};

  int16_t frame[kLayer2FrameValues];
  int16_t channelSamples[kChannels][kSamplesPerFrame];
  double subbandSamples[kChannels][kPartsPerFrame][kSlotsPerPart][kSubbands];
  double smr[kChannels][kSubbands];
  Layer2FrameContent content;

  // Digital silence (a source without sound, a muted passage): once two
  // silent frames have passed through, the filter bank and the model hold
  // nothing but silence, and every further silent frame is coded alike for
  // each padding. Those frames are coded once and copied.
  int silentFramesBefore = 0;
  bool silentContentKnown[2] = {false, false};
  Layer2FrameContent silentContent[2];
};

std::unique_ptr<EncoderState> state;

int SamplingFrequencyCode(int rateHz) {
  switch (rateHz) {
    case 44100:
      return 0;
    case 48000:
      return 1;
    case 32000:
      return 2;
    default:
      return -1;
  }
}

// Takes the frame's values from the front of the buffer, completing a short
// remainder with silence.
void FetchFrame(AudioSampleBuffer& samples, EncoderState& s) {
  const int count = std::min(samples.fill, kLayer2FrameValues);
  std::memcpy(s.frame, samples.values, static_cast<size_t>(count) * sizeof(int16_t));
  std::fill(s.frame + count, s.frame + kLayer2FrameValues, int16_t{0});
  samples.fill -= count;
  std::memmove(samples.values, samples.values + count, static_cast<size_t>(samples.fill) * sizeof(int16_t));
  s.pairsTaken += count / 2;
  for (int i = 0; i < kSamplesPerFrame; ++i) {
    s.channelSamples[0][i] = s.frame[2 * i];
    s.channelSamples[1][i] = s.frame[2 * i + 1];
  }
}

int NextPadding(EncoderState& s) {
  if (s.fractionNumerator == 0) return 0;
  const int64_t rate = s.settings.samplingRateHz;
  if (s.fractionNumerator - rate >= s.slotLag) {
    s.slotLag += rate - s.fractionNumerator;
    return 1;
  }
  s.slotLag -= s.fractionNumerator;
  return 0;
}

void ChooseScaleFactors(EncoderState& s) {
  const int limit = s.table->subbandLimit;
  for (int ch = 0; ch < kChannels; ++ch)
    for (int part = 0; part < kPartsPerFrame; ++part)
      for (int sb = 0; sb < kSubbands; ++sb) {
        if (sb >= limit) {
          s.content.scaleFactor[ch][part][sb] = kScaleFactorCount;
          continue;
        }
        double maxAbs = 0.0;
        for (int slot = 0; slot < kSlotsPerPart; ++slot)
          maxAbs = std::max(maxAbs, std::fabs(s.subbandSamples[ch][part][slot][sb]));
        s.content.scaleFactor[ch][part][sb] = ScaleFactorIndex(maxAbs);
      }
  for (int ch = 0; ch < kChannels; ++ch)
    for (int sb = 0; sb < kSubbands; ++sb) {
      if (sb >= limit) {
        s.content.scfsi[ch][sb] = 0;
        continue;
      }
      int scf[3] = {s.content.scaleFactor[ch][0][sb], s.content.scaleFactor[ch][1][sb],
                    s.content.scaleFactor[ch][2][sb]};
      s.content.scfsi[ch][sb] = SelectScfsi(scf);
      for (int part = 0; part < kPartsPerFrame; ++part) s.content.scaleFactor[ch][part][sb] = scf[part];
    }
}

bool FrameIsSilent(const EncoderState& s) {
  return std::all_of(s.frame, s.frame + kLayer2FrameValues, [](int16_t value) { return value == 0; });
}

// Filter bank, scale factors, model and allocation: the frame's content.
void AnalyseFrame(EncoderState& s, int frameBits) {
  for (int ch = 0; ch < kChannels; ++ch) s.filterbank.filterFrame(s.frame + ch, 2, ch, s.subbandSamples[ch]);
  ChooseScaleFactors(s);
  for (int ch = 0; ch < kChannels; ++ch)
    s.model.analyse(s.channelSamples[ch], s.modelHistory[ch], ch, s.smr[ch], s.settings.samplingRateHz);
  const int available = frameBits - 32 - AllocationCodeBits(*s.table);
  AllocateBits(*s.table, s.smr, s.content.scfsi, available, s.content.allocation);
}

// The state stays all silence, so skipping the analysis changes nothing that
// follows; the subband samples are still the last silent frame's zeros.
void AnalyseOrRepeatSilence(EncoderState& s, int frameBits) {
  const bool silent = FrameIsSilent(s);
  const bool settled = silent && s.silentFramesBefore >= 2;
  const int padding = s.header.padding;
  s.silentFramesBefore = silent ? s.silentFramesBefore + 1 : 0;
  if (settled && s.silentContentKnown[padding]) {
    s.content = s.silentContent[padding];
    return;
  }
  AnalyseFrame(s, frameBits);
  if (settled) {
    s.silentContent[padding] = s.content;
    s.silentContentKnown[padding] = true;
  }
}

}  // namespace

bool Layer2Start(const Layer2Settings& settings) {
  state.reset();
  if (!audioWriter.open()) return false;
  const int frequencyCode = SamplingFrequencyCode(settings.samplingRateHz);
  if (frequencyCode < 0) {
    MPEGEncReportError("MPEGEnc: Unknown audio sampling rate");
    return false;
  }
  if (settings.bitrateIndex < 1 || settings.bitrateIndex > 14 || !(settings.videoFrameRate > 0.0)) {
    MPEGEncReportError("MPEGEnc: Unknown audio bit rate");
    return false;
  }
  state.reset(new (std::nothrow) EncoderState);
  if (!state) {
    MPEGEncReportError("MPEGEnc: Could not allocate memory for audio buffers.");
    return false;
  }
  EncoderState& s = *state;
  s.settings = settings;
  s.header.bitrateIndex = settings.bitrateIndex;
  s.header.samplingFrequency = frequencyCode;
  const int bitrate = kLayer2Bitrates[settings.bitrateIndex];
  s.table = &SelectAllocationTable(bitrate, settings.samplingRateHz);
  s.content.table = s.table;
  s.content.samples = s.subbandSamples;
  const int64_t slotsTimesRate = int64_t{144000} * bitrate;  // bit rate / 8 x 1,152 samples
  s.wholeSlots = static_cast<int>(slotsTimesRate / settings.samplingRateHz);
  s.fractionNumerator = slotsTimesRate % settings.samplingRateHz;
  s.slotLag = -s.fractionNumerator;
  s.model.reset();
  s.filterbank.reset();
  return true;
}

bool Layer2EncodeFrame(AudioSampleBuffer& samples) {
  if (!state) return false;
  EncoderState& s = *state;
  if (samples.fill <= 0) {
    MPEGEncReportError(FormatMessage("MPEGEnc: Could not get audio data at sample %lld",
                                     static_cast<long long>(s.pairsTaken)));
    Layer2Finish();
    return false;
  }
  FetchFrame(samples, s);
  if (audioWriter.failed) {
    MPEGEncReportError("MPEGEnc: Could not bufferize audio data");
    Layer2Finish();
    return false;
  }

  // A decoder's sound comes out kCodingDelayPairs late (analysis plus synthesis
  // filter bank): stamping that much earlier puts input sample 0 at the first
  // picture. One video frame is longer than the delay at every frame rate, so
  // the stamp never goes below zero.
  const double pts = std::max(0.0, (s.frameCounter * kSamplesPerFrame - kCodingDelayPairs) * 27000000.0 /
                                           s.settings.samplingRateHz +
                                       27000000.0 / s.settings.videoFrameRate);
  ++s.frameCounter;

  s.header.padding = NextPadding(s);
  const int frameBits = (s.wholeSlots + s.header.padding) * 8;

  AnalyseOrRepeatSilence(s, frameBits);

  const double before = audioWriter.bitCount();
  WriteLayer2Frame(audioWriter, s.header, s.content, frameBits);
  audioWriter.flush();
  const double bits = audioWriter.bitCount() - before;
  if (!queueAudioUnit(static_cast<uint32_t>((static_cast<int64_t>(bits) + 7) / 8), ClockValue::fromTicks(pts))) {
    Layer2Finish();
    return false;
  }
  return true;
}

bool Layer2EncodeWaitingFrames(AudioSampleBuffer& samples, bool endOfStream) {
  while (samples.fill >= kLayer2FrameValues)
    if (!Layer2EncodeFrame(samples)) return false;
  if (endOfStream && samples.fill > 0) return Layer2EncodeFrame(samples);
  return true;
}

void Layer2Finish() {
  if (!state) return;
  state.reset();
  MPEGEncReportInfo("Audio encoding done.");
}

int Layer2FramesCoded() { return state ? state->frameCounter : 0; }

}  // namespace tovik
