#include "media/picture_area.h"

#include <cmath>

namespace tovik {
namespace {

int32_t EvenNearest(double value) { return static_cast<int32_t>(std::lround(value / 2)) * 2; }

}  // namespace

PictureArea ShapeKeepingArea(int32_t w, int32_t h, double sampleAspect, int32_t W, int32_t H, double displayAspect) {
  const PictureArea whole{0, 0, W, H};
  if (!(sampleAspect > 0) || !(displayAspect > 0) || w <= 0 || h <= 0 || W <= 0 || H <= 0) return whole;
  const double pictureAspect = w * sampleAspect / h;
  // The sample aspects of ITU-R BT.601 and of square-derived frames (12:11 or
  // 16:15 for PAL 4:3) differ by 2.3 %: bars of a few rows would cost a
  // resample of every frame and show nothing anyone sees.
  if (std::abs(pictureAspect / displayAspect - 1) <= kSameShapeTolerance) return whole;
  PictureArea area = whole;
  if (pictureAspect > displayAspect)
    area.nHeight = EvenNearest(H * displayAspect / pictureAspect);
  else
    area.nWidth = EvenNearest(W * pictureAspect / displayAspect);
  // A sliver of a picture is not worth showing: keep at least 2 x 2.
  if (area.nWidth < 2 || area.nHeight < 2) return whole;
  area.nLeft = (W - area.nWidth) / 4 * 2;
  area.nTop = (H - area.nHeight) / 4 * 2;
  return area;
}

}  // namespace tovik
