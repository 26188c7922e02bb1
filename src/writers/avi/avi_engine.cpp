/*
 * Writes AVI files over one module-level Engine. AVIInitEnc resets the job, opens the video
 * compressor and then the first volume. Each frame goes through EncodeFrame, which compresses the
 * picture, routes the sound by audio mode and records how far one frame grew the files.
 * AVINextVolume closes the volume and opens the next numbered one, and AVIEndEnc closes the volume
 * and then the compressor. A failed frame closes the volume before false comes back. The chosen
 * audio format and the dialog callbacks are separate globals that outlast a job.
 */
#include "writers/avi/avi_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "base/aligned_alloc.h"
#include "media/frame_rate.h"
#include "platform/avifile/avi_writer.h"
#include "platform/messages/messages.h"
#include "writers/avi/lame_settings.h"
#include "writers/avi/wav_file.h"

using namespace tovik;

namespace {

constexpr double kBytesPerMB = 1048576.0;
// What closing a volume may still add: the sound the coders hold back.
constexpr uint64_t kCloseReserveBytes = 64 * 1024;

// AVIInitEnc sets the job fields, OpenVolume and OpenCompressor set the open objects, and
// OpenVolume resets the per-volume counters.
struct Engine {
  // The job.
  std::string baseName;
  // 1 gives the bare base name; higher numbers add a two-digit suffix in VolumeName.
  int32_t volume = 1;
  bool ask = false;
  int32_t audioMode = kAviAudioNone;
  bool videoEnabled = true;
  int32_t width = 0, height = 0;
  double frameRate = 25;
  std::string statsPath;
  // Open things.
  AviWriter writer;
  VideoCompressor compressor;
  bool compressorOpen = false;
  WavFile wav;
  Mp3Sound mp3;
  bool mp3Open = false;
  AudioEncoder codec;
  bool codecOpen = false;
  // Positions in the stream list that OpenVolume builds: with video disabled, the audio stream is
  // 0.
  size_t videoStream = 0, audioStream = 0;
  bool haveAudioStream = false;
  // This volume.
  int64_t frames = 0;
  uint64_t videoBytes = 0, audioBytes = 0;
  // Reset only in AVIInitEnc, so it carries the largest frame of every volume of the pass.
  uint64_t largestFrameCost = 0;
  std::vector<uint8_t> chunk, sound;
};

// This single instance is why only one conversion can run at a time.
Engine engine;
bool audioOptionChosen = false;
// chosenFormat means something only while haveChosenFormat is set; audioOptionChosen can be set
// without it.
bool haveChosenFormat = false;
AudioFormatInfo chosenFormat{};
CompressorDialog compressorDialog;
AudioFormatChooser audioFormatChooser;

// The output name up to its extension; a "." in a folder name is no extension.
std::string BaseNameOf(const std::string& output) {
  // Only '/' counts as a separator. "out/a.b/movie" stays whole because its dot comes before the
  // last slash, and "movie.avi" gives "movie".
  const size_t slash = output.find_last_of('/');
  const size_t dot = output.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return output;
  return output.substr(0, dot);
}

std::string VolumeName(const char* extension) {
  // With baseName "movie", volume 1 gives "movie.avi" and volume 3 gives "movie_03.avi".
  if (engine.volume == 1) return engine.baseName + extension;
  return FormatMessage("%s_%02d%s", engine.baseName.c_str(), engine.volume, extension);
}

// Asks before replacing a file (first pass only); true to go on.
bool MayReplace(const std::string& name) {
  // The error_code overloads never throw. A failed check reads as false, and a failed removal is
  // left for the file's creation to report.
  std::error_code error;
  // Only a file is replaced: a folder of that name is never removed.
  if (std::filesystem::is_directory(name, error)) {
    ShowError(FormatMessage("%s is a folder, not a file: choose another output name.", name.c_str()));
    return false;
  }
  // engine.ask is false after the first pass, so a second pass replaces the first pass's files
  // without asking.
  if (engine.ask && std::filesystem::exists(name, error) &&
      !AskYesNo(FormatMessage("%s %s", name.c_str(), "already exists Overwrite the file ?"), "Warning"))
    return false;
  std::filesystem::remove(name, error);
  return true;
}

AviStreamHeader VideoStreamHeader() {
  AviStreamHeader h;
  h.fccType = kStreamTypeVideo;
  h.fccHandler = engine.compressor.Handler();
  // The exact rate: 30000/1001, not 29970/1000, which drifts 3.6 s an hour.
  const tovik::Rational rate = tovik::RationalFrameRate(engine.frameRate);
  // The rate is dwRate / dwScale frames per second.
  h.dwScale = uint32_t(rate.nDenominator);
  h.dwRate = uint32_t(rate.nNumerator);
  h.dwQuality = 0xFFFFFFFFu;
  // Room for one uncompressed 32-bit frame: 720 x 576 gives 1,658,880 bytes.
  h.dwSuggestedBufferSize = uint32_t(engine.width) * engine.height * 4;
  h.rcRight = int16_t(engine.width);
  h.rcBottom = int16_t(engine.height);
  return h;
}

// dwRate / dwScale is blocks per second; MP3 passes a block of 1, so its rate is in bytes per
// second.
AviStreamHeader AudioStreamHeader(uint16_t blockAlign, uint32_t averageBytes) {
  AviStreamHeader h;
  h.fccType = kStreamTypeAudio;
  h.dwScale = blockAlign;
  h.dwRate = averageBytes;
  h.dwQuality = 0xFFFFFFFFu;
  h.dwSampleSize = blockAlign;
  return h;
}

// The chunks of sound that came out of the coder: written whole, so that no
// sample is lost; the volume's audio position is the bytes written.
bool WriteSound(const std::vector<uint8_t>& bytes) {
  // WAV mode and no-sound mode have no audio stream, so their sound is skipped here and counts as
  // success.
  if (bytes.empty() || !engine.haveAudioStream) return true;
  if (!engine.writer.WriteChunk(engine.audioStream, bytes.data(), uint32_t(bytes.size()), true)) return false;
  engine.audioBytes += bytes.size();
  return true;
}

// Steps 3 to 5 of a volume's start: the AVI file, its streams, the sound path.
bool OpenVolume(bool firstVolume) {
  // Names are cleared before anything is created. The audio coders open before writer.Create
  // because the stream list takes their formats.
  const std::string name = VolumeName(".avi");
  if (!MayReplace(name)) return false;

  std::vector<AviWriterStream> streams;
  if (engine.videoEnabled) {
    engine.videoStream = streams.size();
    streams.push_back({VideoStreamHeader(), engine.compressor.StreamFormat(), "Video Stream"});
  }
  engine.haveAudioStream = false;
  // The WAV file sits beside the AVI and is not one of its streams, so haveAudioStream stays
  // false.
  if (engine.audioMode == kAviAudioWav) {
    const std::string wavName = VolumeName(".wav");
    if (!MayReplace(wavName)) return false;
    if (!engine.wav.Create(wavName)) {
      ShowError(FormatMessage("Unable to create %s: %s.", wavName.c_str(), engine.wav.Error().c_str()));
      return false;
    }
  } else if (engine.audioMode == kAviAudioLame) {
    if (!engine.mp3.Open()) return false;
    engine.mp3Open = true;
    engine.audioStream = streams.size();
    engine.haveAudioStream = true;
    streams.push_back({AudioStreamHeader(1, engine.mp3.AverageBytesPerSecond()), engine.mp3.WaveFormat(),
                       "Audio Stream"});
  } else if (engine.audioMode == kAviAudioCodec) {
    if (!engine.codec.Open(chosenFormat)) {
      ShowError("Failed to open audio codec\n" + engine.codec.Error());
      return false;
    }
    engine.codecOpen = true;
    engine.audioStream = streams.size();
    engine.haveAudioStream = true;
    streams.push_back({AudioStreamHeader(engine.codec.BlockAlign(), engine.codec.AverageBytesPerSecond()),
                       engine.codec.StreamFormat(), "Audio Stream"});
  }
  if (streams.empty()) {
    ShowError("Nothing to write in the AVI file: its video is disabled and it has no sound.");
    return false;
  }
  // Microseconds per frame, rounded: 25 fps gives 40000 and 29.97 gives 33367.
  const uint32_t microSeconds = uint32_t(std::lround(1e6 / engine.frameRate));
  if (!engine.writer.Create(name, microSeconds, engine.width, engine.height, streams)) {
    ShowError("Cannot open AVI file. Check that the directory exists and that the file is not used by another "
              "program.\n" + engine.writer.Error(),
              firstVolume ? "error" : "ERROR");
    return false;
  }
  // With frames back at 0, EncodeFrame forces a key frame at the volume's first frame.
  engine.frames = 0;
  engine.videoBytes = engine.audioBytes = 0;
  return true;
}

// Ends the volume: the sound the coders hold goes in before the file closes.
bool CloseVolume() {
  // Sound is flushed only while the AVI file is open. A second call after a failure finds the
  // writer closed and the flags false, so nothing is flushed again.
  bool ok = true;
  engine.sound.clear();
  if (engine.mp3Open && engine.writer.IsOpen()) ok = engine.mp3.Flush(engine.sound) && WriteSound(engine.sound);
  engine.sound.clear();
  if (engine.codecOpen && engine.writer.IsOpen()) ok = engine.codec.Flush(engine.sound) && WriteSound(engine.sound) && ok;
  engine.mp3.Close();
  engine.mp3Open = false;
  engine.codec.Close();
  engine.codecOpen = false;
  if (engine.writer.IsOpen() && !engine.writer.Close()) {
    ShowError("The AVI file could not be completed.\n" + engine.writer.Error(), "Error");
    ok = false;
  }
  if (!engine.wav.Close()) {
    ShowError("The WAV file could not be completed.\n" + engine.wav.Error(), "Error");
    ok = false;
  }
  engine.haveAudioStream = false;
  return ok;
}

// A zero fccCodecType passes; any other value must be the video type.
bool OpenCompressor(uint32_t fccCodecType, uint32_t handler, void* state, int32_t pass, int32_t passes) {
  const VideoCompressorInfo* info = FindVideoCompressor(handler);
  if (!info || (fccCodecType != 0 && fccCodecType != kCompressorTypeVideo)) {
    ShowError("Video codec not selected");
    return false;
  }
  CompressorOptions options;
  // With no state block the defaults are used silently. A block of the wrong size, or one for
  // another handler, brings a question; Yes goes on with the defaults that AVIReadCompressorState
  // left in options.
  if (!AVIReadCompressorState(state, handler, options) && state &&
      !AskYesNo("Wrong settings block for AVI video codec. This happens when you don't configure the video codec. "
                "Continue ?",
                "Warning"))
    return false;
  // Of two passes, pass 0 gets the first-pass role and pass 1 the second; a one-pass job gets the
  // single role.
  options.nPassRole = passes == 2 ? (pass == 0 ? kFirstPass : kSecondPass) : kSinglePass;
  if (!engine.compressor.Open(*info, engine.width, engine.height, engine.frameRate, options, engine.statsPath)) {
    ShowError("Failed to initialise video codec. Check export format (YUY2,RGB).\n" + engine.compressor.Error());
    return false;
  }
  engine.compressorOpen = true;
  return true;
}

}  // namespace

