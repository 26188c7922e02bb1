#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "base/field_order.h"
#include "core/disc_fill.h"
#include "core/disc_image_step.h"
#include "core/output_files.h"
#include "media/video_group.h"
#include "core/output_types.h"
#include "core/presets.h"
#include "platform/messages/messages.h"

namespace tovik::cli {
namespace {

constexpr const char* kTypeNames[kOutputTypeCount] = {"mpeg1", "vcd", "mpeg2", "svcd", "dvd", "avi", "wmv", "asf"};

bool ParseInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno || *end || parsed < -2147483647L || parsed > 2147483647L) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ParseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return !errno && !*end && std::isfinite(value);
}

bool ParseIntInRange(const std::string& text, int low, int high, int& value) {
  return ParseInt(text, value) && value >= low && value <= high;
}

// "HH:MM:SS" or "HH:MM:SS.FF" -> seconds; minutes and seconds below 60.
bool ParseClockTime(const std::string& text, double& seconds) {
  const size_t first = text.find(':');
  const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) return false;
  int h = 0, m = 0;
  double s = 0;
  const std::string secondsText = text.substr(second + 1);
  if (!ParseIntInRange(text.substr(0, first), 0, 99999, h) ||
      !ParseIntInRange(text.substr(first + 1, second - first - 1), 0, 59, m) || secondsText.empty() ||
      !std::isdigit(static_cast<unsigned char>(secondsText[0])) || !ParseDouble(secondsText, s) || s >= 60.0)
    return false;
  seconds = h * 3600.0 + m * 60.0 + s;
  return true;
}

// "START-END", or "START-" up to the end of the sources.
bool ParseClip(const std::string& text, ClipRange& clip) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos || !ParseClockTime(text.substr(0, dash), clip.startSeconds)) return false;
  if (dash + 1 == text.size()) {
    clip.endSeconds = -1;
    return true;
  }
  return ParseClockTime(text.substr(dash + 1), clip.endSeconds);
}

bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  return x != std::string::npos && ParseIntInRange(text.substr(0, x), 16, 4096, width) &&
         ParseIntInRange(text.substr(x + 1), 16, 4096, height);
}

bool ParseFrameRate(const std::string& text, int& index) {
  static const std::map<std::string, int> kRates = {{"23.976", 1}, {"23.98", 1}, {"24", 2}, {"24.00", 2},
                                                    {"25", 3},     {"25.00", 3}, {"29.97", 4}, {"30", 5},
                                                    {"30.00", 5}};
  const auto found = kRates.find(text);
  if (found == kRates.end()) return false;
  index = found->second;
  return true;
}

bool ParseCrop(const std::string& text, std::array<double, 4>& crop) {
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', start);
    if ((i < 3) == (comma == std::string::npos)) return false;
    const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!ParseDouble(part, crop[i]) || crop[i] < 0.0 || crop[i] > 1.0) return false;
    start = comma + 1;
  }
  return crop[0] < crop[2] && crop[1] < crop[3];
}

bool ParseVolume(const std::string& text, Options& options) {
  static const std::map<std::string, int> kModes = {{"none", 0}, {"730", 1}, {"790", 2}, {"650", 3}, {"700", 4}};
  const auto found = kModes.find(text);
  if (found != kModes.end()) {
    options.volumeMode = found->second;
    return true;
  }
  int megabytes = 0;
  if (!ParseIntInRange(text, 1, 1 << 20, megabytes)) return false;
  options.volumeMode = kVolumeModeCustom;
  options.volumeSizeMB = megabytes;
  return true;
}

// Options that take a value: each parses it into the options or refuses it
// with the text after "invalid value for NAME: ".
using ValueParser = std::function<bool(const std::string&, Options&)>;

// A whole number from low to high, stored in the given field.
ValueParser IntegerOption(int low, int high, std::optional<int> Options::*field) {
  return [=](const std::string& v, Options& o) {
    int value = 0;
    if (!ParseIntInRange(v, low, high, value)) return false;
    o.*field = value;
    return true;
  };
}

