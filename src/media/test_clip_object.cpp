#include "media/test_clip_object.h"

#include "base/field_order.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "base/frame_layout.h"
#include "media/frame_rate.h"

namespace tovik {

namespace {

constexpr char kPrefix[] = "testsrc";
constexpr double kMaxSeconds = 24.0 * 3600.0;

struct NamedRate {
  const char* text;
  int32_t numerator;
  int32_t denominator;
};
constexpr NamedRate kRates[] = {
    {"23.976", 24000, 1001}, {"24", 24, 1}, {"25", 25, 1}, {"29.97", 30000, 1001}, {"30", 30, 1},
};

// Digits of a 3 x 5 font, one row of three bits per entry, top row first.
constexpr uint8_t kDigitRows[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

bool ParseWholeNumber(const std::string& text, int32_t& value) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::atoi(text.c_str());
  return true;
}

// Frame-layout pixel at picture column x, picture row y (0 = top).
void PutPixel(uint8_t* frame, int32_t width, int32_t height, int32_t x, int32_t y, uint8_t value) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = frame + (static_cast<int64_t>(height - 1 - y) * width + x) * 4;
  p[0] = p[1] = p[2] = value;
  p[3] = 0;
}

// The frame number in white on a black box in the top-left corner.
void DrawFrameNumber(uint8_t* frame, int32_t width, int32_t height, int64_t number) {
  const std::string digits = std::to_string(number);
  const int32_t scale = std::max(1, height / 48);
  const int32_t boxWidth = (static_cast<int32_t>(digits.size()) * 4 + 1) * scale;
  const int32_t boxHeight = 7 * scale;
  for (int32_t y = 0; y < boxHeight; ++y)
    for (int32_t x = 0; x < boxWidth; ++x) PutPixel(frame, width, height, x, y, 0);
  for (size_t d = 0; d < digits.size(); ++d) {
    const uint8_t* rows = kDigitRows[digits[d] - '0'];
    const int32_t left = (static_cast<int32_t>(d) * 4 + 1) * scale;
    for (int32_t row = 0; row < 5; ++row)
      for (int32_t column = 0; column < 3; ++column) {
        if (!(rows[row] & (4 >> column))) continue;
        for (int32_t dy = 0; dy < scale; ++dy)
          for (int32_t dx = 0; dx < scale; ++dx)
            PutPixel(frame, width, height, left + column * scale + dx, (row + 1) * scale + dy, 255);
      }
  }
}

}  // namespace

bool IsTestClipPath(const char* path) {
  if (!path || std::strncmp(path, kPrefix, sizeof(kPrefix) - 1) != 0) return false;
  const char next = path[sizeof(kPrefix) - 1];
  return next == '\0' || next == ':';
}

bool ParseTestClipPath(const char* path, TestClipParameters& parameters, std::string& error) {
  parameters = TestClipParameters{};
  if (!IsTestClipPath(path)) {
    error = "not a test clip name";
    return false;
  }
  std::string rest = path + sizeof(kPrefix) - 1;
  std::string fields[3];
  int count = 0;
  while (!rest.empty()) {
    if (count == 3) {
      error = "too many fields (testsrc[:SECONDS[:WIDTHxHEIGHT[:RATE]]])";
      return false;
    }
    rest.erase(0, 1);
    const size_t colon = rest.find(':');
    fields[count++] = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon);
  }
  if (count >= 1) {
    char* end = nullptr;
    const double seconds = std::strtod(fields[0].c_str(), &end);
    if (fields[0].empty() || *end != '\0' || !(seconds > 0.0) || seconds > kMaxSeconds) {
      error = "the length must be a number of seconds above 0 and at most 86400";
      return false;
    }
    parameters.dSeconds = seconds;
  }
  if (count >= 2) {
    const size_t x = fields[1].find('x');
    int32_t width = 0;
    int32_t height = 0;
    if (x == std::string::npos || !ParseWholeNumber(fields[1].substr(0, x), width) ||
        !ParseWholeNumber(fields[1].substr(x + 1), height) || width < 16 || height < 16 ||
        !IsValidFrameSize(width, height)) {
      error = "the size must be WIDTHxHEIGHT, each from 16 to 8192";
      return false;
    }
    parameters.nWidth = width;
    parameters.nHeight = height;
  }
  if (count >= 3) {
    const NamedRate* found = nullptr;
    for (const NamedRate& rate : kRates)
      if (fields[2] == rate.text) found = &rate;
    if (!found) {
      error = "the rate must be one of 23.976, 24, 25, 29.97, 30";
      return false;
    }
    parameters.nRateNumerator = found->numerator;
    parameters.nRateDenominator = found->denominator;
  }
  return true;
}

}  // namespace tovik

TOrvoTestClipObject::~TOrvoTestClipObject() { Close(); }

bool TOrvoTestClipObject::Open(const char* path) {
  Close();
  nStatus = tovik::kStatusOk;
  std::string error;
  if (!tovik::ParseTestClipPath(path, parameters_, error) || !StoreFileName(path)) {
    nStatus = tovik::kStatusCannotOpen;
    return false;
  }
  bOpen = 1;
  return true;
}

