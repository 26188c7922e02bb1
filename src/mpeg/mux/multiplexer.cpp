#include "mpeg/mux/multiplexer.h"

#include <algorithm>
#include <cmath>

#include "base/output_type_codes.h"
#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/program_file.h"
#include "mpeg/mux/program_stream.h"
#include "mpeg/mux/std_buffer_model.h"
#include "mpeg/mux/svcd_scan_offsets.h"
#include "mpeg/mux/unit_queue.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/messages.h"

namespace tovik::mux {

namespace {

constexpr int kDvdSectorBytes = 2048;
constexpr uint32_t kDvdMaxMuxRate = 25200;  // 10.08 Mbit/s, the most a DVD player reads
constexpr int kVcdAudioTrailingZeros = 20;
constexpr int kAudioBufferUnits = 32;  // of 128 bytes
// A stream waiting for buffer room gets it once the SCR passes the removal
// times; this many empty steps in a row can only mean a fault.
constexpr int kMaxIdleSteps = 200000;
// Video the writer may hold after a run: room left for three detailed
// pictures coded in a row before the next run.
constexpr int32_t kVideoBacklogLimit = BitWriter::kQueueBytes / 4;

struct StreamState {
  bool active = false;  // a current unit exists
  uint32_t bytesLeft = 0;
  int pictureType = 0;
  double dts = 0;  // ticks, start-up delay included
  double pts = 0;
  bool startsNext = false;
  bool bufferField = true;
  int unitsTaken = 0;
  StdBufferModel model;
  BitWriter* writer = nullptr;
};

struct Stamps {
  bool present = false;
  int pictureType = 0;
  double dts = 0;
  double pts = 0;
};

enum class Step { Written, Idle, Failed };

struct State {
  MuxConfig config;
  bool mpeg2 = false;
  bool vcd = false;
  bool svcd = false;
  bool dvd = false;
  bool initialised = false;
  bool closed = false;
  bool finishing = false;
  bool failed = false;

  double scr = 0;
  double extraTime = 0;
  double ticksPerSector = 0;
  uint32_t muxRate = 0;
  int videoPayload = 0;
  int audioPayload = 0;
  double videoDelay = 0;
  double audioDelay = 0;

  StreamState video;
  StreamState audio;
  bool systemHeaderPending = true;
  int vcdHeaderCount = 0;
  bool navPending = false;
  bool vcdHold = false;

