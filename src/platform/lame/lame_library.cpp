#include "platform/lame/lame_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/lame/lame_encoder.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

constexpr const char* kDefaultLibrary = "libmp3lame.so.0";

std::string& LibraryPath() {
  static std::string path = kDefaultLibrary;
  return path;
}

lame::Library library;
bool loaded = false;

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

bool LookUp(void* handle) {
  lame::Library& l = library;
  return Find(handle, "lame_init", l.init) && Find(handle, "lame_close", l.close) &&
         Find(handle, "lame_init_params", l.initParams) && Find(handle, "lame_encode_buffer", l.encodeBuffer) &&
         Find(handle, "lame_encode_flush", l.encodeFlush) &&
         Find(handle, "lame_get_encoder_delay", l.getEncoderDelay) && Find(handle, "lame_set_errorf", l.setErrorf) &&
         Find(handle, "lame_set_bWriteVbrTag", l.setWriteVbrTag) &&
         Find(handle, "lame_set_in_samplerate", l.setInSamplerate) &&
         Find(handle, "lame_set_out_samplerate", l.setOutSamplerate) &&
         Find(handle, "lame_set_num_channels", l.setNumChannels) && Find(handle, "lame_set_brate", l.setBrate) &&
         Find(handle, "lame_set_quality", l.setQuality) && Find(handle, "lame_set_mode", l.setMode) &&
         Find(handle, "lame_set_copyright", l.setCopyright) && Find(handle, "lame_set_original", l.setOriginal) &&
         Find(handle, "lame_set_error_protection", l.setErrorProtection) && Find(handle, "lame_set_VBR", l.setVbr) &&
         Find(handle, "lame_set_lowpassfreq", l.setLowpassFreq) &&
         Find(handle, "lame_set_highpassfreq", l.setHighpassFreq);
}

}  // namespace

void SetLameLibraryPath(const std::string& path) { LibraryPath() = path; }

bool LoadLameLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* overridden = std::getenv("TOVIK_LAME_LIBRARY");
    const std::string path = overridden && *overridden ? overridden : LibraryPath();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      ShowError(FormatMessage("Cannot load %s (the LAME MP3 encoder library); MP3 sound is not available.",
                              path.c_str()));
      return;
    }
    if (!LookUp(handle)) {
      ShowError(FormatMessage("%s is not a LAME MP3 encoder library; MP3 sound is not available.", path.c_str()));
      dlclose(handle);
      return;
    }
    loaded = true;
  });
  return loaded;
}

namespace lame {
const Library* Loaded() { return loaded ? &library : nullptr; }
}  // namespace lame

}  // namespace tovik
