#include "mpeg/front/mpeg_entry.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/field_order.h"
#include "core/output_files.h"
#include "core/output_types.h"
#include "mpeg/audio/layer2_encoder.h"
#include "mpeg/audio/layer2_tables.h"
#include "mpeg/front/background_job.h"
#include "mpeg/front/chroma_filter.h"
#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/multiplexer.h"
#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/two_pass_plan.h"
#include "mpeg/video/video_encoder.h"
#include "mpeg/video/video_state.h"
#include "platform/cpu/processor_features.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

constexpr int kAudioBufferValues = 100000;
constexpr int kVcdRecommendedVbv = 20;
constexpr int kSvcdRecommendedVbv = 112;

struct EntryState {
  std::string currentName;
  std::string baseName;
  bool noOverwritePrompt = false;
  int volume = 1;
  bool videoReady = false;
  bool audioReady = false;
  bool muxReady = false;
  int frameLimit = 0;
  int framesInVolume = 0;
  int framesTotal = 0;
  // The most video one frame put has coded in this volume (up to three
  // pictures, an I picture among them).
  uint64_t largestCodingRound = 0;
  std::vector<int16_t> audioStorage;
  AudioSampleBuffer audio;
  Layer2Settings audioSettings;
  mux::MuxConfig muxConfig;
  // Chroma format 3: the 4:2:0 chroma made from the full-size planes.
  int chromaFormat = kChroma420;
  std::vector<uint8_t> chromaScratch, u420, v420;
};

EntryState entry;
BackgroundJob soundCoding;

bool Error(const char* text) {
  MPEGEncReportError(text);
  return false;
}

// Nothing but Yes keeps the existing file.
bool MayWrite(const std::string& path) {
  std::error_code error;
  if (entry.noOverwritePrompt || !std::filesystem::exists(path, error)) return true;
  return AskYesNo(FormatMessage("%s already exists\nOverwrite ?", path.c_str()), "Select Output");
}

// Starts all three engines (each is tried even when an earlier one failed).
bool StartEngines() {
  entry.videoReady = VideoStart() == 1;
  entry.audioReady = Layer2Start(entry.audioSettings);
  entry.muxConfig.programPath = entry.currentName;
  mux::startVolume(entry.muxConfig);
  entry.muxReady = true;
  entry.audio.fill = 0;
  entry.framesInVolume = 0;
  entry.largestCodingRound = 0;
  return entry.videoReady && entry.audioReady && entry.muxReady;
}

// Ends the volume: the sound still waiting and the pictures still in the
// input ring are coded when asked, the streams are ended before the
// multiplexer drains them, and everything that is ready is closed. False
// when the volume's file did not get everything (a failed write: the file is
// closed but partial).
bool EndVolume(bool codeWaiting) {
  if (codeWaiting && entry.audioReady && entry.audio.fill > 0 &&
      !Layer2EncodeWaitingFrames(entry.audio, true))
    entry.audioReady = false;
  if (entry.videoReady && !VideoEndSequence()) entry.videoReady = false;
  const bool streamsEnded = entry.audioReady && entry.videoReady;
  // Without a frame nothing has been multiplexed: no file is made.
  const bool written = entry.muxReady && entry.framesInVolume > 0 ? mux::finish() : true;
  if (entry.audioReady) Layer2Finish();
  if (entry.videoReady) VideoClose();
  entry.muxReady = entry.audioReady = entry.videoReady = false;
  entry.audio.fill = 0;
  return streamsEnded && written;
}

// After a failure of one engine: close the others without coding more.
int FailVolume() {
  EndVolume(false);
  return 0;
}

// A volume whose engines did not all start: nothing has reached the file yet,
// and none is created.
int FailStart() {
  if (entry.audioReady) Layer2Finish();
  if (entry.videoReady) VideoClose();
  entry.muxReady = entry.audioReady = entry.videoReady = false;
  return 0;
}

// Chroma of a 4:4:4 frame filtered to 4:2:0 the way the driver does it.
void Downsample444(const uint8_t*& u, const uint8_t*& v) {
  const VideoStreamParameters& p = gVideo.params;
  const ChromaSiting siting = p.mpeg2 ? ChromaSiting::Mpeg2 : ChromaSiting::Mpeg1;
  const ChromaFieldMode mode = EngineProgressiveFrame() ? ChromaFieldMode::Progressive : ChromaFieldMode::Interlaced;
  FilterChromaTo420(u, p.width, p.height, siting, mode, entry.chromaScratch.data(), entry.u420.data());
  FilterChromaTo420(v, p.width, p.height, siting, mode, entry.chromaScratch.data(), entry.v420.data());
  u = entry.u420.data();
  v = entry.v420.data();
}

