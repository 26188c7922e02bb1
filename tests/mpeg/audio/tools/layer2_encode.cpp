// Encodes 16-bit stereo PCM (a WAV file or raw little-endian samples) to a
// Layer II elementary stream with the engine's encoder.
//   layer2_encode [--bitrate KBPS] [--rate HZ] [--raw] INPUT OUTPUT
// A WAV file's own rate is used; --rate applies to raw input (default 44100).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mpeg/audio/layer2_encoder.h"
#include "mpeg/audio/layer2_tables.h"
#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/unit_queue.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: layer2_encode [--bitrate KBPS] [--rate HZ] [--raw] INPUT OUTPUT\n");
  return 2;
}

uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Finds the "fmt " and "data" chunks; leaves the file at the first sample.
bool ReadWavHeader(FILE* file, int& rate, long& dataBytes) {
  unsigned char riff[12];
  if (std::fread(riff, 1, 12, file) != 12 || std::memcmp(riff, "RIFF", 4) || std::memcmp(riff + 8, "WAVE", 4))
    return false;
  bool haveFormat = false;
  for (;;) {
    unsigned char chunk[8];
    if (std::fread(chunk, 1, 8, file) != 8) return false;
    const long size = static_cast<long>(Le32(chunk + 4));
    if (!std::memcmp(chunk, "fmt ", 4)) {
      unsigned char fmt[16];
      if (size < 16 || std::fread(fmt, 1, 16, file) != 16) return false;
      if (Le16(fmt) != 1 || Le16(fmt + 2) != 2 || Le16(fmt + 14) != 16) {
        std::fprintf(stderr, "layer2_encode: only 16-bit stereo PCM WAV files are supported\n");
        return false;
      }
      rate = static_cast<int>(Le32(fmt + 4));
      haveFormat = true;
      if (std::fseek(file, size - 16 + (size & 1), SEEK_CUR)) return false;
    } else if (!std::memcmp(chunk, "data", 4)) {
      dataBytes = size;
      return haveFormat;
    } else if (std::fseek(file, size + (size & 1), SEEK_CUR)) {
      return false;
    }
  }
}

bool Drain(FILE* out) {
  unsigned char bytes[65536];
  int n;
  while ((n = tovik::audioWriter.takeBytes(bytes, sizeof bytes)) > 0)
    if (std::fwrite(bytes, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) return false;
  AudioUnit unit;
  while (tovik::takeQueuedAudioUnit(unit)) {
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int bitrate = 224, rate = 44100;
  bool raw = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--bitrate" && i + 1 < argc)
      bitrate = std::atoi(argv[++i]);
    else if (arg == "--rate" && i + 1 < argc)
      rate = std::atoi(argv[++i]);
    else if (arg == "--raw")
      raw = true;
    else
      files.push_back(arg);
  }
  if (files.size() != 2) return Usage();

  int bitrateIndex = 0;
  for (int i = 1; i < 15; ++i)
    if (tovik::kLayer2Bitrates[i] == bitrate) bitrateIndex = i;
  if (bitrateIndex == 0) {
    std::fprintf(stderr, "layer2_encode: %d kbit/s is not a Layer II bit rate\n", bitrate);
    return 2;
  }

  FILE* in = std::fopen(files[0].c_str(), "rb");
  if (!in) {
    std::perror(files[0].c_str());
    return 1;
  }
  long dataBytes = -1;
  if (!raw && !ReadWavHeader(in, rate, dataBytes)) {
    std::fprintf(stderr, "layer2_encode: %s is not a usable WAV file\n", files[0].c_str());
    return 1;
  }
  FILE* out = std::fopen(files[1].c_str(), "wb");
  if (!out) {
    std::perror(files[1].c_str());
    return 1;
  }

  tovik::Layer2Settings settings;
  settings.bitrateIndex = bitrateIndex;
  settings.samplingRateHz = rate;
  if (!tovik::Layer2Start(settings)) return 1;

  std::vector<int16_t> storage(1 << 16);
  tovik::AudioSampleBuffer buffer{storage.data(), static_cast<int>(storage.size()), 0};
  long left = dataBytes < 0 ? -1 : dataBytes / 2;
  bool ok = true;
  for (;;) {
    const long room = buffer.capacity - buffer.fill;
    const long want = left < 0 ? room : std::min(room, left);
    unsigned char bytes[2 * 65536];
    const size_t got = want > 0 ? std::fread(bytes, 2, static_cast<size_t>(want), in) : 0;
    for (size_t i = 0; i < got; ++i)
      buffer.values[buffer.fill++] = static_cast<int16_t>(Le16(bytes + 2 * i));
    if (left >= 0) left -= static_cast<long>(got);
    const bool end = got == 0;
    ok = tovik::Layer2EncodeWaitingFrames(buffer, end) && Drain(out);
    if (!ok || end) break;
  }
  const int frames = tovik::Layer2FramesCoded();
  tovik::Layer2Finish();
  ok = ok && Drain(out);
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  tovik::audioWriter.close();
  if (!ok) {
    std::fprintf(stderr, "layer2_encode: encoding failed\n");
    return 1;
  }
  std::printf("%d frames\n", frames);
  return 0;
}
