#pragma once
// Turning finished disc-type MPEG files into images to burn: VCD and SVCD
// through vcdimager (a .bin/.cue pair per volume), DVD through dvdauthor (a
// VIDEO_TS folder with chapter marks) and genisoimage (a UDF .iso).
#include <atomic>
#include <string>
#include <vector>

namespace tovik {

enum class DiscKind { VCD, SVCD, DVD };

// One title of a DVD: its MPEG files, played in turn, and how long they last.
struct DiscTitle {
  std::vector<std::string> files;
  double dSeconds = 0;
  std::string name;  // what the menu calls it
};

// What a menu button does.
enum class DiscMenuAction { PlayTitle, PlayAll, PreviousPage, NextPage };

struct DiscMenuButton {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // in the menu's stored pixels
  DiscMenuAction action = DiscMenuAction::PlayTitle;
  int nTitle = 0;  // PlayTitle: 1-based
};

// One page of the title menu: its still (an MPEG file with silent sound) and
// the button overlays spumux adds to it (PNG, transparent around the frames).
struct DiscMenuPage {
  std::string mpegFile;
  std::string highlight;
  std::string select;
  std::vector<DiscMenuButton> buttons;
};

struct DiscImageJob {
  DiscKind kind = DiscKind::VCD;
  std::vector<std::string> volumes;  // the MPEG files, in order
  std::string name;                  // the image's path without extension
  bool bNtsc = false;                // DVD: the video standard of the title
  double dDurationSeconds = 0;       // DVD: where the chapter marks go
  // DVD: each its own title, chapters within each; empty: the volumes are one title.
  std::vector<DiscTitle> titles;
  // DVD: the title menu's pages; empty: no menu, the disc starts with title 1.
  std::vector<DiscMenuPage> menuPages;
  bool bWide = false;  // DVD: 16:9 titles and menu
  int nChapterMinutes = 5;
  std::string label;                 // DVD volume label; empty: made from the name
  // When it becomes true the running tool is ended and what was made removed.
  const std::atomic<bool>* pCancel = nullptr;
};

// Builds the image; the tools' output goes to name + ".log". True with the
// files made listed in `made`; false (message shown, naming the tool) when a
// tool is missing or fails. The MPEG files are never touched. A cancelled
// run returns false with no message and leaves no image.
bool BuildDiscImage(const DiscImageJob& job, std::vector<std::string>& made);

// A DVD volume label from any text: capitals, digits and '_' only, at most
// 32 characters, never empty.
std::string DiscLabel(const std::string& text);

// dvdauthor's chapter list for a title of `seconds`: a mark at 0 and every
// `minutes` minutes before the end ("0,5:00,10:00,1:00:00").
std::string ChapterMarks(double seconds, int minutes);

// Image name of volume n (1-based): the name itself, then name_02, name_03...
std::string ImageNameOfVolume(const std::string& name, int volume);

}  // namespace tovik
