#pragma once
// Motion-compensated prediction of the current picture.

namespace tovik {

// Fills gVideo.pred from the macroblock records and the old/new reference planes.
void PredictPicture();

}  // namespace tovik
