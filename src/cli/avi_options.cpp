/*
 * Reads the AVI options and turns them into a job's AVI settings. ParseAviOption is called for
 * each argument and checks each value as it records it in AviOptions. ApplyAviOptions runs
 * afterwards, once the settings hold the output type, size and frame rate. It chooses the
 * compressor, sets its options and refuses what the compressor cannot do. It also sets the
 * process-wide LAME or audio-format choice. The compressor state blocks it creates are held in a
 * static list and freed only when the program ends.
 */
#include "cli/avi_options.h"

#include <cerrno>
#include <cstdlib>
#include <map>

#include "base/aligned_alloc.h"
#include "base/output_type_codes.h"
#include "core/output_types.h"
#include "platform/messages/messages.h"
#include "writers/avi/avi_engine.h"
#include "writers/avi/lame_settings.h"

namespace tovik::cli {
namespace {

// strtol in base 10 with the whole text required to be the number. Empty text, trailing characters
// (as in "128k"), values out of long range (errno) and values outside [low, high] are refused.
// Leading blanks or a plus sign, which strtol accepts, pass.
bool ParseIntIn(const std::string& text, int low, int high, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Cleared first, so that an ERANGE seen afterwards comes from this call alone.
  errno = 0;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno || *end || parsed < low || parsed > high) return false;
  value = int(parsed);
  return true;
}

// A filter frequency in Hz, or "off" (-1).
bool ParseFilter(const std::string& text, int& hz) {
  // Only the exact lowercase word turns the filter off.
  if (text == "off") {
    hz = -1;
    return true;
  }
  return ParseIntIn(text, 1, 22050, hz);
}

// The MP3 bit rates of MPEG-1 Layer III at 44.1 kHz.
bool ParseMp3Bitrate(const std::string& text, int& kbps) {
  static const int kRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  // The range check comes first and the table decides after it: 100 lies within 32 to 320 but is
  // no Layer III rate, so it is refused.
  if (!ParseIntIn(text, 32, 320, kbps)) return false;
  for (int rate : kRates)
    if (rate == kbps) return true;
  return false;
}

// The settings blocks the command line made; freed when the program ends.
struct StateBlocks {
  ~StateBlocks() {
    for (void* block : blocks) AlignedFree(block);
  }
  // Returns the block so that the call can stand inside an assignment; a null block is not
  // recorded, so it is never freed.
  void* Keep(void* block) {
    if (block) blocks.push_back(block);
    return block;
  }
  std::vector<void*> blocks;
};
// A static object: every block it keeps outlives the jobs and is released in its destructor at
// program exit.
StateBlocks stateBlocks;

}  // namespace

