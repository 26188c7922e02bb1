#pragma once
// Where a picture stands in the fixed GOP structure (N = 15, M = 3) and when
// it is decoded and shown, by its coded or display index within the volume.
#include "mpeg/video/stream_parameters.h"

namespace tovik {

// The lowest display index of the GOP that coded picture c belongs to, which
// is also the coded index of its I picture.
int GopStartFor(int codedIndex);

// I, P or B (1, 2, 3) for coded picture c, as long as the frame limit is not reached.
int PictureTypeAt(int codedIndex);

// Seconds from the start of the volume.
double DecodingSeconds(const VideoStreamParameters& params, int codedIndex);
double PresentationSeconds(const VideoStreamParameters& params, int displayIndex);

}  // namespace tovik
