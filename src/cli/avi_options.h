#pragma once
// The options of AVI output: the compressor and its rate, the sound path and
// the MP3 settings; parsed beside the common options, applied to an AVI job.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/job.h"

namespace tovik::cli {

struct AviOptions {
  std::optional<std::string> codec;  // as --list-codecs names it
  std::optional<int> quantiser, keyInterval;
  bool twoPass = false;
  bool noVideo = false;
  std::optional<std::string> audio;  // none, wav, mp3 or a format name
  std::optional<int> mp3Bitrate, mp3Quality, mp3Mode, lowpass, highpass;
  bool listCodecs = false;
  bool listAudioFormats = false;
  bool any = false;  // an AVI option was given
};

enum class AviParse { NotAviOption, Taken, Refused };

// One argument (name, and its value when written --name=value); takes the
// next argument as the value when it needs one. On Refused, error says why.
AviParse ParseAviOption(const std::string& name, std::optional<std::string> value,
                        const std::vector<std::string>& args, size_t& index, AviOptions& avi, std::string& error);

// Fills the AVI fields of settings (type 5) and the process-wide sound
// choices; false after a message when the compressor or a value cannot be used.
bool ApplyAviOptions(const AviOptions& avi, _VID_ENC_SETTINGS& settings);

// --list-codecs and --list-audio-formats.
void ListAviCodecs(std::ostream& out);
void ListAviAudioFormats(std::ostream& out);

std::string AviUsageText();

}  // namespace tovik::cli