  MuxStatistics stats;
  ProgramFile file;
  IPictureIndexFile iPictures;
  SectorBuffer sector;
};

State state;

bool takeVideoUnit() {
  StreamState& s = state.video;
  VideoUnit unit;
  if (takeQueuedVideoUnit(unit)) {
    s.bytesLeft = unit.bytes;
    s.pictureType = unit.pictureType;
    s.dts = unit.dts.ticks() + state.videoDelay;
    s.pts = unit.pts.ticks() + state.videoDelay;
    s.startsNext = true;
    s.active = true;
    ++s.unitsTaken;
    return true;
  }
  MPEGEncReportInfo("No more video units");
  return false;
}

bool takeAudioUnit() {
  StreamState& s = state.audio;
  AudioUnit unit;
  if (takeQueuedAudioUnit(unit)) {
    s.bytesLeft = unit.bytes;
    s.pts = unit.pts.ticks() + state.audioDelay;
    s.dts = s.pts;
    s.startsNext = true;
    s.active = true;
    ++s.unitsTaken;
    return true;
  }
  MPEGEncReportInfo("No more audio units");
  return false;
}

// Bytes a stream's writer still holds beyond every announced unit (the
// sequence end code, the tail of a flushed word) travel as a last unit
// without time stamps.
bool adoptTrailingBytes(StreamState& s) {
  if (!state.finishing || s.writer == nullptr || s.writer->fill <= 0) return false;
  s.bytesLeft = static_cast<uint32_t>(s.writer->fill);
  s.startsNext = false;
  s.active = true;
  return true;
}

bool takeNext(StreamState& s) {
  s.active = false;
  s.bytesLeft = 0;
  if (&s == &state.video ? takeVideoUnit() : takeAudioUnit()) return true;
  return adoptTrailingBytes(s);
}

void abandonStream(StreamState& s, bool video) {
  s.active = false;
  s.bytesLeft = 0;
  VideoUnit videoUnit;
  AudioUnit audioUnit;
  while (video ? takeQueuedVideoUnit(videoUnit) : takeQueuedAudioUnit(audioUnit)) {
  }
}

// Puts n bytes taken into a packet against the units they belong to.
void account(StreamState& s, uint32_t n) {
  while (n > 0 && s.active) {
    if (n >= s.bytesLeft) {
      s.model.put(s.bytesLeft, s.dts);
      n -= s.bytesLeft;
      if (!takeNext(s)) return;
    } else {
      s.model.put(n, s.dts);
      s.bytesLeft -= n;
      s.startsNext = false;
      n = 0;
    }
  }
}

// How many announced bytes, from the current unit on, the next packet may
// carry: at most `room`, and never into an I picture when those start packets.
uint32_t plannedBytes(const StreamState& s, uint32_t room, bool video) {
  uint64_t bytes = s.bytesLeft;
  const int queued = video ? queuedVideoUnits() : queuedAudioUnits();
  for (int i = 0; i < queued && bytes < room; ++i) {
    if (video) {
      const VideoUnit& unit = queuedVideoUnit(i);
      if (state.config.iPictureStartsPacket && unit.pictureType == kIPicture) break;
      bytes += unit.bytes;
    } else {
      bytes += queuedAudioUnit(i).bytes;
    }
  }
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, room));
}

// The unit whose first byte goes into the next packet of the stream, if any.
Stamps stampsForPacket(const StreamState& s, uint32_t planned, bool video) {
  Stamps stamps;
  if (s.startsNext) {
    stamps = Stamps{true, s.pictureType, s.dts, s.pts};
  } else if (s.bytesLeft < planned) {
    if (video && queuedVideoUnits() > 0) {
      const VideoUnit& unit = queuedVideoUnit(0);
      stamps = Stamps{true, unit.pictureType, unit.dts.ticks() + state.videoDelay,
                      unit.pts.ticks() + state.videoDelay};
    } else if (!video && queuedAudioUnits() > 0) {
      const double pts = queuedAudioUnit(0).pts.ticks() + state.audioDelay;
      stamps = Stamps{true, 0, pts, pts};
    }
  }
  return stamps;
}

ClockValue clockAt(double ticks) { return ClockValue::fromTicks(ticks, state.mpeg2); }

// A failure text followed by the system's reason, "(No space left on device)".
std::string withReason(const std::string& text) {
  const std::string reason = state.file.lastFailure();
  return reason.empty() ? text : text + " (" + reason + ")";
}

bool writeSector(const uint8_t* bytes, int length, const char* failureText) {
  if (state.file.append(bytes, length)) {
    ++state.stats.packs;
    return true;
  }
  MPEGEncReportError(withReason(failureText));
  return false;
}

bool writeNavigationPack() {
  uint8_t pack[kNavigationPackBytes];
  const int length = buildNavigationPack(pack, clockAt(state.scr), state.muxRate);
  ++state.stats.paddingSectors;
  return writeSector(pack, length, "MPEGEnc: Unable to write to output file.");
}

