#pragma once
// Decoded pictures into 32-bit rows: blue, green, red and a fourth byte of 0.
// A picture of the common 4:2:0 or 4:2:2 kinds at its own size is converted
// band by band, so that the fourth bytes are cleared while the rows are in
// the cache. (The other processor decodes the next pictures meanwhile.)
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace tovik {

// Clears the fourth byte of width pixels in each of height rows.
void ClearFourthBytes(uint8_t* firstRow, int32_t width, int32_t height, ptrdiff_t pitch);

class PictureConverter {
 public:
  PictureConverter() = default;
  ~PictureConverter() { Reset(); }
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  // Converts frame (its pixels read as format) to width x height rows from
  // firstRow on, pitch apart (negative: bottom-up). configure sets a scaler's
  // colours; it is called before every use and should change only what differs.
  bool Convert(const AVFrame* frame, AVPixelFormat format, int32_t width, int32_t height, uint8_t* firstRow,
               ptrdiff_t pitch, const std::function<void(SwsContext*)>& configure);
  void Reset();

 private:
  bool ConvertInBands(const AVFrame* frame, AVPixelFormat format, int32_t width, int32_t height, uint8_t* firstRow,
                      ptrdiff_t pitch, const std::function<void(SwsContext*)>& configure);
  bool ConvertWhole(const AVFrame* frame, AVPixelFormat format, int32_t width, int32_t height, uint8_t* firstRow,
                     ptrdiff_t pitch, const std::function<void(SwsContext*)>& configure);

  SwsContext* scaler_ = nullptr;
  std::vector<uint8_t> scratch_;
};

}  // namespace tovik
