#include "mpeg/video/coding_order.h"

#include <algorithm>

#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/video_state.h"

namespace tovik {
namespace {

// T2 is 1.5 × T1, so PulldownTime gives 0, T1, T1 + T2 and 2T1 + T2 for n = 0 to 3.
constexpr double kPulldownT1 = 1001.0 / 30000.0;
constexpr double kPulldownT2 = 0.05005;

// Display times advance alternately by one and by one and a half field pairs.
double PulldownTime(int n) { return (n / 2) * (kPulldownT1 + kPulldownT2) + (n % 2 ? kPulldownT1 : 0); }

}  // namespace

int GopStartFor(int codedIndex) {
  constexpr int N = kGopLength, M = kAnchorDistance;
  // With N = 15 and M = 3, index 12 gives max(0, -2) = 0 and index 13 gives 15 - 2 = 13.
  return std::max(0, N * ((codedIndex + M - 1) / N) - (M - 1));
}

int PictureTypeAt(int codedIndex) {
  if (codedIndex == 0) return kIPicture;
  if ((codedIndex - 1) % kAnchorDistance != 0) return kBPicture;
  return codedIndex == GopStartFor(codedIndex) ? kIPicture : kPPicture;
}

double DecodingSeconds(const VideoStreamParameters& params, int codedIndex) {
  return params.pulldown ? PulldownTime(codedIndex) : codedIndex / params.frameRate;
}

double PresentationSeconds(const VideoStreamParameters& params, int displayIndex) {
  return params.pulldown ? PulldownTime(displayIndex + 1) : (displayIndex + 1) / params.frameRate;
}

}  // namespace tovik