bool TOrvoTestClipObject::Prepare() {
  if (!bOpen) return false;
  nStatus = tovik::kStatusOk;
  if (bPrepared) return true;
  nWidth = parameters_.nWidth;
  nHeight = parameters_.nHeight;
  dFrameRate = static_cast<double>(parameters_.nRateNumerator) / parameters_.nRateDenominator;
  dSampleAspect = 0.0;  // drawn for the output frame: it fills any frame
  nFieldOrder = tovik::kFieldOrderProgressive;
  nFrameCount = std::max<int64_t>(
      1, std::llround(parameters_.dSeconds * parameters_.nRateNumerator / parameters_.nRateDenominator));
  nBytesPerSample = 2;
  nChannels = 2;
  nSampleRate = tovik::kTestClipSampleRate;
  nDurationMs = std::max<int64_t>(1, std::llround(parameters_.dSeconds * 1000.0));
  VideoCodecName = "drawn pattern";
  AudioCodecName = "PCM, 16-bit";
  nTrackSampleRate = nSampleRate;
  nTrackChannels = nChannels;
  bPrepared = 1;
  return true;
}

bool TOrvoTestClipObject::Close() {
  parameters_ = tovik::TestClipParameters{};
  return TOrvoVideoObject::Close();
}

bool TOrvoTestClipObject::IsOpen() { return bOpen != 0; }

bool TOrvoTestClipObject::IsWhiteFrame(int64_t index) const {
  // Second s marks the frame that starts nearest to it, k = floor(s*F + 1/2),
  // so a marked picture is never more than half a frame from its tone:
  // k is marked when some whole s has (2k-1)/(2F) <= s < (2k+1)/(2F).
  const int64_t num = parameters_.nRateNumerator;
  const int64_t den = parameters_.nRateDenominator;
  if (index == 0) return true;
  const int64_t second = ((2 * index - 1) * den + 2 * num - 1) / (2 * num);  // first s at or after (2k-1)/(2F)
  return 2 * second * num < (2 * index + 1) * den;
}

int64_t TOrvoTestClipObject::FirstSampleOfFrame(int64_t index) const {
  return tovik::SampleOfFrame(index, tovik::kTestClipSampleRate,
                              {parameters_.nRateNumerator, parameters_.nRateDenominator});
}

bool TOrvoTestClipObject::GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) {
  if (!bPrepared || index >= nFrameCount) return false;
  stride = tovik::FrameStride(nWidth);
  if (!buffer.EnsureSize(static_cast<int32_t>(tovik::FrameBytes(nWidth, nHeight)))) return false;
  auto* frame = reinterpret_cast<uint8_t*>(buffer.Data());
  if (IsWhiteFrame(index)) {
    for (int64_t i = 0; i < static_cast<int64_t>(nWidth) * nHeight; ++i) {
      frame[4 * i] = frame[4 * i + 1] = frame[4 * i + 2] = 255;
      frame[4 * i + 3] = 0;
    }
    return true;
  }
  // Diagonal colour bands that move two pixels a frame, so motion and colour
  // both reach the encoder.
  const int32_t shift = static_cast<int32_t>(index % 256) * 2;
  for (int32_t row = 0; row < nHeight; ++row) {
    const int32_t y = nHeight - 1 - row;
    const auto green = static_cast<uint8_t>((y * 255) / std::max(1, nHeight - 1));
    uint8_t* p = frame + static_cast<int64_t>(row) * stride;
    for (int32_t x = 0; x < nWidth; ++x, p += 4) {
      p[0] = static_cast<uint8_t>((x + shift) & 255);
      p[1] = green;
      p[2] = static_cast<uint8_t>((x + y + 2 * shift) & 255);
      p[3] = 0;
    }
  }
  tovik::DrawFrameNumber(frame, nWidth, nHeight, index);
  return true;
}

bool TOrvoTestClipObject::GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) {
  if (!bPrepared || index >= nFrameCount) return false;
  const int64_t first = FirstSampleOfFrame(index);
  const int64_t count = FirstSampleOfFrame(index + 1) - first;
  if (!buffer.EnsureSize(static_cast<int32_t>(count * 4))) return false;
  auto* out = reinterpret_cast<int16_t*>(buffer.Data());
  for (int64_t i = 0; i < count; ++i) {
    const int64_t inSecond = (first + i) % tovik::kTestClipSampleRate;
    int16_t value = 0;
    if (inSecond < tovik::kTestClipToneSamples)
      value = static_cast<int16_t>(std::lround(
          16000.0 * std::sin(2.0 * std::numbers::pi * tovik::kTestClipToneHz * inSecond / tovik::kTestClipSampleRate)));
    out[2 * i] = value;
    out[2 * i + 1] = value;
  }
  bytes = static_cast<int32_t>(count * 4);
  samples = static_cast<int32_t>(count);
  return true;
}

const char* TOrvoTestClipObject::ReaderName() const { return "built-in test clip"; }
