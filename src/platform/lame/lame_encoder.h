#pragma once
// MP3 encoding through libmp3lame, loaded at run time: without the library
// every other sound path still works. The library's own setters are reached
// through the parameter ids the AVI writer sets (lame_parameters.cpp).
#include <cstdint>
#include <string>
#include <vector>

namespace tovik {

// The library file to load; the environment variable TOVIK_LAME_LIBRARY, when
// set, overrides the default soname (tests point it elsewhere).
void SetLameLibraryPath(const std::string& path);
// Loads the library once; on failure says which library is missing and
// returns false (then and on every later call).
bool LoadLameLibrary();

class LameEncoder {
 public:
  LameEncoder() = default;
  ~LameEncoder() { Close(); }
  LameEncoder(const LameEncoder&) = delete;
  LameEncoder& operator=(const LameEncoder&) = delete;

  // A new encoder context; false when the library is not loaded or refuses.
  bool Create();
  // One integer parameter by id (see the table in lame_parameters.cpp);
  // false for an id the table does not know or a value the library refuses.
  bool SetParameter(int32_t id, int32_t value);
  bool InitParams();
  // n samples per channel in; the MP3 bytes the library gives back appended to out.
  bool Encode(const int16_t* left, const int16_t* right, int32_t n, std::vector<uint8_t>& out);
  // What the library still holds, as whole frames.
  bool Flush(std::vector<uint8_t>& out);
  // Sample frames by which the decoded sound comes late: the encoder's own
  // delay as the library reports it and the decoder's fixed 528 + 1.
  int32_t DecodedDelay() const;
  void Close();

 private:
  void* context_ = nullptr;
};

}  // namespace tovik