bool writePaddingPack(int size, int systemHeaderKind, int trailingZeros) {
  uint8_t packHeader[kPackHeaderBytesMpeg2];
  const int packHeaderLength = buildPackHeader(packHeader, clockAt(state.scr), state.muxRate, state.mpeg2);
  uint8_t systemHeader[18];
  int systemHeaderLength = 0;
  if (systemHeaderKind != 0) {
    SystemHeaderFields fields;
    fields.mpeg2System = state.mpeg2;
    fields.constrained = !state.mpeg2;
    fields.audioLock = !state.mpeg2 || state.svcd;
    fields.videoLock = fields.audioLock;
    fields.kind = systemHeaderKind;
    fields.videoBufferKiB = state.config.videoBufferKiB;
    fields.audioBufferUnits = kAudioBufferUnits;
    systemHeaderLength = buildSystemHeader(systemHeader, state.muxRate, fields);
  }
  PacketRequest request;
  request.mpeg2System = state.mpeg2;
  request.streamId = kPaddingStreamId;
  request.size = size;
  request.systemHeaderKind = systemHeaderKind;
  request.trailingZeros = trailingZeros;
  buildPacket(state.sector, packHeader, packHeaderLength, systemHeaderKind ? systemHeader : nullptr,
              systemHeaderLength, request);
  ++state.stats.paddingSectors;
  return writeSector(state.sector.data, state.sector.length, "MPEGEnc: Unable to write to output file.");
}

bool writeSystemHeaderPack() {
  if (state.dvd) {
    state.systemHeaderPending = false;
    return writeNavigationPack();
  }
  if (state.vcd) {
    // VCD announces its streams in two packs, video first.
    if (state.vcdHeaderCount++ == 0) return writePaddingPack(state.videoPayload - 18 + 3, kSystemHeaderVideo, 0);
    state.systemHeaderPending = false;
    return writePaddingPack(state.audioPayload - 18 + 3, kSystemHeaderAudio, kVcdAudioTrailingZeros);
  }
  state.systemHeaderPending = false;
  return writePaddingPack(state.videoPayload - 18, kSystemHeaderBoth, 0);
}

int videoStampFlags(int pictureType) {
  const bool ptsOnly = pictureType == kBPicture;
  if (state.mpeg2) return ptsOnly ? 2 : 3;
  return ptsOnly ? 1 : 2;
}

// Checks the stamps of a picture that starts in this pack and records I pictures for SVCD.
bool startVideoUnit(const Stamps& stamps) {
  if (state.config.variableRateTiming) {
    state.extraTime = std::max(0.0, stamps.dts - state.videoDelay - state.scr);
  }
  const bool checkedByPts = stamps.pictureType == kBPicture;
  const double checked = checkedByPts ? stamps.pts : stamps.dts;
  if (checked < state.scr) {
    MPEGEncReportInfo(FormatMessage(checkedByPts ? "video PTS underflow at pack %u diff=%d fr=%d"
                                                 : "video DTS underflow at pack %u diff=%d fr=%d",
                                    static_cast<unsigned>(state.stats.packs),
                                    static_cast<int>(state.scr - checked), state.video.unitsTaken));
    ++state.stats.videoUnderflows;
  }
  if (state.svcd && stamps.pictureType == kIPicture) {
    if (!state.iPictures.append(static_cast<uint32_t>(state.stats.packs))) {
      MPEGEncReportError(FormatMessage("MPEGEnc: Unable to write to SVCD temporary file %s.",
                                       state.iPictures.path().c_str()));
      return false;
    }
    ++state.stats.iPictureRecords;
  }
  return true;
}

