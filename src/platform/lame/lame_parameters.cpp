// The AVI writer sets the MP3 encoder's parameters by number. This table maps
// each number onto the library's own setter; numbers with no setter here
// leave the library's default in place.
#include <iterator>

#include "platform/lame/lame_encoder.h"
#include "platform/lame/lame_library.h"

namespace tovik {
namespace {

using Setter = int (*lame::Library::*)(lame::Context, int);

struct Parameter {
  int32_t id;
  Setter setter;  // null: accepted, library default kept
};

constexpr Parameter kParameters[] = {
    {0, &lame::Library::setBrate},            // bit rate, kbit/s
    {1, &lame::Library::setQuality},          // 1 (best) .. 8 (poor); the library's own 0..9 scale
    {2, &lame::Library::setInSamplerate},     // 44100
    {3, &lame::Library::setMode},             // 0 stereo, 1 joint stereo: the library's own numbers
    {4, &lame::Library::setNumChannels},      // 2
    {5, &lame::Library::setOutSamplerate},    // 44100
    {6, nullptr},                             // the writer's own constant (98); nothing to set
    {7, &lame::Library::setCopyright},        // 0
    {8, &lame::Library::setOriginal},         // 0
    {9, &lame::Library::setErrorProtection},  // 0: no CRC
    {10, nullptr},                            // 0
    {17, &lame::Library::setLowpassFreq},     // Hz; -1 no low-pass filter
    {18, nullptr},                            // low-pass width: -1, the library's default
    {19, &lame::Library::setHighpassFreq},    // Hz; -1 no high-pass filter
    {20, nullptr},                            // high-pass width: -1, the library's default
    {21, &lame::Library::setVbr},             // 0: constant bit rate
    {22, nullptr},                            // the variable-rate settings: unused at a constant rate
    {23, nullptr},
    {24, nullptr},
    {25, nullptr},
    {26, nullptr},
    {27, nullptr},
    {36, nullptr},
    {37, nullptr},
    {38, nullptr},
};

}  // namespace

bool LameEncoder::SetParameter(int32_t id, int32_t value) {
  const lame::Library* library = lame::Loaded();
  if (!library || !context_) return false;
  for (const Parameter& p : kParameters) {
    if (p.id != id) continue;
    return !p.setter || (library->*p.setter)(context_, value) >= 0;
  }
  return false;
}

}  // namespace tovik
