#pragma once
// Makes whole pictures of interlaced ones through libavfilter's bwdif, one
// picture out for each picture in (no rate doubling). Pictures are in the
// frame layout (32 bits a pixel, blue-green-red-0, bottom row first). The
// filter looks one picture ahead: the picture pushed before the last comes
// out, and the last comes out after Finish.
#include <cstdint>
#include <string>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

namespace tovik {

class Deinterlacer {
 public:
  Deinterlacer();
  ~Deinterlacer();
  Deinterlacer(const Deinterlacer&) = delete;
  Deinterlacer& operator=(const Deinterlacer&) = delete;

  // Starts afresh for pictures of width x height shot top (or bottom) field
  // first. False, error saying why, when the filter cannot be set up.
  bool Open(int32_t width, int32_t height, bool topFirst, std::string& error);
  void Close();
  bool Push(const uint8_t* frame);
  // No more pictures: the last one pushed can come out.
  bool Finish();
  // The next whole picture into out (width * height * 4 bytes); false when
  // none is ready.
  bool Pull(uint8_t* out);

 private:
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* frame_ = nullptr;
  int32_t width_ = 0, height_ = 0;
  int64_t next_ = 0;
  bool topFirst_ = true;
};

}  // namespace tovik