const std::map<std::string, std::pair<ValueParser, const char*>>& ValueOptions() {
  static const std::map<std::string, std::pair<ValueParser, const char*>> kOptions = {
      {"--type",
       {[](const std::string& v, Options& o) {
          for (int type = 0; type < kOutputTypeCount; ++type)
            if (v == kTypeNames[type]) {
              o.outputType = type;
              return true;
            }
          return false;
        },
        "mpeg1, vcd, mpeg2, svcd, dvd, avi, wmv or asf"}},
      {"--output",
       {[](const std::string& v, Options& o) {
          o.output = v;
          return !v.empty();
        },
        "a file name"}},
      {"--size",
       {[](const std::string& v, Options& o) {
          int w = 0, h = 0;
          if (!ParseSize(v, w, h)) return false;
          o.width = w;
          o.height = h;
          return true;
        },
        "WIDTHxHEIGHT, 16 to 4096 each"}},
      {"--rate",
       {[](const std::string& v, Options& o) {
          int index = 0;
          if (!ParseFrameRate(v, index)) return false;
          o.frameRateIndex = index;
          return true;
        },
        "23.976, 24, 25, 29.97 or 30"}},
      {"--video-bitrate", {IntegerOption(1, 100000, &Options::videoBitrate), "kbit/s, 1 to 100000"}},
      {"--max-video-bitrate", {IntegerOption(1, 100000, &Options::maxVideoBitrate), "kbit/s, 1 to 100000"}},
      {"--audio-bitrate",
       {[](const std::string& v, Options& o) {
          int kbps = 0;
          if (!ParseInt(v, kbps) || !AudioBitrateIndexOf(kbps)) return false;
          o.audioBitrateIndex = AudioBitrateIndexOf(kbps);
          return true;
        },
        "kbit/s: 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 or 384"}},
      {"--quality", {IntegerOption(0, 3, &Options::quality), "0 to 3"}},
      {"--fit", {IntegerOption(0, 5, &Options::fitMode), "0 to 5"}},
      {"--aspect",
       {[](const std::string& v, Options& o) {
          if (v != "4:3" && v != "16:9") return false;
          o.aspectCode = v == "16:9" ? tovik::kAspectCode16x9 : tovik::kAspectCode4x3;
          return true;
        },
        "4:3 or 16:9"}},
      {"--deinterlace",
       {[](const std::string& v, Options& o) {
          static const std::pair<const char*, int> kChoices[] = {
              {"auto", tovik::kDeinterlaceAuto}, {"on", tovik::kDeinterlaceOn}, {"off", tovik::kDeinterlaceOff}};
          for (const auto& [name, choice] : kChoices)
            if (v == name) {
              o.deinterlace = choice;
              return true;
            }
          return false;
        },
        "auto, on or off"}},
      {"--field-order",
       {[](const std::string& v, Options& o) {
          static const std::pair<const char*, int> kOrders[] = {{"auto", tovik::kFieldOrderAuto},
                                                                {"progressive", tovik::kFieldOrderProgressive},
                                                                {"tff", tovik::kFieldOrderTopFirst},
                                                                {"bff", tovik::kFieldOrderBottomFirst}};
          for (const auto& [name, order] : kOrders)
            if (v == name) {
              o.fieldOrder = order;
              return true;
            }
          return false;
        },
        "auto, progressive, tff or bff"}},
      {"--crop",
       {[](const std::string& v, Options& o) {
          std::array<double, 4> crop{};
          if (!ParseCrop(v, crop)) return false;
          o.crop = crop;
          return true;
        },
        "LEFT,TOP,RIGHT,BOTTOM as fractions 0 to 1, left below right and top below bottom"}},
      {"--filter", {IntegerOption(0, 12, &Options::scaleFilter), "0 to 12"}},
      {"--volume", {ParseVolume, "none, 730, 790, 650, 700 or a size in MB"}},
      {"--clip",
       {[](const std::string& v, Options& o) {
          ClipRange clip;
          if (!ParseClip(v, clip)) return false;
          o.clips.push_back(clip);
          return true;
        },
        "HH:MM:SS[.FF]-[HH:MM:SS[.FF]]"}},
      {"--dct", {IntegerOption(0, 2, &Options::dctMethod), "0 to 2"}},
      {"--cpu", {IntegerOption(0, 3, &Options::cpuVariant), "0 to 3"}},
      {"--vbv", {IntegerOption(1, 1023, &Options::vbvBufferSize), "1 to 1023 (units of 16 kbit)"}},
      {"--passes",
       {[](const std::string& v, Options& o) { return ParseIntInRange(v, 1, 2, o.passes); }, "1 or 2"}},
      {"--disc-image",
       {[](const std::string& v, Options& o) {
          o.discImage = v;
          return !v.empty();
        },
        "an image name"}},
      {"--chapters",
       {[](const std::string& v, Options& o) { return ParseIntInRange(v, 1, 999, o.chapterMinutes); },
        "minutes between chapter marks, 1 to 999"}},
      {"--label",
       {[](const std::string& v, Options& o) {
          o.discLabel = v;
          return !v.empty();
        },
        "a volume label"}},
      {"--menu-title",
       {[](const std::string& v, Options& o) {
          o.menuTitle = v;
          return true;
        },
        "a text"}},
      {"--fill",
       {[](const std::string& v, Options& o) {
          tovik::_DISC_SIZE disc;
          if (!tovik::ParseDiscSize(v, disc)) return false;
          o.fillDisc = disc;
          return true;
        },
        "dvd5, dvd9, cd700, cd800 or a size in MB"}},
      {"--mux-margin",
       {[](const std::string& v, Options& o) {
          double margin = 0;
          if (!ParseDouble(v, margin) || margin < 0.0 || margin > 1000.0) return false;
          o.muxMarginPercent = margin;
          return true;
        },
        "a percentage, 0 to 1000"}},
      {"--profile",
       {[](const std::string& v, Options& o) {
          o.wmvProfile = v;
          return !v.empty();
        },
        "a Windows Media profile number or name (--list-profiles)"}},
  };
  return kOptions;
}