bool AVIInitEnc(const char* szOutputFile, int32_t width, int32_t height, double frameRate, int32_t bNoOverwritePrompt,
                int32_t nAudioMode, int32_t bVideoEnabled, int32_t nCodecInputFormat, int32_t nPass, int32_t nPasses,
                uint32_t fccCodecType, uint32_t fccCodecHandler, void* hCodecState) {
  // Closes whatever a previous call left open before the fields are overwritten.
  AVIEndEnc();
  engine.baseName = BaseNameOf(szOutputFile ? szOutputFile : "");
  engine.statsPath = engine.baseName + "_pass.log";
  engine.volume = 1;
  engine.ask = bNoOverwritePrompt == 0 && nPass == 0;
  engine.audioMode = nAudioMode;
  engine.videoEnabled = bVideoEnabled != 0;
  engine.width = width;
  engine.height = height;
  engine.frameRate = frameRate > 0 ? frameRate : 25;
  engine.largestFrameCost = 0;
  (void)nCodecInputFormat;  // the compressors take 32-bit rows and convert them themselves

  if (nAudioMode == kAviAudioCodec && !haveChosenFormat) {
    ShowError("Audio codec not selected");
    return false;
  }
  if (nAudioMode < kAviAudioNone || nAudioMode > kAviAudioCodec) {
    ShowError(FormatMessage("Unknown AVI audio mode %d.", nAudioMode));
    return false;
  }
  // The compressor opens before the volume because the video stream header takes its handler and
  // format.
  if (engine.videoEnabled && !OpenCompressor(fccCodecType, fccCodecHandler, hCodecState, nPass, nPasses)) return false;
  if (!OpenVolume(true)) {
    AVIEndEnc();
    return false;
  }
  return true;
}

