#pragma once
// Decoded pictures into 32-bit rows: blue, green, red and a fourth byte of 0.
// A picture of the common 4:2:0 or 4:2:2 kinds at its own size is converted
// as two pictures at once, the lower half on a helper thread (decoders that
// run on one thread leave the other processor idle meanwhile), band by band
// so that the fourth bytes are cleared while the rows are in the cache.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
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
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  // Converts frame (its pixels read as format) to width x height rows from
  // firstRow on, pitch apart (negative: bottom-up). configure sets a scaler's
  // colours; it is called before every use and should change only what differs.
  bool Convert(const AVFrame* frame, AVPixelFormat format, int32_t width, int32_t height, uint8_t* firstRow,
               ptrdiff_t pitch, const std::function<void(SwsContext*)>& configure);
  void Reset();
  // A decoder that decodes several frames at once keeps the other processor
  // busy already: its pictures are converted on the caller's thread alone.
  void UseHelper(bool use) { useHelper_ = use; }

 private:
  // Converts rows [top, top + rows) of the frame as a picture of its own.
  bool ConvertPart(int part, const AVFrame* frame, AVPixelFormat format, int32_t top, int32_t rows, int32_t width,
                   uint8_t* firstRow, ptrdiff_t pitch, const std::function<void(SwsContext*)>& configure);
  bool ConvertWhole(const AVFrame* frame, AVPixelFormat format, int32_t width, int32_t height, uint8_t* firstRow,
                     ptrdiff_t pitch, const std::function<void(SwsContext*)>& configure);
  // Runs job on the helper thread (started on first use).
  void StartHelper(std::function<void()> job);
  void WaitForHelper();
  void StopHelper();

  SwsContext* scalers_[2] = {nullptr, nullptr};
  std::vector<uint8_t> scratch_;
  std::thread helper_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> job_;
  bool busy_ = false;
  bool stop_ = false;
  bool useHelper_ = true;
};

}  // namespace tovik