const std::map<std::string, std::function<void(Options&)>>& FlagOptions() {
  static const std::map<std::string, std::function<void(Options&)>> kFlags = {
      {"--pal", [](Options& o) { o.standard = VideoStandard::PAL; }},
      {"--ntsc", [](Options& o) { o.standard = VideoStandard::NTSC; }},
      {"--pulldown", [](Options& o) { o.pulldown = true; }},
      {"--flat-matrix", [](Options& o) { o.flatMatrix = true; }},
      {"--titles", [](Options& o) { o.titles = true; }},
      {"--menu", [](Options& o) { o.menu = true; }},
      {"--no-menu", [](Options& o) { o.menu = false; }},
      {"--yes", [](Options& o) { o.answer = Answer::Yes; }},
      {"--no", [](Options& o) { o.answer = Answer::No; }},
      {"--quiet", [](Options& o) { o.quiet = true; }},
      {"--verbose", [](Options& o) { o.verbose = true; }},
      {"--list-types", [](Options& o) { o.mode = Mode::ListTypes; }},
      {"--list-profiles", [](Options& o) { o.mode = Mode::ListProfiles; }},
      {"--info", [](Options& o) { o.mode = Mode::Info; }},
      {"--help", [](Options& o) { o.mode = Mode::Help; }},
      {"--version", [](Options& o) { o.mode = Mode::Version; }},
  };
  return kFlags;
}

std::string LongName(const std::string& arg) {
  static const std::map<std::string, std::string> kShort = {{"-t", "--type"}, {"-o", "--output"}, {"-y", "--yes"},
                                                           {"-n", "--no"},   {"-q", "--quiet"},  {"-v", "--verbose"},
                                                           {"-h", "--help"}};
  const auto found = kShort.find(arg);
  return found == kShort.end() ? arg : found->second;
}

