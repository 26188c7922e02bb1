#include "mpeg/video/video_state.h"

namespace tovik {

VideoState gVideo;

}  // namespace tovik