namespace {

// One frame, its picture as 32-bit pixels or (planes set) as 4:2:0 planes.
bool EncodeFrame(const uint8_t* pixels, int32_t stride, const tovik::PlanarPicture* planes, int32_t width,
                 int32_t height, const int16_t* samples, int32_t nValues) {
  // The AVI and WAV bytes before this frame; their growth by the end is the frame's cost, which
  // AVIVolumeSizeMB reserves once more.
  const uint64_t before = engine.writer.ProjectedBytes() + engine.wav.Bytes();
  if (engine.videoEnabled) {
    // A picture of another size is refused here and reported as a failed write.
    if (!engine.writer.IsOpen() || width != engine.width || height != engine.height) {
      ShowError("AVIStreamWrite failed.", "Error");
      CloseVolume();
      return false;
    }
    bool key = false;
    // A new volume starts with a key frame, so it plays on its own.
    if (engine.frames == 0) engine.compressor.ForceKeyFrame();
    const bool compressed = planes ? engine.compressor.CompressPlanes(*planes, engine.chunk, key)
                                   : engine.compressor.Compress(pixels, stride, engine.chunk, key);
    if (!compressed ||
        !engine.writer.WriteChunk(engine.videoStream, engine.chunk.data(), uint32_t(engine.chunk.size()), key)) {
      // The compressor's message is used when it has one; otherwise the writer's.
      ShowError("AVIStreamWrite failed.\n" + (engine.compressor.Error().empty() ? engine.writer.Error()
                                                                                 : engine.compressor.Error()),
                "Error");
      CloseVolume();
      return false;
    }
    engine.videoBytes += engine.chunk.size();
  }
  bool soundOk = true;
  engine.sound.clear();
  switch (engine.audioMode) {
    case kAviAudioWav:
      soundOk = engine.wav.Append(samples, nValues);
      // Two bytes per 16-bit value: 1764 values add 3528 bytes.
      if (soundOk) engine.audioBytes += 2 * uint64_t(nValues);
      break;
    case kAviAudioLame:
      if (!engine.mp3.Encode(samples, nValues, engine.sound)) {
        ShowError("Lame internal error");
        soundOk = false;
      } else {
        soundOk = WriteSound(engine.sound);
      }
      break;
    case kAviAudioCodec:
      soundOk = engine.codec.Encode(samples, nValues, engine.sound) && WriteSound(engine.sound);
      break;
    default:
      break;
  }
  if (!soundOk) {
    const std::string why = engine.audioMode == kAviAudioWav ? engine.wav.Error()
                            : engine.codec.Error().empty()    ? engine.writer.Error()
                                                              : engine.codec.Error();
    // In MP3 mode no message is shown here; an encoder failure was already reported above.
    if (engine.audioMode != kAviAudioLame) ShowError("The sound could not be written.\n" + why);
    CloseVolume();
    return false;
  }
  ++engine.frames;
  engine.largestFrameCost =
      std::max(engine.largestFrameCost, engine.writer.ProjectedBytes() + engine.wav.Bytes() - before);
  return true;
}

}  // namespace