AviParse ParseAviOption(const std::string& name, std::optional<std::string> value,
                        const std::vector<std::string>& args, size_t& index, AviOptions& avi, std::string& error) {
  // Member pointers, so that one branch below sets whichever bool field the flag names.
  static const std::map<std::string, bool AviOptions::*> kFlags = {{"--two-pass", &AviOptions::twoPass},
                                                                    {"--no-video", &AviOptions::noVideo},
                                                                    {"--list-codecs", &AviOptions::listCodecs},
                                                                    {"--list-audio-formats",
                                                                     &AviOptions::listAudioFormats}};
  // The valued options, each with the description of what it expects, which the refusal message
  // quotes.
  static const std::map<std::string, const char*> kValues = {
      {"--codec", "a compressor that --list-codecs names"},
      {"--quantiser", "a whole number (MPEG-4 family 1 to 31, H.264 0 to 51)"},
      {"--keyint", "1 to 1000 frames"},
      {"--audio", "none, wav, mp3 or a format that --list-audio-formats names"},
      {"--mp3-bitrate", "kbit/s: 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320"},
      {"--mp3-quality", "1 (very high) to 8 (poor)"},
      {"--mp3-mode", "stereo or joint"},
      {"--lowpass", "a frequency in Hz, 1 to 22050, or off"},
      {"--highpass", "a frequency in Hz, 1 to 22050, or off"}};
  if (const auto flag = kFlags.find(name); flag != kFlags.end()) {
    // A flag written as --flag=value is refused rather than ignored.
    if (value) {
      error = FormatMessage("The option %s takes no value.", name.c_str());
      return AviParse::Refused;
    }
    avi.*(flag->second) = true;
    // The two listing flags leave any unset, so listing alone never requires -t avi in
    // ApplyAviOptions.
    avi.any = avi.any || (name != "--list-codecs" && name != "--list-audio-formats");
    return AviParse::Taken;
  }
  const auto option = kValues.find(name);
  if (option == kValues.end()) return AviParse::NotAviOption;
  if (!value) {
    // Without "=value" the next argument is the value. On the last argument there is none, so the
    // option is refused.
    if (index + 1 >= args.size()) {
      error = FormatMessage("The option %s needs a value.", name.c_str());
      return AviParse::Refused;
    }
    // The index moves past the value, so the caller does not read it again. The next argument is
    // taken whatever it looks like, even another option name.
    value = args[++index];
  }
  const std::string& v = *value;
  int number = 0;
  bool ok = true;
  if (name == "--codec") {
    ok = FindVideoCompressorNamed(v) != nullptr;
    if (ok) avi.codec = v;
  } else if (name == "--quantiser") {
    // One range covering every compressor family, since the compressor may not be known yet.
    ok = ParseIntIn(v, 0, 51, number);
    if (ok) avi.quantiser = number;
  } else if (name == "--keyint") {
    ok = ParseIntIn(v, 1, 1000, number);
    if (ok) avi.keyInterval = number;
  } else if (name == "--audio") {
    ok = v == "none" || v == "wav" || v == "mp3" || FindAudioFormatNamed(v);
    if (ok) avi.audio = v;
  } else if (name == "--mp3-bitrate") {
    ok = ParseMp3Bitrate(v, number);
    if (ok) avi.mp3Bitrate = number;
  } else if (name == "--mp3-quality") {
    ok = ParseIntIn(v, 1, 8, number);
    if (ok) avi.mp3Quality = number;
  } else if (name == "--mp3-mode") {
    ok = v == "stereo" || v == "joint";
    // Stored as 1 for joint and 0 for stereo, the form later copied into nLameStereo.
    if (ok) avi.mp3Mode = v == "joint" ? 1 : 0;
  } else {
    // The only names left in kValues are --lowpass and --highpass; "off" is stored as -1.
    ok = ParseFilter(v, number);
    if (ok) (name == "--lowpass" ? avi.lowpass : avi.highpass) = number;
  }
  // A refused value leaves its field unchanged.
  if (!ok) {
    error = FormatMessage("Invalid value '%s' for %s: expected %s.", v.c_str(), name.c_str(), option->second);
    return AviParse::Refused;
  }
  // Any accepted valued option marks the AVI options as given.
  avi.any = true;
  return AviParse::Taken;
}

bool ApplyAviOptions(const AviOptions& avi, _VID_ENC_SETTINGS& s) {
  // Outside AVI output the options are ignored when none was given, and refused when any was.
  if (s.nOutputType != kOutputTypeAVI) {
    if (!avi.any) return true;
    ShowError("The AVI options (--codec, --audio, --mp3-..., --two-pass, ...) need -t avi.");
    return false;
  }
  s.bVideoEnabled = avi.noVideo ? 0 : 1;
  s.bSecondPass = avi.twoPass ? 1 : 0;

  if (s.bVideoEnabled) {
    if (!avi.codec)
      ShowWarning("No --codec given: the video goes through the Xvid-compatible MPEG-4 compressor (xvid).");
    // Without --codec the compressor named "xvid" is used. It is looked up again here, because it
    // may not be installed.
    const VideoCompressorInfo* info = FindVideoCompressorNamed(avi.codec.value_or("xvid"));
    if (!info) {
      ShowError("The Xvid-compatible MPEG-4 compressor is not in this build; choose one with --codec.");
      return false;
    }
    // Only a warning: the run goes on with two plain encodes.
    if (avi.twoPass && !info->bTwoPass)
      ShowWarning(FormatMessage("%s keeps no first-pass statistics: it simply encodes twice.", info->szDescription));
    CompressorOptions options = DefaultCompressorOptions(info->fccHandler, s.nVideoBitrate);
    // A quantiser switches the rate mode to 1 and replaces the bit-rate default from
    // DefaultCompressorOptions. Without one the default rate mode stays.
    if (avi.quantiser) {
      options.nRateMode = 1;
      options.nQuantiser = *avi.quantiser;
    }
    if (avi.keyInterval) options.nKeyInterval = *avi.keyInterval;
    // What the compressor cannot do is said now, before any file is made.
    const std::string refusal = CompressorRefusal(*info, s.nWidth, s.nHeight, FrameRateOfIndex(s.nFrameRateIndex), options);
    if (!refusal.empty()) {
      ShowError(refusal);
      return false;
    }
    s.fccCodecType = kCompressorTypeVideo;
    s.fccCodecHandler = info->fccHandler;
    // A false result from SetVideoCodecName ends the apply with false.
    if (!SetVideoCodecName(s, info->szDescription)) return false;
    // Two state blocks are made from the same options, and both are kept for freeing at exit.
    s.hCodecState1 = stateBlocks.Keep(AVINewCompressorState(options));
    s.hCodecState2 = stateBlocks.Keep(AVINewCompressorState(options));
  } else {
    // Its result is not checked in this branch.
    SetVideoCodecName(s, "None");
  }

  // MP3 is the sound when --audio was not given.
  const std::string audio = avi.audio.value_or("mp3");
  if (audio == "none") {
    s.nAviAudioMode = kAviAudioNone;
  } else if (audio == "wav") {
    s.nAviAudioMode = kAviAudioWav;
  } else if (audio == "mp3") {
    s.nAviAudioMode = kAviAudioLame;
    // The process-wide LAME settings are read, then changed only where an option was given, then
    // written back.
    _LAME_SETTINGS lame = LameGetSettings();
    if (avi.mp3Bitrate) lame.nLameBitrate = *avi.mp3Bitrate;
    if (avi.mp3Quality) lame.nLameQuality = *avi.mp3Quality;
    if (avi.mp3Mode) lame.nLameStereo = *avi.mp3Mode;
    if (avi.lowpass) lame.nLameLowpass = *avi.lowpass;
    if (avi.highpass) lame.nLameHighpass = *avi.highpass;
    LameSetSettings(lame);
    AVISetAudioOptionChosen();
  } else {
    s.nAviAudioMode = kAviAudioCodec;
    // The chooser captures the name by copy, looks it up whenever it is called, copies the format
    // into chosen and answers whether it was found.
    AVISetAudioFormatChooser([audio](AudioFormatInfo& chosen) {
      const AudioFormatInfo* format = FindAudioFormatNamed(audio);
      if (format) chosen = *format;
      return format != nullptr;
    });
    // A format that cannot be chosen ends the apply with false.
    if (!AVIChooseAcmFormat()) return false;
  }
  // Without video the sound must be inside the AVI, so none and wav are refused. The sound
  // settings above are already applied when this refusal comes.
  if (!s.bVideoEnabled && (s.nAviAudioMode == kAviAudioNone || s.nAviAudioMode == kAviAudioWav)) {
    ShowError("With --no-video the AVI file needs its sound inside: --audio mp3 or a format.");
    return false;
  }
  return true;
}

