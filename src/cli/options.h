#pragma once
// The command line of tovik-convert: what the user asked for, checked but not
// yet applied to a job.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cli/avi_options.h"
#include "core/disc_fill.h"
#include "core/job_building.h"

namespace tovik::cli {

enum class Mode { Convert, Info, ListTypes, ListProfiles, Help, Version, ListAviCodecs, ListAviAudioFormats };
enum class Answer { Ask, Yes, No };
using tovik::ClipRange;
using tovik::VideoStandard;

struct Options {
  Mode mode = Mode::Convert;
  std::vector<std::string> sources;
  std::string output;
  int outputType = 1;  // VCD
  VideoStandard standard = VideoStandard::None;
  std::optional<int> width, height;
  std::optional<int> frameRateIndex;
  std::optional<int> videoBitrate, maxVideoBitrate;  // kbit/s
  std::optional<int> audioBitrateIndex;
  std::optional<int> quality;
  std::optional<int> fitMode;
  std::optional<int> aspectCode;  // sequence header code: 2 is 4:3, 3 is 16:9
  std::optional<int> fieldOrder;  // base/field_order.h
  std::optional<int> deinterlace;  // media/video_group.h
  std::optional<std::array<double, 4>> crop;  // left, top, right, bottom
  std::optional<int> scaleFilter;
  std::optional<int> volumeMode, volumeSizeMB;
  std::vector<ClipRange> clips;
  bool pulldown = false;
  bool flatMatrix = false;
  int passes = 1;  // 2: MPEG types in two passes
  std::optional<int> dctMethod, cpuVariant, vbvBufferSize;
  std::optional<double> muxMarginPercent;
  std::optional<std::string> wmvProfile;  // index or name, checked when the job is built
  Answer answer = Answer::Ask;
  bool quiet = false;
  bool verbose = false;
  std::string discImage;  // image name without extension; empty: no image
  int chapterMinutes = 5;
  std::string discLabel;
  bool titles = false;  // DVD image: each source its own title
  std::optional<bool> menu;  // --titles: a title menu; unset: when there is more than one title
  std::string menuTitle;     // the menu's heading; empty: none
  std::optional<tovik::_DISC_SIZE> fillDisc;  // --fill: the video bit rate fills this disc
  AviOptions avi;
};

struct ParseResult {
  bool ok = false;
  std::string error;  // why the command line was refused
  Options options;
};

// args excludes the program name.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The command-line names of the output types, by type code ("mpeg1", "vcd", ...).
const char* OutputTypeOptionName(int type);

std::string UsageText();

}  // namespace tovik::cli