bool writeDataPack(StreamState& s, bool video) {
  const int room = video ? state.videoPayload : state.audioPayload;
  const uint32_t planned = plannedBytes(s, static_cast<uint32_t>(room), video);
  const Stamps stamps = stampsForPacket(s, planned, video);
  PacketRequest request;
  request.mpeg2System = state.mpeg2;
  request.originalOrCopy = state.svcd;
  request.streamId = video ? kVideoStreamId : kAudioStreamId;
  request.size = room;
  request.dataBytes = static_cast<int>(planned);
  request.source = s.writer;
  request.withBufferField = s.bufferField || state.vcd;
  request.bufferScale = video ? 1 : 0;
  request.bufferSize = video ? state.config.videoBufferKiB : kAudioBufferUnits;
  request.trailingZeros = !video && state.config.audioTrailingZeros ? kVcdAudioTrailingZeros : 0;
  if (stamps.present) {
    request.pts = clockAt(stamps.pts);
    request.dts = clockAt(stamps.dts);
    if (video) {
      if (!startVideoUnit(stamps)) return false;
      request.stampFlags = videoStampFlags(stamps.pictureType);
    } else {
      if (stamps.pts < state.scr) ++state.stats.audioUnderflows;
      request.stampFlags = state.mpeg2 ? 2 : 1;
    }
  }
  s.startsNext = false;

  uint8_t packHeader[kPackHeaderBytesMpeg2];
  const int packHeaderLength = buildPackHeader(packHeader, clockAt(state.scr), state.muxRate, state.mpeg2);
  buildPacket(state.sector, packHeader, packHeaderLength, nullptr, 0, request);
  const int taken = state.sector.payloadBytes;
  if (taken == 0 && planned > 0 && state.finishing) {
    // The writer holds none of the bytes announced: they will never come.
    abandonStream(s, video);
  }
  account(s, static_cast<uint32_t>(taken));
  s.bufferField = false;
  ++(video ? state.stats.videoSectors : state.stats.audioSectors);
  return writeSector(state.sector.data, state.sector.length,
                     video ? "MPEGEnc: Unable to write to output file." : "Unable to write to output file.");
}

bool hasBytes(const StreamState& s) { return s.active && s.bytesLeft > 0; }

// The clock may jump ahead to the next picture's time, but no further than
// the last pack that still brings the sound frame being sent in by its
// decoding time: the sound buffer holds less than the start-up delay, so a
// run of small pictures would otherwise let it run dry.
double capJumpForSound(double jump) {
  if (jump <= 0 || !hasBytes(state.audio)) return jump;
  const double latestPack = state.audio.pts - state.ticksPerSector;
  return std::clamp(latestPack - (state.scr + state.ticksPerSector), 0.0, jump);
}

// `videoFirst`: the video writer's backlog is too large to wait for the
// sound, so video goes out whenever its buffer model has room.
Step packStep(bool videoFirst = false) {
  if (state.vcd) state.vcdHold = state.stats.packs == 3;
  if (state.dvd && state.video.active && state.video.pictureType != kIPicture) state.navPending = true;

  const double scrBefore = state.scr;
  const double extraTimeBefore = state.extraTime;
  if (state.extraTime > 0) state.extraTime = std::max(0.0, state.extraTime - state.ticksPerSector);
  if (state.stats.packs > 0) state.scr += state.ticksPerSector + capJumpForSound(state.extraTime);
  state.extraTime = 0;

  const double deadline = state.config.variableRateTiming ? state.scr : state.scr + 2 * state.ticksPerSector;
  state.video.model.removeUntil(state.scr);
  state.audio.model.removeUntil(state.scr);

  bool audioAhead;
  bool videoAhead;
  if (state.config.variableRateTiming) {
    audioAhead = state.audio.pts - state.audioDelay > deadline;
    videoAhead = state.video.dts - state.videoDelay > deadline;
  } else {
    audioAhead = state.audio.pts >= deadline;
    videoAhead = state.video.dts >= deadline;
  }
  const bool videoReady = hasBytes(state.video) && state.video.model.freeSpace() >= state.videoPayload;
  const bool audioReady = hasBytes(state.audio) && state.audio.model.freeSpace() >= state.audioPayload;

  bool ok;
  bool sendVideo = false;
  bool sendAudio = false;
  if (state.systemHeaderPending) {
    ok = writeSystemHeaderPack();
  } else if (videoFirst) {
    if (!videoReady || state.vcdHold) {
      // Not a sector left empty: the clock waits for the next ordinary step.
      state.scr = scrBefore;
      state.extraTime = extraTimeBefore;
      return Step::Idle;
    }
    sendVideo = true;
  } else if (videoReady && (audioAhead || !hasBytes(state.audio)) && !state.vcdHold) {
    sendVideo = true;
  } else if (audioReady && (videoAhead || !hasBytes(state.video))) {
    sendAudio = true;
  } else if (audioReady && !audioAhead) {
    sendAudio = true;
  } else if (videoReady && !videoAhead) {
    sendVideo = true;
  } else if (state.vcd) {
    ok = writePaddingPack(state.videoPayload, 0, 0);
  } else {
    return Step::Idle;  // the SCR still moves on at the next step
  }

  if (sendVideo) {
    // DVD: every I picture after another picture opens a new unit with a navigation pack.
    if (state.navPending && state.video.startsNext && state.video.pictureType == kIPicture) {
      state.navPending = false;
      ok = writeNavigationPack();
    } else {
      ok = writeDataPack(state.video, true);
    }
  } else if (sendAudio) {
    ok = writeDataPack(state.audio, false);
  }
  return ok ? Step::Written : Step::Failed;
}

