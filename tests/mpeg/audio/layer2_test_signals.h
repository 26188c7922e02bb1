#pragma once
// Signals, in-process encoding and peer decoding shared by the Layer II tests.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mpeg/mux/unit_queue.h"

namespace layer2test {

// Interleaved stereo 16-bit values.
using Pcm = std::vector<int16_t>;

// A sine on both channels; amplitude relative to full scale.
Pcm Tone(double frequencyHz, double amplitude, int pairs, int rateHz);
// Several tones of different levels plus pink-ish noise, different on each channel.
Pcm MusicLike(int pairs, int rateHz, uint32_t seed);

struct Encoded {
  std::vector<uint8_t> stream;
  std::vector<AudioUnit> units;
};

// Encodes as the engine entry would: a video frame's worth of samples at a
// time, then the rest at the end of the stream.
Encoded Encode(const Pcm& samples, int bitrateKbps, int rateHz, double videoFrameRate = 25.0);

int BitrateIndex(int kbps);

// Decodes a file to interleaved 16-bit stereo with ffmpeg; `errors` receives
// whatever the decoder said (empty for a clean decode).
Pcm DecodeWithFfmpeg(const std::filesystem::path& file, std::string& errors);

// SNR in dB of `decoded` against `original` over the common part, after
// searching the decoder delay (in sample pairs) in 0..maxDelay.
double AlignedSnrDb(const Pcm& original, const Pcm& decoded, int maxDelay, int* delayFound = nullptr);

}  // namespace layer2test
