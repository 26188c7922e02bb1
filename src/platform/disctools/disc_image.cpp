#include "platform/disctools/disc_image.h"

#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform/disctools/child_process.h"
#include "platform/disctools/dvd_authoring_xml.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

constexpr size_t kMaxLabelChars = 32;

struct Tool {
  const char* program;
  const char* package;
};
constexpr Tool kVcdImager{"vcdimager", "vcdimager"};
constexpr Tool kDvdAuthor{"dvdauthor", "dvdauthor"};
constexpr Tool kIsoMaker{"genisoimage", "genisoimage"};
constexpr Tool kSpumux{"spumux", "dvdauthor"};

bool HaveTool(const Tool& tool) {
  if (!FindProgram(tool.program).empty()) return true;
  ShowError(FormatMessage("Cannot make the disc image: %s is not installed (Debian package %s).", tool.program,
                          tool.package));
  return false;
}

bool Run(const DiscImageJob& job, const Tool& tool, const std::vector<std::string>& argv, const std::string& log,
         const std::vector<std::string>& environment = {}, const std::string& input = {},
         const std::string& output = {}) {
  const ToolRun run = RunTool(argv, log, environment, job.pCancel, input, output);
  if (run.bStarted && run.nExitCode == 0 && !run.bCancelled) return true;
  if (run.bCancelled) return false;  // the user asked for it: nothing to report
  if (!run.bStarted)
    ShowError(FormatMessage("Cannot make the disc image: %s could not be started.", tool.program));
  else
    ShowError(FormatMessage("Cannot make the disc image: %s failed (exit code %d); see %s.", tool.program,
                            run.nExitCode, log.c_str()));
  return false;
}

// A file name as a tool's operand: absolute, so that a name starting with '-'
// is not read as an option.
std::string Operand(const std::string& file) { return std::filesystem::absolute(file).string(); }

// dvdauthor runs a file name that ends in '|' as a shell command; such a file
// reaches it through a link of a plain name in a folder of our own. With a
// menu every file does, so that its XML holds only plain names, and the
// folder holds the control files and the menus spumux makes.
class DvdAuthorInputs {
 public:
  ~DvdAuthorInputs() {
    std::error_code error;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
  }
  bool Folder(std::string& folder) {
    if (folder_.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "tovik-dvd-XXXXXX").string();
      if (!mkdtemp(pattern.data())) return false;
      folder_ = pattern;
    }
    folder = folder_;
    return true;
  }
  bool Name(const std::string& file, std::string& operand, bool always = false) {
    operand = Operand(file);
    if (!always && operand.back() != '|') return true;
    std::string folder;
    if (!Folder(folder)) return false;
    const std::string link = folder + FormatMessage("/%zu.mpg", ++links_);
    std::error_code error;
    std::filesystem::create_symlink(operand, link, error);
    operand = link;
    return !error;
  }

 private:
  std::string folder_;
  size_t links_ = 0;
};

bool BuildVideoCd(const DiscImageJob& job, const std::string& log, std::vector<std::string>& made) {
  if (!HaveTool(kVcdImager)) return false;
  for (size_t i = 0; i < job.volumes.size(); ++i) {
    const std::string image = ImageNameOfVolume(job.name, static_cast<int>(i) + 1);
    const std::string cue = image + ".cue", bin = image + ".bin";
    if (!Run(job, kVcdImager,
             {kVcdImager.program, "-t", job.kind == DiscKind::SVCD ? "svcd" : "vcd2", "-c", cue, "-b", bin,
              Operand(job.volumes[i])},
             log))
      return false;
    made.push_back(bin);
    made.push_back(cue);
  }
  return true;
}

// dvdauthor adds titles to a folder that already holds some: start from an
// empty one, asking before an earlier image is replaced.
bool PrepareDvdFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path videoTs = fs::path(folder) / "VIDEO_TS";
  if (fs::exists(videoTs, error)) {
    if (!AskYesNo(FormatMessage("%s already exists Overwrite the file ?", videoTs.c_str()), "Warning")) return false;
    fs::remove_all(videoTs, error);
    fs::remove_all(fs::path(folder) / "AUDIO_TS", error);
    if (error) {
      ShowError(FormatMessage("Cannot replace %s: %s.", videoTs.c_str(), error.message().c_str()));
      return false;
    }
  }
  return true;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

// The menu pages through spumux, then the whole disc from one description.
bool AuthorDvdWithMenu(const DiscImageJob& job, const std::vector<DiscTitle>& titles, const std::string& log,
                       const std::vector<std::string>& environment) {
  if (!HaveTool(kSpumux)) return false;
  DvdAuthorInputs inputs;
  std::string folder;
  if (!inputs.Folder(folder)) {
    ShowError("Cannot make the disc image: no folder for its control files could be made.");
    return false;
  }
  std::vector<std::string> menuFiles;
  for (size_t p = 0; p < job.menuPages.size(); ++p) {
    DiscMenuPage page = job.menuPages[p];
    page.highlight = Operand(page.highlight);
    page.select = Operand(page.select);
    const std::string control = folder + FormatMessage("/menu%zu.xml", p + 1);
    const std::string menu = folder + FormatMessage("/menu%zu.mpg", p + 1);
    if (!WriteText(control, SpumuxXml(page, job.bNtsc))) {
      ShowError(FormatMessage("Cannot make the disc image: %s could not be written.", control.c_str()));
      return false;
    }
    if (!Run(job, kSpumux, {kSpumux.program, "-m", "dvd", "-s", "0", control}, log, environment,
             Operand(page.mpegFile), menu))
      return false;
    menuFiles.push_back(menu);
  }
  std::vector<std::vector<std::string>> titleFiles;
  for (const DiscTitle& title : titles) {
    titleFiles.emplace_back();
    for (const std::string& file : title.files) {
      std::string operand;
      if (!inputs.Name(file, operand, true)) {
        ShowError(FormatMessage("Cannot make the disc image: no link to %s could be made.", file.c_str()));
        return false;
      }
      titleFiles.back().push_back(operand);
    }
  }
  const std::string control = folder + "/dvdauthor.xml";
  if (!WriteText(control, DvdAuthorXml(job.menuPages, menuFiles, titles, titleFiles, job.bNtsc, job.bWide,
                                       job.nChapterMinutes))) {
    ShowError(FormatMessage("Cannot make the disc image: %s could not be written.", control.c_str()));
    return false;
  }
  return Run(job, kDvdAuthor, {kDvdAuthor.program, "-o", Operand(job.name), "-x", control}, log, environment);
}