void closeVolume() {
  if (state.closed) return;
  state.closed = true;
  bool written = true;
  if (state.file.isOpen()) {
    uint8_t closing[kNavigationPackBytes + 2324];
    const bool fullSector = state.vcd || state.svcd || state.dvd;
    const int length = buildClosingSector(closing, fullSector, clockAt(state.scr + state.ticksPerSector + state.extraTime),
                                          state.muxRate, state.mpeg2, state.videoPayload);
    if (!state.file.append(closing, length) || !state.file.flush()) {
      // A volume that failed before has said so already.
      if (!state.failed)
        MPEGEncReportError(withReason(
            FormatMessage("MPEGEnc: Unable to write to program file %s.", state.config.programPath.c_str())));
      written = false;
      state.failed = true;
    }
    if (state.svcd && written) {
      const char* path = state.config.programPath.c_str();
      if (!state.file.flush()) {
        MPEGEncReportError(FormatMessage("Unable to flush the buffers of program file %s.", path));
      } else if (!state.file.setEnd()) {
        MPEGEncReportError(FormatMessage("Unable to set the end of file for program file %s.", path));
      } else {
        computeScanOffsets(state.config.programPath, state.file, state.iPictures,
                           scanDistance(state.config.frameRate, state.config.gopLength, state.config.pulldown));
      }
    }
    state.file.close();
  }
  if (state.stats.videoUnderflows > 0) {
    MPEGEncReportWarning(FormatMessage(" %u video underflows", static_cast<unsigned>(state.stats.videoUnderflows)));
    MPEGEncReportWarning("Try adjusting padding start or max to avoid");
    MPEGEncReportWarning("or you can also increase the mux rate or video_bitrate.");
  }
  if (state.stats.audioUnderflows > 0) {
    MPEGEncReportWarning(FormatMessage(" %u audio underflows", static_cast<unsigned>(state.stats.audioUnderflows)));
  }
  if (state.stats.videoUnderflows > 0 || state.stats.audioUnderflows > 0) {
    MPEGEncReportInfo(" ");
    MPEGEncReportWarning("The resulting file may not play back correctly.");
    if (state.vcd || state.svcd) {
      MPEGEncReportInfo("    Try reducing the video bitrate or increasing the video and");
      MPEGEncReportInfo("    audio startup delays.");
    } else {
      MPEGEncReportInfo("    Try increasing the mux rate.");
    }
  }
  MPEGEncReportInfo(FormatMessage("  %d packets written.", state.stats.packs));
  MPEGEncReportInfo(" ");
  MPEGEncReportInfo("Finished multiplexing");
  state.video.model.reset(0);
  state.audio.model.reset(0);
  state.iPictures.remove();
}