// The frame into the video engine, and the pictures it completes coded. False
// when the video failed.
bool PutPictures(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
  if (entry.chromaFormat == kChroma444) Downsample444(u, v);
  if (!VideoPutFrame(y, u, v)) return false;
  // I0 at once, then every M frames P and its B pictures: I0 P3 B1 B2 P6 ...
  if (entry.framesInVolume == 0) {
    VideoEncodePicture();
  } else if (entry.framesInVolume % kAnchorDistance == 0) {
    for (int i = 0; i < kAnchorDistance; ++i)
      if (!VideoEncodePicture()) break;
  }
  entry.videoReady = VideoStarted();
  return entry.videoReady;
}

}  // namespace

int EngineSampleRate(int outputType) { return outputType == kOutputTypeDVD ? 48000 : 44100; }

int EngineProgressiveFrame() {
  return gVideo.params.pulldown && VideoCodedPictures() > 0 ? gVideo.progressiveFrame : gVideo.params.progressiveFrame;
}

}  // namespace tovik

using namespace tovik;

namespace {

constexpr int kAspect4x3 = 2;
constexpr int kAspect16x9 = 3;
int gAspectCode = kAspect4x3;
int gFieldOrder = kFieldOrderProgressive;
// Pack and packet headers of a sector, at most, and the sectors that close a
// volume (padding and end code).
constexpr double kPackOverheadBytes = 64;
constexpr double kClosingSectors = 2;

}  // namespace

void MPEGEncSetAspectCode(int aspectCode) { gAspectCode = aspectCode == kAspect16x9 ? kAspect16x9 : kAspect4x3; }

void MPEGEncSetFieldOrder(int fieldOrder) {
  gFieldOrder = IsInterlacedFieldOrder(fieldOrder) ? fieldOrder : kFieldOrderProgressive;
}

int MPEGEncInit(const char* outputPath, int outputType, int frameLimit, int width, int height,
                int searchRangeStep, int cpuVariant, int dctMethod, int vbvBufferSize, int chromaFormat,
                int videoBitrateKbps, int maxVideoBitrateKbps, int audioBitrateIndex, double frameRate,
                double muxRateFactor, int noOverwritePrompt, int pulldown, int nonIntraMatrixSet) {
  EndVolume(false);  // a conversion left open before is closed, not continued
  entry.noOverwritePrompt = noOverwritePrompt != 0;
  const std::string path = outputPath ? outputPath : "";
  if (!MayWrite(path)) return 0;
  entry.currentName = entry.baseName = path;

  if (chromaFormat != kChroma444 && chromaFormat != kChroma420)
    return Error("MPEGEnc: Invalid chroma format (Only 444 or 420 allowed)");
  if (width <= 0 || height <= 0 || width % 16 != 0 || height % 16 != 0)
    return Error("MPEGEnc: Invalid dimension (must be multiple of 16)");
  if (outputType < kOutputTypeMPEG1 || outputType > kOutputTypeDVD) return Error("MPEGEnc: Invalid output type.");

  VideoStreamParameters& p = gVideo.params;
  p = VideoStreamParameters{};
  entry.frameLimit = frameLimit;
  p.frameLimit = frameLimit;
  p.width = width;
  p.height = height;
  p.searchRangeStep = searchRangeStep;

  const ProcessorVariantChoice variant = SelectProcessorVariant(cpuVariant, DetectProcessorFeatures());
  if (!variant.bAccepted) return Error(variant.szRefusal.c_str());
  p.cpuVariant = cpuVariant;  // video start takes its kernels

  p.dctMethod = dctMethod;
  p.nonIntraMatrixSet = nonIntraMatrixSet;
  p.bitRate = videoBitrateKbps * 1000.0;
  p.maxBitRate = maxVideoBitrateKbps * 1000.0;

  p.frameRateCode = FrameRateCode(frameRate);
  if (p.frameRateCode == 0) return Error("MPEGEnc: Invalid frame rate.");
  p.frameRate = frameRate;
  entry.volume = 1;
  entry.framesInVolume = entry.framesTotal = 0;
  entry.audio.fill = 0;

  if (pulldown && p.frameRateCode != 1) {
    MPEGEncReportWarning("MPEGEnc: Pulldown 3:2 cannot be performed, check frame rate.");
    pulldown = 0;
  }
  p.pulldown = pulldown ? 1 : 0;

  p.outputType = outputType;
  p.vbvBufferSize = vbvBufferSize;
  FillFixedStreamParameters(p);
  if (p.mpeg2) p.aspectRatio = gAspectCode;
  if (p.mpeg2 && !p.pulldown && IsInterlacedFieldOrder(gFieldOrder)) {
    p.interlaced = 1;
    p.topFieldFirst = gFieldOrder == kFieldOrderTopFirst ? 1 : 0;
  }
  if (outputType == kOutputTypeVCD && vbvBufferSize != kVcdRecommendedVbv &&
      !AskYesNo("20 is recommended for vbv buffer size when encoding MPEG1 VCD.\nWatch out for vbv underflow ! Continue ?",
                "Select Output"))
    return 0;
  if (outputType == kOutputTypeSVCD && vbvBufferSize != kSvcdRecommendedVbv &&
      !AskYesNo("112 is recommended for vbv buffer size when encoding MPEG2 SVCD.\nWatch out for vbv underflow ! Continue ?",
                "Select Output"))
    return 0;

  entry.audioStorage.assign(kAudioBufferValues, 0);
  entry.audio = AudioSampleBuffer{entry.audioStorage.data(), kAudioBufferValues, 0};
  entry.audioSettings = Layer2Settings{audioBitrateIndex, EngineSampleRate(outputType), frameRate};

  entry.chromaFormat = chromaFormat;
  if (chromaFormat == kChroma444) {
    entry.chromaScratch.resize(size_t(width / 2) * height);
    entry.u420.resize(size_t(width / 2) * (height / 2));
    entry.v420.resize(entry.u420.size());
  }

  mux::MuxConfig& m = entry.muxConfig;
  m = mux::defaultMuxConfig(outputType);
  m.videoWriter = &videoWriter;
  m.audioWriter = &audioWriter;
  // A second pass's pictures follow its plan up to the peak rate (VCD's
  // rate is constant): the multiplex is sized to carry the peak, and sends
  // both streams further ahead, so that large pictures have time to arrive.
  const bool peakMultiplex = CurrentPassRole() == PassRole::Second && outputType != kOutputTypeVCD;
  m.videoBitRate = peakMultiplex ? std::max(p.bitRate, p.maxBitRate) : p.bitRate;
  if (peakMultiplex) m.videoStartupDelayMs = m.audioStartupDelayMs = kSecondPassStartupDelayMs;
  m.audioBitRateKbps = audioBitrateIndex >= 1 && audioBitrateIndex <= 14 ? kLayer2Bitrates[audioBitrateIndex] : 0;
  m.muxMarginPercent = (muxRateFactor - 1.0) * 100.0;
  m.frameRate = frameRate;
  m.gopLength = kGopLength;
  m.pulldown = p.pulldown != 0;

  return StartEngines() ? 1 : FailStart();
}

int MPEGEncPutFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v, const int16_t* samples, int count) {
  if (entry.framesTotal >= entry.frameLimit) {
    EndVolume(true);
    return 0;
  }
  if (!entry.videoReady || !entry.audioReady || !entry.muxReady) return FailVolume();
  if (count < 0 || entry.audio.fill + count > kAudioBufferValues) {
    FailVolume();
    MPEGEncReportError("MPEGEnc: Too much audio samples.");
    return 0;
  }
  std::copy(samples, samples + count, entry.audio.values + entry.audio.fill);
  entry.audio.fill += count;

  // The sound is coded beside the pictures; the two meet in the multiplexer.
  soundCoding.Start([] { return Layer2EncodeWaitingFrames(entry.audio, false); });
  const uint64_t queuedBefore = queuedVideoBytes();
  const bool framePut = PutPictures(y, u, v);
  const uint64_t queuedAfter = queuedVideoBytes();
  if (queuedAfter > queuedBefore)
    entry.largestCodingRound = std::max(entry.largestCodingRound, queuedAfter - queuedBefore);
  if (!soundCoding.Wait()) entry.audioReady = false;
  if (!framePut || !entry.audioReady) return FailVolume();

  entry.muxReady = mux::run();
  if (!entry.muxReady) return FailVolume();
  ++entry.framesInVolume;
  ++entry.framesTotal;
  return 1;
}

int MPEGEncFinish() {
  const bool ready = entry.videoReady && entry.audioReady && entry.muxReady;
  const bool ended = EndVolume(true);
  videoWriter.close();
  audioWriter.close();
  return ready && ended ? 1 : 0;
}

double MPEGEncOutputMB() {
  // What the file will hold once closed now: what is written, what waits in
  // the queues, the pictures still in the input ring, the pack headers all
  // that needs and the closing sectors. The ring's pictures are counted at
  // the average size so far, but never below the largest round of coding:
  // closing codes them, and one of them may be an I picture many times the
  // average, which on detailed pictures took a volume past its limit.
  const double written = static_cast<double>(mux::programFileBytes());
  const double queued = static_cast<double>(queuedVideoBytes() + queuedAudioBytes());
  const int coded = VideoCodedPictures();
  const int inRing = std::max(0, entry.framesInVolume - coded);
  const double perPicture = coded > 0 ? (written + queued) / coded : 0.0;
  const double sector = entry.muxConfig.sectorSize;
  const double ring =
      inRing > 0 ? std::max(inRing * perPicture, static_cast<double>(entry.largestCodingRound)) : 0.0;
  const double pending = (queued + ring) * sector / (sector - kPackOverheadBytes);
  return (written + pending + kClosingSectors * sector) / (1 << 20);
}

int MPEGEncNextVolume() {
  if (!EndVolume(true)) return 0;
  ++entry.volume;
  entry.currentName = OutputVolumeName(entry.baseName, entry.volume, kOutputTypeMPEG1);
  if (!MayWrite(entry.currentName)) return 0;
  return StartEngines() ? 1 : FailStart();
}
