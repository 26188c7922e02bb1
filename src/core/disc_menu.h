#pragma once
// The title menu of a DVD of several titles: its pages drawn (the disc's
// title, a thumbnail a tenth into each film and its name, "Play all", "Back"
// and "Next"), then made into menu streams by the front end's conversion.
#include <functional>
#include <string>
#include <vector>

#include "core/job.h"
#include "platform/disctools/disc_image.h"

namespace tovik {

// Converts page `page`'s picture (a PNG, square pixels at the shown size) into
// a short DVD stream with silent sound in the titles' standard and shape;
// returns the stream's file, empty (message shown) when it fails.
using EncodeMenuPage = std::function<std::string(int page, const std::string& picture)>;

// How many pages a menu of `films` films has.
int MenuPageCount(size_t films);

// The pages of the title menu of `titles` (each with its file and name),
// drawn into `folder` and encoded through `encode`; false (message shown)
// when a page cannot be made.
bool MakeDiscMenu(const _VID_ENC_SETTINGS& settings, const std::vector<DiscTitle>& titles, const std::string& title,
                  const std::string& folder, const EncodeMenuPage& encode, std::vector<DiscMenuPage>& pages);

}  // namespace tovik