void computeRates() {
  const MuxConfig& c = state.config;
  // One packet per pack: the sector less the pack header and the packet's own header.
  const int payloadPerPack = state.mpeg2 ? c.sectorSize - kPackHeaderBytesMpeg2 - 22
                                         : c.sectorSize - kPackHeaderBytesMpeg1 - 18;
  state.videoPayload = payloadPerPack;
  state.audioPayload = state.vcd ? state.videoPayload - 15 : state.videoPayload + 5;

  const auto videoRate = static_cast<int64_t>(c.videoBitRate * 0.125);
  const int64_t audioRate = static_cast<int64_t>(c.audioBitRateKbps) * 125;
  const int64_t totalRate = videoRate + audioRate;
  const double needed = std::ceil(static_cast<double>(c.sectorSize) / payloadPerPack * static_cast<double>(totalRate));
  state.muxRate = static_cast<uint32_t>(std::ceil(needed * (1.0 + c.muxMarginPercent / 100.0) * 0.02));
  // Nothing takes a DVD past what players read, not even the preset's 9,800
  // kbit/s video with its sound: video beyond it arrives late and is reported.
  if (state.dvd) state.muxRate = std::min(state.muxRate, kDvdMaxMuxRate);
  const int64_t byteRate = static_cast<int64_t>(state.muxRate) * 50;
  const int64_t sectorsPerSecond = std::max<int64_t>(1, byteRate / c.sectorSize);
  state.ticksPerSector = kClockTicksPerSecond / static_cast<double>(sectorsPerSecond);

  const double start = c.sectorsBeforeFirstPack * state.ticksPerSector;
  state.scr = start;
  state.videoDelay = c.videoStartupDelayMs * 27000.0 + start;
  state.audioDelay = c.audioStartupDelayMs * 27000.0 + start;

  MPEGEncReportInfo(" ");
  MPEGEncReportInfo("  Multiplexing information");
  MPEGEncReportInfo(FormatMessage("    Video data rate : %d bytes/sec", static_cast<int>(videoRate)));
  MPEGEncReportInfo(FormatMessage("    Audio data rate : %d bytes/sec", static_cast<int>(audioRate)));
  MPEGEncReportInfo(FormatMessage("    Total data rate : %d bytes/sec", static_cast<int>(byteRate)));
  MPEGEncReportInfo(" ");
}

bool failVolume() {
  state.failed = true;
  closeVolume();
  return false;
}

bool initialise() {
  state.initialised = true;
  state.systemHeaderPending = true;
  state.video.bufferField = true;
  state.audio.bufferField = true;
  state.extraTime = 0;
  state.stats = MuxStatistics{};
  const char* path = state.config.programPath.c_str();
  if (state.svcd && !state.iPictures.create(state.config.programPath)) {
    MPEGEncReportError(FormatMessage("MPEGEnc: Unable to open SVCD temporary file %s.",
                                     IPictureIndexFile::pathFor(state.config.programPath).c_str()));
    return failVolume();
  }
  if (!state.file.create(state.config.programPath, state.config.sectorSize)) {
    MPEGEncReportError(withReason(FormatMessage("MPEGEnc: Unable to open program file %s.", path)));
    return failVolume();
  }
  computeRates();
  state.stats.muxRate = state.muxRate;
  state.stats.videoPayload = state.videoPayload;
  state.stats.audioPayload = state.audioPayload;
  state.video.model.reset(state.config.videoBufferKiB * 1024);
  state.audio.model.reset(state.config.audioBufferKiB * 1024);
  if (!takeAudioUnit()) {
    MPEGEncReportError("MPEGEnc: Unable to get first audio info.");
    return failVolume();
  }
  if (!takeVideoUnit()) {
    MPEGEncReportError("MPEGEnc: Unable to get first video units.");
    return failVolume();
  }
  return true;
}

// Pack steps while `keepGoing` holds; false (the volume closed) when a step fails.
template <typename Condition>
bool stepWhile(Condition keepGoing) {
  int idleSteps = 0;
  while (keepGoing()) {
    const Step step = packStep();
    if (step == Step::Failed) return failVolume();
    idleSteps = step == Step::Idle ? idleSteps + 1 : 0;
    if (idleSteps > kMaxIdleSteps) {
      MPEGEncReportInfo(FormatMessage("Reached end of data at sector %d", state.stats.packs));
      return failVolume();
    }
  }
  return true;
}

}  // namespace

