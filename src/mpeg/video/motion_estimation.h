#pragma once
// Motion estimation for the current P or B picture.

namespace tovik {

// Fills every macroblock record of the current picture (type flags, motion
// type, vectors, prediction error) from gVideo: pictureType, curOrg, the old
// and new source and reference planes, searchRange, params.cpuVariant.
// I pictures: every macroblock intra.
void MotionEstimatePicture();

}  // namespace tovik
