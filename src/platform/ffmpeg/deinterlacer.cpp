/*
 * Runs pictures in the frame layout (BGR0, bottom row first) through a libavfilter chain of
 * buffer, bwdif, format and buffersink, flipping rows on the way in and out. Open builds the chain
 * for one picture size and field order, then Push feeds pictures, Finish marks the end of input
 * and Pull takes deinterlaced pictures out. Close frees everything and is called before every Open
 * and on each failed Open.
 */
#include "platform/ffmpeg/deinterlacer.h"

#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "platform/ffmpeg/ffmpeg_library.h"

namespace tovik {

Deinterlacer::Deinterlacer() = default;

Deinterlacer::~Deinterlacer() { Close(); }

void Deinterlacer::Close() {
  avfilter_graph_free(&graph_);
  av_frame_free(&frame_);
  // The filter contexts belong to the graph and are freed with it, so here they are only
  // forgotten.
  source_ = sink_ = nullptr;
  // Timestamps start again at 0 for the next graph.
  next_ = 0;
}

bool Deinterlacer::Open(int32_t width, int32_t height, bool topFirst, std::string& error) {
  Close();
  width_ = width;
  height_ = height;
  topFirst_ = topFirst;
  RouteFfmpegLogging();
  const AVFilter* buffer = avfilter_get_by_name("buffer");
  const AVFilter* sink = avfilter_get_by_name("buffersink");
  const AVFilter* bwdif = avfilter_get_by_name("bwdif");
  if (!buffer || !sink || !bwdif) {
    error = "libavfilter has no bwdif filter";
    return false;
  }
  graph_ = avfilter_graph_alloc();
  frame_ = av_frame_alloc();
  if (!graph_ || !frame_) {
    error = "out of memory";
    Close();
    return false;
  }
  graph_->nb_threads = 1;
  // Describes the pictures Push hands in: BGR0 of the given size, square pixels, with each pts
  // counting one tick of 1/25.
  const std::string sourceArguments = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                                      ":pix_fmt=" + std::to_string(AV_PIX_FMT_BGR0) + ":time_base=1/25:pixel_aspect=1/1";
  AVFilterContext* deinterlace = nullptr;
  AVFilterContext* format = nullptr;
  // send_frame gives one picture out per picture in, parity names the field that comes first, and
  // deint=all treats every picture as interlaced.
  const std::string parity = topFirst ? "mode=send_frame:parity=tff:deint=all" : "mode=send_frame:parity=bff:deint=all";
  if (avfilter_graph_create_filter(&source_, buffer, "in", sourceArguments.c_str(), nullptr, graph_) < 0 ||
      avfilter_graph_create_filter(&deinterlace, bwdif, "bwdif", parity.c_str(), nullptr, graph_) < 0 ||
      avfilter_graph_create_filter(&format, avfilter_get_by_name("format"), "format", "pix_fmts=bgr0", nullptr,
                                   graph_) < 0 ||
      avfilter_graph_create_filter(&sink_, sink, "out", nullptr, nullptr, graph_) < 0 ||
      avfilter_link(source_, 0, deinterlace, 0) < 0 || avfilter_link(deinterlace, 0, format, 0) < 0 ||
      avfilter_link(format, 0, sink_, 0) < 0 || avfilter_graph_config(graph_, nullptr) < 0) {
    error = "the bwdif filter could not be set up for " + std::to_string(width) + "x" + std::to_string(height) +
            " pictures";
    Close();
    return false;
  }
  return true;
}

bool Deinterlacer::Push(const uint8_t* frame) {
  if (!graph_) return false;
  AVFrame* in = av_frame_alloc();
  if (!in) return false;
  in->format = AV_PIX_FMT_BGR0;
  in->width = width_;
  in->height = height_;
  in->pts = next_++;
  bool ok = av_frame_get_buffer(in, 0) >= 0;
  // The frame layout is bottom-up; the filter's pictures are top-down.
  const size_t rowBytes = static_cast<size_t>(width_) * 4;
  for (int32_t y = 0; ok && y < height_; ++y)
    std::memcpy(in->data[0] + static_cast<ptrdiff_t>(y) * in->linesize[0],
                frame + static_cast<ptrdiff_t>(height_ - 1 - y) * static_cast<ptrdiff_t>(rowBytes), rowBytes);
  // With KEEP_REF the source takes its own reference, so in is freed here whether adding succeeded
  // or not.
  ok = ok && av_buffersrc_add_frame_flags(source_, in, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
  av_frame_free(&in);
  return ok;
}

// An empty frame tells the source the input has ended, so Pull can then drain the pictures bwdif
// still holds back.
bool Deinterlacer::Finish() { return graph_ && av_buffersrc_add_frame_flags(source_, nullptr, 0) >= 0; }

bool Deinterlacer::Pull(uint8_t* out) {
  if (!graph_) return false;
  av_frame_unref(frame_);
  // This also fails when the sink has nothing ready yet, not only on errors.
  if (av_buffersink_get_frame(sink_, frame_) < 0) return false;
  if (frame_->width != width_ || frame_->height != height_) return false;
  const size_t rowBytes = static_cast<size_t>(width_) * 4;
  // Filter row 0 is the top row, so for a height of 576 it lands in out's row 575.
  for (int32_t y = 0; y < height_; ++y)
    std::memcpy(out + static_cast<ptrdiff_t>(height_ - 1 - y) * static_cast<ptrdiff_t>(rowBytes),
                frame_->data[0] + static_cast<ptrdiff_t>(y) * frame_->linesize[0], rowBytes);
  return true;
}

}  // namespace tovik