MuxConfig defaultMuxConfig(int outputType) {
  MuxConfig c;
  c.outputType = outputType;
  switch (outputType) {
    case kOutputTypeVCD:
      c.sectorsBeforeFirstPack = 30;
      c.videoStartupDelayMs = 364;
      c.audioStartupDelayMs = 364;
      c.variableRateTiming = false;
      c.audioTrailingZeros = true;
      c.muxMarginPercent = 1.4;
      break;
    case kOutputTypeMPEG2:
      c.videoBufferKiB = 224;
      break;
    case kOutputTypeSVCD:
      c.videoBufferKiB = 230;
      c.iPictureStartsPacket = true;
      c.muxMarginPercent = 5.6;
      break;
    case kOutputTypeDVD:
      // DVD-Video reads nothing but 2,048-byte packs.
      c.sectorSize = kDvdSectorBytes;
      c.videoBufferKiB = 232;
      c.iPictureStartsPacket = true;
      c.muxMarginPercent = 114.15;
      break;
    default:
      break;
  }
  return c;
}

void startVolume(const MuxConfig& config) {
  clearUnitQueues();
  state.file.close();
  state.iPictures.remove();
  state.config = config;
  const int type = config.outputType;
  state.mpeg2 = IsMPEG2OutputType(type);
  state.vcd = type == kOutputTypeVCD;
  state.svcd = type == kOutputTypeSVCD;
  state.dvd = type == kOutputTypeDVD;
  state.initialised = false;
  state.closed = false;
  state.finishing = false;
  state.failed = false;
  state.video = StreamState{};
  state.audio = StreamState{};
  state.video.writer = config.videoWriter;
  state.audio.writer = config.audioWriter;
  state.vcdHeaderCount = 0;
  state.navPending = false;
  state.vcdHold = false;
  state.stats = MuxStatistics{};
}

bool run() {
  if (state.closed) return false;
  if (!state.initialised) {
    // The file opens once both streams have their first unit.
    if (queuedVideoUnits() == 0 || queuedAudioUnits() == 0) return true;
    if (!initialise()) return false;
  }
  if (!stepWhile([] {
        return queuedVideoBytes() > static_cast<uint64_t>(state.videoPayload) &&
               queuedAudioBytes() > static_cast<uint64_t>(state.audioPayload);
      }))
    return false;
  // Large pictures coded in a row can leave more video in the writer than
  // the buffer models let out beside the sound. Rather than let the writer
  // overflow, the video goes out first while its buffer has room; rate
  // control keeps it within what the mux rate carries, so its stamps stay in
  // time. The next unit must be queued, as above.
  while (state.video.writer != nullptr && state.video.writer->fill > kVideoBacklogLimit &&
         queuedVideoBytes() > static_cast<uint64_t>(state.videoPayload)) {
    const Step step = packStep(true);
    if (step == Step::Failed) return failVolume();
    if (step == Step::Idle) break;
  }
  return true;
}

bool finish() {
  if (state.closed) return !state.failed;
  if (state.video.writer != nullptr) state.video.writer->flush();
  if (state.audio.writer != nullptr) state.audio.writer->flush();
  if (!state.initialised && !initialise()) return false;
  state.finishing = true;
  if (!state.video.active) adoptTrailingBytes(state.video);
  if (!state.audio.active) adoptTrailingBytes(state.audio);
  // Both current units go out completely, and whatever the writers still hold.
  if (!stepWhile([] {
        return state.video.active || state.audio.active || queuedVideoUnits() > 0 || queuedAudioUnits() > 0;
      })) {
    return false;
  }
  closeVolume();
  return !state.failed;  // a failed last write leaves a partial file
}

uint64_t programFileBytes() { return state.file.bytesAppended(); }

MuxStatistics muxStatistics() { return state.stats; }

}  // namespace tovik::mux