void ListAviCodecs(std::ostream& out) {
  out << "name          handler  two-pass  description\n";
  for (const VideoCompressorInfo& info : InstalledVideoCompressors()) {
    // The handler's bytes from lowest to highest give its four characters in order, with a
    // terminator after them.
    const char fcc[5] = {char(info.fccHandler), char(info.fccHandler >> 8), char(info.fccHandler >> 16),
                         char(info.fccHandler >> 24), 0};
    // The field widths line up with the heading printed above.
    out << FormatMessage("%-13s %-8s %-9s %s\n", info.szName, fcc, info.bTwoPass ? "yes" : "no", info.szDescription);
  }
}

void ListAviAudioFormats(std::ostream& out) {
  // The three built-in sound choices come first, then every installed format.
  out << "none          no sound\n"
         "wav           a WAV file beside the AVI (PCM, 44.1 kHz, 16-bit stereo)\n"
         "mp3           MP3 through LAME (--mp3-bitrate, --mp3-quality, --mp3-mode, --lowpass, --highpass)\n";
  for (const AudioFormatInfo& format : InstalledAudioFormats())
    out << FormatMessage("%-13s %s, 44.1 kHz\n", format.szName, format.szDescription);
}

// Only text: the defaults it names are not set anywhere in this file.
std::string AviUsageText() {
  return "      --codec NAME         AVI video compressor (default xvid); --list-codecs names them\n"
         "      --quantiser Q        AVI: a constant quantiser instead of the video bit rate\n"
         "      --keyint N           AVI: a key frame every N frames (default 15)\n"
         "      --two-pass           AVI: encode twice, the second time with the first pass's statistics\n"
         "      --no-video           AVI: no video stream\n"
         "      --audio A            AVI sound: none, wav, mp3 (default) or a format; --list-audio-formats\n"
         "      --mp3-bitrate K      AVI MP3 bit rate, 32 to 320 kbit/s (default 192)\n"
         "      --mp3-quality 1..8   AVI MP3: 1 very high ... 8 poor (default 3)\n"
         "      --mp3-mode M         AVI MP3: stereo (default) or joint\n"
         "      --lowpass HZ|off     AVI MP3 low-pass filter (default 19500)\n"
         "      --highpass HZ|off    AVI MP3 high-pass filter (default off)\n"
         "      --list-codecs        list the AVI video compressors and exit\n"
         "      --list-audio-formats  list the AVI sound formats and exit\n";
}

}  // namespace tovik::cli