bool AVIEncodeFrame(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, const int16_t* samples,
                    int32_t nValues) {
  return EncodeFrame(pixels, stride, nullptr, width, height, samples, nValues);
}

// Planes are taken only when video is enabled and the compressor codes them itself.
bool AVITakesPlanes() { return engine.videoEnabled && engine.compressor.TakesPlanes(); }

bool AVIEncodePlanarFrame(const tovik::PlanarPicture& planes, int32_t width, int32_t height, const int16_t* samples,
                          int32_t nValues) {
  return EncodeFrame(nullptr, 0, &planes, width, height, samples, nValues);
}

// Closing first writes the sound the coders still hold into the old volume. The number rises
// before opening so the new names get their suffix. After a failed open, CloseVolume closes what
// OpenVolume had already opened.
bool AVINextVolume() {
  if (!CloseVolume()) return false;
  ++engine.volume;
  if (!OpenVolume(false)) {
    CloseVolume();
    return false;
  }
  return true;
}

// Example: 10,485,760 projected AVI bytes, no WAV, a largest frame of 1,048,576 bytes and an audio
// stream give 11,599,872 bytes, which is 11.0625 MB.
double AVIVolumeSizeMB() {
  const uint64_t bytes = engine.writer.ProjectedBytes() + engine.wav.Bytes() + engine.largestFrameCost +
                         (engine.haveAudioStream ? kCloseReserveBytes : 0);
  return double(bytes) / kBytesPerMB;
}

bool AVIWavFileFull(int32_t nValues) {
  // Only WAV mode with its file open can be full.
  return engine.audioMode == kAviAudioWav && engine.wav.IsOpen() && engine.wav.WouldOverflow(nValues);
}

bool AVIEndEnc() {
  bool ok = CloseVolume();
  // The volume closes before the compressor. compressorOpen is cleared even when closing fails, so
  // a later call does not close it again.
  if (engine.compressorOpen && !engine.compressor.Close()) {
    ShowError(engine.compressor.Error());
    ok = false;
  }
  engine.compressorOpen = false;
  return ok;
}

