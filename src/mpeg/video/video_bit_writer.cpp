#include "mpeg/video/video_bit_writer.h"

namespace tovik {

BitWriter& VideoBitWriter() {
  static BitWriter writer;
  return writer;
}

}  // namespace tovik
