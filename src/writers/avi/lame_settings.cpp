/*
 * Keeps one _LAME_SETTINGS for the process and codes an AVI volume's MP3 sound. Open copies those
 * settings, loads the library, sets the encoder parameters and records the decoder delay. Encode
 * drops that delay from the start, splits the interleaved values into left and right buffers and
 * codes them. Flush drains the encoder before the volume closes.
 */
#include "writers/avi/lame_settings.h"

#include <algorithm>

#include "platform/messages/messages.h"

namespace {
_LAME_SETTINGS processSettings;
}

_LAME_SETTINGS LameGetSettings() { return processSettings; }
void LameSetSettings(const _LAME_SETTINGS& settings) { processSettings = settings; }

namespace tovik {

bool Mp3Sound::Open() {
  // The settings are copied here, so a LameSetSettings call during a conversion does not reach an
  // open volume.
  settings_ = processSettings;
  if (!LoadLameLibrary()) {
    ShowError("Lame library not loaded");
    return false;
  }
  if (!encoder_.Create()) {
    ShowError("Failed to initialise Lame");
    return false;
  }
  const _LAME_SETTINGS& s = settings_;
  const int32_t parameters[][2] = {
      {0, s.nLameBitrate}, {1, s.nLameQuality}, {2, 44100}, {3, s.nLameStereo}, {4, 2},  {5, 44100}, {6, 98},
      {7, 0},              {8, 0},              {9, 0},     {10, 0},           {17, s.nLameLowpass}, {18, -1},
      {19, s.nLameHighpass}, {20, -1},          {21, 0},    {22, 0},           {23, 0},  {24, 0},    {25, 2},
      {26, 0},             {27, 1},             {36, 1},    {37, 0},           {38, 0},
  };
  bool set = true;
  // SetParameter runs for every pair even after one fails; the combined result is checked once.
  for (const auto& [id, value] : parameters) set = encoder_.SetParameter(id, value) && set;
  if (!set || !encoder_.InitParams()) {
    encoder_.Close();
    ShowError("Failed to initialise Lame");
    return false;
  }
  delayToDrop_ = encoder_.DecodedDelay();
  return true;
}

bool Mp3Sound::Encode(const int16_t* values, int32_t count, std::vector<uint8_t>& out) {
  // Example: a delay of 100 and 1152 values give 576 pairs; 100 are dropped and 476 coded, and
  // later calls drop none. An odd last value is ignored.
  int32_t pairs = count / 2;
  // The decoded sound comes late by the coder's delay, and AVI has no field
  // to say so: leave out as many samples at the start.
  const int32_t dropped = std::min(delayToDrop_, pairs);
  delayToDrop_ -= dropped;
  values += 2 * dropped;
  pairs -= dropped;
  left_.resize(size_t(pairs));
  right_.resize(size_t(pairs));
  for (int32_t i = 0; i < pairs; ++i) {
    left_[size_t(i)] = values[2 * i];
    right_[size_t(i)] = values[2 * i + 1];
  }
  return encoder_.Encode(left_.data(), right_.data(), pairs, out);
}

bool Mp3Sound::Flush(std::vector<uint8_t>& out) { return encoder_.Flush(out); }

// 192 kbit/s gives 24 * 1000 = 24000 bytes per second.
uint32_t Mp3Sound::AverageBytesPerSecond() const { return uint32_t(settings_.nLameBitrate / 8) * 1000; }

std::vector<uint8_t> Mp3Sound::WaveFormat() const {
  // A frame's bytes at this bit rate, without its padding byte.
  const uint16_t blockSize = uint16_t(144 * 1000 * settings_.nLameBitrate / 44100);
  std::vector<uint8_t> f;
  auto u16 = [&](uint16_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
  };
  u16(0x0055);
  u16(2);
  u32(44100);
  u32(AverageBytesPerSecond());
  u16(1);
  u16(0);
  // Size of the extra fields that follow: 2 + 4 + 2 + 2 + 2 = 12 bytes.
  u16(12);
  u16(1);      // ID
  u32(2);      // flags
  u16(blockSize);
  u16(1);      // frames per block
  u16(0);      // codec delay
  return f;
}

}  // namespace tovik
