#pragma once
// The Windows Media output profiles: one fixed table, from a dial-up modem to
// high-quality local playback. A job stores the position of its profile in
// nWmvProfileIndex; the position never changes meaning.
#include <cstdint>
#include <string>
#include <vector>

struct _WMV_PROFILE {
  const char* szName;  // as the profile chooser shows it
  int32_t nVideoKbps;
  int32_t nWidth;
  int32_t nHeight;
  int32_t nFrameRateCap;  // pictures per second at most
  int32_t nKeyFrameSeconds;
  int32_t nAudioKbps;
  int32_t nSampleRate;
  int32_t nChannels;
};

// The profile at index, or null for an index outside the table.
const _WMV_PROFILE* FindWmvProfile(int32_t index);
int32_t WmvProfileCount();

// The profile names in table order; empty when this build cannot write
// Windows Media files, so that no Windows Media job can be set up.
void WmvListProfiles(std::vector<std::string>& list);