// Each run of dvdauthor adds one title (in a title set of its own); the disc
// starts with the first.
bool AuthorDvdTitles(const DiscImageJob& job, const std::vector<DiscTitle>& titles, const std::string& log,
                     const std::vector<std::string>& environment, const std::string& standard) {
  DvdAuthorInputs inputs;
  for (const DiscTitle& each : titles) {
    std::vector<std::string> title = {kDvdAuthor.program, "-o",
                                      job.name,           "-t",
                                      "-v",               standard,
                                      "-c",               ChapterMarks(each.dSeconds, job.nChapterMinutes)};
    for (const std::string& file : each.files) {
      std::string operand;
      if (!inputs.Name(file, operand)) {
        ShowError(FormatMessage("Cannot make the disc image: no link to %s could be made.", file.c_str()));
        return false;
      }
      title.push_back(operand);
    }
    if (!Run(job, kDvdAuthor, title, log, environment)) return false;
  }
  return Run(job, kDvdAuthor, {kDvdAuthor.program, "-o", job.name, "-T"}, log, environment);
}

bool BuildDvd(const DiscImageJob& job, const std::string& log, std::vector<std::string>& made) {
  if (!HaveTool(kDvdAuthor) || !HaveTool(kIsoMaker) || !PrepareDvdFolder(job.name)) return false;
  const std::string standard = job.bNtsc ? "ntsc" : "pal";
  const std::vector<std::string> environment = {std::string("VIDEO_FORMAT=") + (job.bNtsc ? "NTSC" : "PAL")};
  std::vector<DiscTitle> titles = job.titles;
  if (titles.empty()) titles.push_back({job.volumes, job.dDurationSeconds, {}});
  if (!job.menuPages.empty()) {
    if (!AuthorDvdWithMenu(job, titles, log, environment)) return false;
  } else if (!AuthorDvdTitles(job, titles, log, environment, standard)) {
    return false;
  }
  made.push_back(job.name + "/VIDEO_TS");
  const std::string iso = job.name + ".iso";
  const std::string label = DiscLabel(job.label.empty() ? std::filesystem::path(job.name).filename().string() : job.label);
  if (!Run(job, kIsoMaker,
           {kIsoMaker.program, "-quiet", "-dvd-video", "-udf", "-V", label, "-o", iso, Operand(job.name)}, log))
    return false;
  made.push_back(iso);
  return true;
}

// What a stopped run leaves is no image to burn: it goes, the log stays.
void RemoveImage(const DiscImageJob& job) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (job.kind == DiscKind::DVD) {
    fs::remove_all(fs::path(job.name) / "VIDEO_TS", error);
    fs::remove_all(fs::path(job.name) / "AUDIO_TS", error);
    fs::remove(job.name, error);  // only when nothing else is in it
    fs::remove(job.name + ".iso", error);
    return;
  }
  for (size_t i = 0; i < job.volumes.size(); ++i) {
    const std::string image = ImageNameOfVolume(job.name, static_cast<int>(i) + 1);
    fs::remove(image + ".bin", error);
    fs::remove(image + ".cue", error);
  }
}

}  // namespace

bool BuildDiscImage(const DiscImageJob& job, std::vector<std::string>& made) {
  made.clear();
  if (job.volumes.empty() || job.name.empty()) return false;
  const std::string log = job.name + ".log";
  std::remove(log.c_str());
  const bool built = job.kind == DiscKind::DVD ? BuildDvd(job, log, made) : BuildVideoCd(job, log, made);
  if (built) made.push_back(log);
  if (!built && job.pCancel && job.pCancel->load()) {
    RemoveImage(job);
    made.clear();
  }
  return built;
}

std::string DiscLabel(const std::string& text) {
  std::string label;
  for (const char c : text) {
    if (label.size() == kMaxLabelChars) break;
    const auto u = static_cast<unsigned char>(c);
    if ((u & 0xC0) == 0x80) continue;  // the rest of a UTF-8 character already replaced
    label += std::isalnum(u) && u < 128 ? static_cast<char>(std::toupper(u)) : '_';
  }
  return label.empty() ? "DVD_VIDEO" : label;
}

std::string ChapterMarks(double seconds, int minutes) {
  std::string marks = "0";
  if (minutes <= 0) return marks;
  for (long mark = 60L * minutes; mark < seconds; mark += 60L * minutes) {
    const long h = mark / 3600, m = mark % 3600 / 60;
    marks += h > 0 ? FormatMessage(",%ld:%02ld:00", h, m) : FormatMessage(",%ld:00", m);
  }
  return marks;
}

std::string ImageNameOfVolume(const std::string& name, int volume) {
  return volume <= 1 ? name : name + FormatMessage("_%02d", volume);
}

}  // namespace tovik