// "-yq" is "-y -q": bundled short options are split before parsing; only
// the last one of a bundle may take a value ("-yo out.mpg").
std::vector<std::string> SplitShortBundles(const std::vector<std::string>& args) {
  std::vector<std::string> split;
  bool onlySources = false;
  for (const std::string& arg : args) {
    if (arg == "--") onlySources = true;
    const bool bundle = !onlySources && arg.size() > 2 && arg[0] == '-' && arg[1] != '-' &&
                        std::all_of(arg.begin() + 1, arg.end(), [](unsigned char c) { return std::isalpha(c); });
    if (!bundle) {
      split.push_back(arg);
      continue;
    }
    for (size_t i = 1; i < arg.size(); ++i) split.push_back(std::string{'-', arg[i]});
  }
  return split;
}

ParseResult Refuse(std::string error) {
  ParseResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

const char* OutputTypeOptionName(int type) {
  return type >= 0 && type < kOutputTypeCount ? kTypeNames[type] : "";
}

ParseResult ParseCommandLine(const std::vector<std::string>& given) {
  const std::vector<std::string> args = SplitShortBundles(given);
  ParseResult result;
  Options& options = result.options;
  bool onlySources = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlySources || arg.empty() || arg[0] != '-' || arg == "-") {
      options.sources.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlySources = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (const size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    name = LongName(name);
    std::string aviError;
    const AviParse avi = ParseAviOption(name, value, args, i, options.avi, aviError);
    if (avi == AviParse::Refused) return Refuse(aviError);
    if (avi == AviParse::Taken) continue;
    if (const auto flag = FlagOptions().find(name); flag != FlagOptions().end()) {
      if (value) return Refuse(FormatMessage("The option %s takes no value.", name.c_str()));
      if ((name == "--pal" && options.standard == VideoStandard::NTSC) ||
          (name == "--ntsc" && options.standard == VideoStandard::PAL))
        return Refuse("--pal and --ntsc cannot be given together.");
      flag->second(options);
      continue;
    }
    const auto option = ValueOptions().find(name);
    if (option == ValueOptions().end()) return Refuse(FormatMessage("Unknown option '%s'.", arg.c_str()));
    if (!value) {
      if (i + 1 >= args.size()) return Refuse(FormatMessage("The option %s needs a value.", name.c_str()));
      value = args[++i];
    }
    if (!option->second.first(*value, options))
      return Refuse(FormatMessage("Invalid value '%s' for %s: expected %s.", value->c_str(), name.c_str(),
                                  option->second.second));
  }
  if (options.avi.listCodecs) options.mode = Mode::ListAviCodecs;
  if (options.avi.listAudioFormats) options.mode = Mode::ListAviAudioFormats;
  if (options.mode == Mode::Convert) {
    if (options.sources.empty()) return Refuse("No source file given.");
    if (options.output.empty()) return Refuse("No output file given (-o FILE).");
    if (options.passes == 2 && options.outputType > kOutputTypeDVD)
      return Refuse("--passes 2 needs -t mpeg1, vcd, mpeg2, svcd or dvd (AVI output takes --two-pass).");
    if (!options.discImage.empty() && !TypeHasDiscImage(options.outputType))
      return Refuse("--disc-image needs -t vcd, svcd or dvd.");
    if (options.fillDisc && !TypeHasDiscImage(options.outputType)) return Refuse("--fill needs -t vcd, svcd or dvd.");
    if (options.titles && (options.outputType != kOutputTypeDVD || options.discImage.empty()))
      return Refuse("--titles needs -t dvd and --disc-image.");
    if ((options.menu.value_or(false) || !options.menuTitle.empty()) && !options.titles)
      return Refuse("--menu and --menu-title need --titles.");
    if (options.titles && !options.clips.empty())
      return Refuse("--titles makes each whole source a title: give it without --clip.");
    if (options.fillDisc && (options.videoBitrate || options.volumeMode))
      return Refuse("--fill chooses the video bit rate for one disc: give it without --video-bitrate and --volume.");
    if (options.output == "-")
      return Refuse("'-o -' would write to standard output, which tovik-convert does not do; give an output file name.");
    // "-o dvd1" writes dvd1.mpg, as the desktop program's save dialogs name it;
    // a name that is there already (a file, /dev/null) is what the user meant.
    std::error_code error;
    if (!std::filesystem::exists(options.output, error))
      options.output = OutputNameWithExtension(options.output, options.outputType);
  } else if (options.mode == Mode::Info && options.sources.empty()) {
    return Refuse("--info needs at least one source.");
  }
  result.ok = true;
  return result;
}

std::string UsageText() {
  return "Usage: tovik-convert [options] SOURCE... -o OUTPUT\n"
         "       tovik-convert --info SOURCE...\n"
         "       tovik-convert --list-types | --list-profiles | --version | --help\n"
         "\n"
         "Converts the sources, joined in order, into one output file.\n"
         "testsrc[:SECONDS[:WIDTHxHEIGHT[:RATE]]] is the built-in test clip.\n"
         "Short options combine: -yq is -y -q. Settings a type cannot carry are refused\n"
         "before any work; settings that make a valid file but not a standard disc are\n"
         "warned about.\n"
         "\n"
         "  -t, --type TYPE          mpeg1, vcd (default), mpeg2, svcd, dvd, avi, wmv, asf\n"
         "  -o, --output FILE        the output file (not '-'); a new name without an\n"
         "                           extension gets the type's (.mpg, .avi, .wmv, .asf)\n"
         "      --pal, --ntsc        the type's PAL size at 25 frames/s or its NTSC size at\n"
         "                           29.97: 352x288 or 352x240 for mpeg1, vcd, avi, wmv, asf;\n"
         "                           480x576 or 480x480 for svcd; 720x576 or 720x480 for mpeg2,\n"
         "                           dvd. Without them the first source's rate chooses: NTSC for\n"
         "                           23.976, 29.97 and 30 frames/s, PAL for the rest\n"
         "      --size WxH           output frame size (MPEG types: multiples of 16)\n"
         "      --rate R             23.976, 24, 25, 29.97 or 30 frames/s\n"
         "      --video-bitrate K    video bit rate in kbit/s; defaults: mpeg1 1800, vcd 1150,\n"
         "                           mpeg2 6000, svcd 2300, dvd 9800, avi/wmv/asf 1800\n"
         "      --max-video-bitrate K  highest video bit rate of MPEG-2 in kbit/s; defaults:\n"
         "                           mpeg2 7000, svcd 2376, dvd 9800 (raised to --video-bitrate\n"
         "                           when only that is given)\n"
         "      --audio-bitrate K    Layer II stereo: 64, 96, 112, 128, 160, 192, 224 (default),\n"
         "                           256, 320 or 384 kbit/s\n"
         "      --quality 0..3       motion search: 0 normal and fast (default) ... 3 very high\n"
         "      --fit 0..5           where the picture goes in the frame:\n"
         "                           0 full width, the middle 68% of the height\n"
         "                           1 83% of the width and 84% of the height, centred\n"
         "                           2 the middle two thirds of the width, full height\n"
         "                           3 the whole source stretched over the frame\n"
         "                           4 the --crop box stretched over the frame\n"
         "                           5 the whole source with its shape kept, black bars where\n"
         "                             needed (default)\n"
         "      --aspect A           display aspect of mpeg2, svcd and dvd: 4:3 or 16:9; default\n"
         "                           16:9 for a source shown at 16:9 or wider, else 4:3\n"
         "      --field-order F      how the sources were shot, where they do not say or are\n"
         "                           wrong: auto (as they say; default), progressive, tff (top\n"
         "                           field first) or bff (bottom field first)\n"
         "      --deinterlace D      interlaced sources in progressive outputs (vcd, mpeg1, avi,\n"
         "                           wmv, asf): auto (made whole; the first field where the\n"
         "                           output is no taller than one; default), on (every source)\n"
         "                           or off (resized as they are)\n"
         "      --crop L,T,R,B       crop box as fractions of the source frame (implies --fit 4)\n"
         "      --filter 0..12       resampling filter for fitting: 0 nearest, 1-4 bilinear\n"
         "                           (default 2), 5-6 cubic, 7-12 the same in two stages\n"
         "      --volume V           split into volumes: none, 730, 790, 650, 700 or a size in MB;\n"
         "                           default 730 for mpeg1, vcd, mpeg2, svcd, avi; none for dvd.\n"
         "                           Volume 2 of out.mpg is out_02.mpg\n"
         "      --clip START-[END]   convert only this range, HH:MM:SS[.FF] each; no END means\n"
         "                           to the end (repeatable; ranges that meet are joined)\n"
         "      --pulldown           3:2 pulldown (mpeg2, svcd, dvd): film at 23.976 frames/s is\n"
         "                           coded as it is and shown at 29.97 (NTSC); with --ntsc or\n"
         "                           --rate 29.97 the pictures are taken at 23.976\n"
         "      --flat-matrix        flat non-intra quantiser matrix\n"
         "      --passes 1|2         MPEG types: 2 codes the video twice, the second time with\n"
         "                           each picture's share of the bit rate from the first\n"
         "                           (statistics in OUTPUT.pass while it runs); default 1\n"
         "      --disc-image NAME    then make a disc image: NAME.bin/.cue for VCD and SVCD (one per\n"
         "                           volume), a NAME/VIDEO_TS folder and NAME.iso for DVD; the tools'\n"
         "                           output goes to NAME.log\n"
         "      --chapters MIN       DVD image: a chapter mark every MIN minutes (default 5)\n"
         "      --label TEXT         DVD image: the volume label (default: from NAME)\n"
         "      --titles             DVD image: each source its own title (OUTPUT_title01.mpg ...),\n"
         "                           with chapters within each, instead of one joined title\n"
         "      --menu, --no-menu    --titles: a title menu (a button per film with a picture from\n"
         "                           it, \"Play all\"), or none; default: a menu for two titles or more\n"
         "      --menu-title TEXT    the heading of the title menu\n"
         "      --fill DISC          choose the video bit rate so that the disc is filled (97 to\n"
         "                           100 %) and never overflows: dvd5, dvd9, cd700, cd800 or a\n"
         "                           size in MB; one volume\n"
         "      --profile N|NAME     Windows Media profile (wmv, asf): its frame size and bit rates\n" +
         AviUsageText() +
         "  -y, --yes                answer Yes to every question (replace existing files and\n"
         "                           remove old later volumes of the same name)\n"
         "  -n, --no                 answer No to every question\n"
         "  -q, --quiet              no progress bar and no summary\n"
         "  -v, --verbose            also show the engine's and FFmpeg's information lines\n"
         "      --info               describe each source (size, rate, length, shape, codecs, sound)\n"
         "                           and exit\n"
         "      --list-types         list the output types and exit\n"
         "      --list-profiles      list the Windows Media profiles and exit\n"
         "      --version            program and library versions\n"
         "  -h, --help               this text\n"
         "\n"
         "Expert options:\n"
         "      --dct 0..2           transform implementation (default 0)\n"
         "      --cpu 0..3           processor variant of the engine's inner loops (default 0)\n"
         "      --vbv N              video buffer size in units of 16 kbit; defaults: vcd 20,\n"
         "                           svcd and dvd 112, others 23\n"
         "      --mux-margin PCT     multiplexer rate margin in percent; defaults: vcd 1.4,\n"
         "                           svcd 5.6, dvd 114.15, others 0\n"
         "\n"
         "Exit codes: 0 success; 1 the conversion failed (a file written is closed but\n"
         "partial); 2 usage error or refused settings; 3 finished, but the source ended\n"
         "before its last frame; 130 stopped by Ctrl-C, 143 stopped by SIGTERM (the file\n"
         "written so far is complete and playable).\n";
}

}  // namespace tovik::cli
