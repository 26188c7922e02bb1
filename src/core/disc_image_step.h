#pragma once
// The step after a disc-type conversion that makes the image to burn, shared
// by the front ends: it finds the volumes the conversion wrote and hands them
// to the disc tools.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/disc_menu.h"
#include "core/job.h"
#include "platform/disctools/disc_image.h"

namespace tovik {

struct DiscImageRequest {
  std::string name;         // the image's path without extension
  int nChapterMinutes = 5;  // DVD: a chapter mark every this many minutes
  std::string label;        // DVD volume label; empty: made from the name
  // When it becomes true the running tool is ended and the image removed.
  const std::atomic<bool>* pCancel = nullptr;
  // DVD of titles: a title menu, its pages made through encodeMenuPage.
  bool bMenu = false;
  std::string menuTitle{};
  EncodeMenuPage encodeMenuPage{};
};

// True when the type can have a disc image (VCD, SVCD, DVD).
bool TypeHasDiscImage(int outputType);

// The image name that goes with an output file: its path without the extension.
std::string DiscImageNameOf(const std::string& outputFile);

// The output and the volumes after it that were written since `started`; an
// older file of a volume's name is left from an earlier, longer run.
std::vector<std::string> VolumesWrittenSince(const std::string& output, std::time_t started);

// Builds the image of a conversion's `volumes` (volume 1 first, the files of
// `settings.szOutputFile`) from `framesWritten` frames; `made` lists the files
// made. False (message shown, naming the tool) when a tool is missing or
// fails, or quietly when cancelled; the MPEG files stay.
bool MakeDiscImageOfConversion(const _VID_ENC_SETTINGS& settings, const std::vector<std::string>& volumes,
                               int32_t framesWritten, const DiscImageRequest& request,
                               std::vector<std::string>& made);

// The same for a DVD of several titles, each made from its own conversion,
// with the title menu when the request asks for it; `settings` are those of
// the first (standard, shape, output name).
bool MakeDiscImageOfTitles(const _VID_ENC_SETTINGS& settings, const std::vector<DiscTitle>& titles,
                           const DiscImageRequest& request, std::vector<std::string>& made);

}  // namespace tovik
