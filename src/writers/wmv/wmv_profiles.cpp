/*
 * Holds the fixed Windows Media profile table and answers lookups into it. FindWmvProfile checks
 * an index against WmvProfileCount. WmvListProfiles gives the names in table order, or an empty
 * list when WindowsMediaAvailable reports that no writer can be made.
 */
#include "writers/wmv/wmv_profiles.h"

#include <iterator>

#include "platform/ffmpeg/windows_media_writer.h"

namespace {

// The sound never goes below 24 kbit/s: WMA 2 codes nothing smaller.
constexpr _WMV_PROFILE kProfiles[] = {
    {"Dial-up modem, 56 kbit/s", 28, 176, 144, 15, 10, 24, 16000, 1},
    {"ISDN line, 128 kbit/s", 96, 240, 176, 15, 10, 32, 22050, 1},
    {"Broadband, 256 kbit/s", 208, 320, 240, 25, 8, 48, 32000, 2},
    {"Broadband, 512 kbit/s", 448, 320, 240, 30, 8, 64, 44100, 2},
    {"Broadband, 768 kbit/s", 672, 480, 360, 30, 6, 96, 44100, 2},
    {"Local network, 1.5 Mbit/s", 1372, 640, 480, 30, 5, 128, 44100, 2},
    {"Local playback, good quality, 2 Mbit/s", 1872, 640, 480, 30, 5, 128, 44100, 2},
    {"Local playback, high quality, 3 Mbit/s", 2840, 640, 480, 30, 4, 160, 44100, 2},
};

}  // namespace

const _WMV_PROFILE* FindWmvProfile(int32_t index) {
  // Both ends are checked, so -1, or the count itself (8 rows here), gives null instead of reading
  // outside the table.
  return index >= 0 && index < WmvProfileCount() ? &kProfiles[index] : nullptr;
}

int32_t WmvProfileCount() { return static_cast<int32_t>(std::size(kProfiles)); }

void WmvListProfiles(std::vector<std::string>& list) {
  // The list is cleared first, so an unavailable writer leaves it empty instead of holding an
  // earlier call's names.
  list.clear();
  if (!tovik::WindowsMediaAvailable()) return;
  for (const _WMV_PROFILE& profile : kProfiles) list.emplace_back(profile.szName);
}
