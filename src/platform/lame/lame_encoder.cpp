#include "platform/lame/lame_encoder.h"

#include <cstdio>

#include "platform/lame/lame_library.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

// The library's messages, shown as they come; they do not end the job.
void ShowLameError(const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  ShowError(text, "Lame Error");
}

// Enough for the frames one call can give back, with the library's own margin.
size_t OutputRoom(int32_t samples) { return size_t(samples) * 5 / 4 + 7200; }

constexpr int32_t kDecoderDelay = 528 + 1;

}  // namespace

bool LameEncoder::Create() {
  Close();
  const lame::Library* library = lame::Loaded();
  if (!library) return false;
  context_ = library->init();
  if (!context_) return false;
  library->setErrorf(context_, &ShowLameError);
  // Raw frames only: no tag frame at the front of the stream.
  library->setWriteVbrTag(context_, 0);
  return true;
}

bool LameEncoder::InitParams() {
  const lame::Library* library = lame::Loaded();
  return library && context_ && library->initParams(context_) >= 0;
}

bool LameEncoder::Encode(const int16_t* left, const int16_t* right, int32_t n, std::vector<uint8_t>& out) {
  const lame::Library* library = lame::Loaded();
  if (!library || !context_ || n < 0) return false;
  const size_t start = out.size();
  out.resize(start + OutputRoom(n));
  const int written = library->encodeBuffer(context_, left, right, n, out.data() + start, int(out.size() - start));
  out.resize(start + (written > 0 ? size_t(written) : 0));
  return written >= 0;
}

bool LameEncoder::Flush(std::vector<uint8_t>& out) {
  const lame::Library* library = lame::Loaded();
  if (!library || !context_) return false;
  const size_t start = out.size();
  out.resize(start + 7200 + 2 * 1152 * 2);
  const int written = library->encodeFlush(context_, out.data() + start, int(out.size() - start));
  out.resize(start + (written > 0 ? size_t(written) : 0));
  return written >= 0;
}

int32_t LameEncoder::DecodedDelay() const {
  const lame::Library* library = lame::Loaded();
  if (!library || !context_) return 0;
  return library->getEncoderDelay(context_) + kDecoderDelay;
}

void LameEncoder::Close() {
  if (context_)
    if (const lame::Library* library = lame::Loaded()) library->close(context_);
  context_ = nullptr;
}

}  // namespace tovik