void AVIRemovePassStatistics(const char* szOutputFile) {
  const std::string stats = BaseNameOf(szOutputFile ? szOutputFile : "") + "_pass.log";
  std::error_code error;
  // Each of the four names is removed if present; failures only set error.
  for (const char* suffix : {"", ".temp", ".mbtree", ".mbtree.temp"}) std::filesystem::remove(stats + suffix, error);
}

int32_t AVIListCompressors(int32_t width, int32_t height, int32_t nFormat, std::vector<_AVI_COMPRESSOR_INFO>& list) {
  (void)nFormat;
  list.clear();
  for (const VideoCompressorInfo& info : InstalledVideoCompressors()) {
    const CompressorOptions defaults = DefaultCompressorOptions(info.fccHandler, 1800);
    // A size the compressor refuses keeps it off the list, as a compressor
    // that refuses the query format is; the rate is checked when it starts.
    const double rate = height == 480 ? 29.97 : 25.0;  // DV's own rate at each of its sizes
    // A compressor is listed only when CompressorRefusal returns an empty text for this size and
    // rate.
    if (!CompressorRefusal(info, width, height, rate, defaults).empty()) continue;
    _AVI_COMPRESSOR_INFO entry{};
    entry.fccType = kCompressorTypeVideo;
    entry.fccHandler = info.fccHandler;
    // snprintf cuts a longer name to the field and always ends it with a NUL.
    std::snprintf(entry.szName, sizeof entry.szName, "%s", info.szName);
    std::snprintf(entry.szDescription, sizeof entry.szDescription, "%s", info.szDescription);
    entry.bTwoPass = info.bTwoPass;
    list.push_back(entry);
  }
  return int32_t(list.size());
}

void* AVINewCompressorState(const CompressorOptions& options) {
  // Null when allocation fails; otherwise a block that AVIReadCompressorState recognises by its
  // size.
  void* block = AlignedAlloc(sizeof(CompressorOptions));
  if (block) std::memcpy(block, &options, sizeof options);
  return block;
}

bool AVIReadCompressorState(void* state, uint32_t fccHandler, CompressorOptions& options) {
  // The defaults are stored first, so options is usable even when false comes back.
  options = DefaultCompressorOptions(fccHandler, 1800);
  // The block is recognised by its size; a block stored for another handler is refused too.
  if (!state || AlignedSize(state) != sizeof(CompressorOptions)) return false;
  CompressorOptions stored;
  std::memcpy(&stored, state, sizeof stored);
  if (stored.fccHandler != fccHandler) return false;
  options = stored;
  return true;
}

void AVISetCompressorDialog(CompressorDialog dialog) { compressorDialog = std::move(dialog); }

bool AVIConfigureCompressor(void* window, const _AVI_COMPRESSOR_INFO& info, void** state) {
  if (!state || !FindVideoCompressor(info.fccHandler)) return false;
  CompressorOptions options;
  // A block of another size is freed at once, so a dialog cancelled after this leaves *state null.
  if (*state && AlignedSize(*state) != sizeof(CompressorOptions)) {
    AlignedFree(*state);
    *state = nullptr;
  }
  AVIReadCompressorState(*state, info.fccHandler, options);
  // Without a dialog, or when the dialog is cancelled, false comes back and a block of the right
  // size stays as it was.
  if (!compressorDialog || !compressorDialog(window, info, options)) return false;
  // The handler is stored so that AVIReadCompressorState later accepts the block for this
  // compressor.
  options.fccHandler = info.fccHandler;
  if (!*state) *state = AlignedAlloc(sizeof(CompressorOptions));
  if (!*state) return false;
  std::memcpy(*state, &options, sizeof options);
  return true;
}

void AVISetAudioFormatChooser(AudioFormatChooser chooser) { audioFormatChooser = std::move(chooser); }

bool AVIChooseAcmFormat() {
  // Both flags are cleared first, so a cancelled choice or a name the lookup does not find leaves
  // no format chosen.
  haveChosenFormat = false;
  audioOptionChosen = false;
  AudioFormatInfo chosen{};
  if (!audioFormatChooser || !audioFormatChooser(chosen) || !FindAudioFormatNamed(chosen.szName ? chosen.szName : ""))
    return false;
  // The installed entry found by name is copied, not the record the chooser filled.
  chosenFormat = *FindAudioFormatNamed(chosen.szName);
  haveChosenFormat = true;
  audioOptionChosen = true;
  return true;
}

bool AVIAudioOptionChosen() { return audioOptionChosen; }

void AVISetAudioOptionChosen() {
  // Marks the option chosen but clears the format, so codec mode still stops in AVIInitEnc with
  // "Audio codec not selected".
  haveChosenFormat = false;
  audioOptionChosen = true;
}
