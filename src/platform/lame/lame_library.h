#pragma once
// The entry points of libmp3lame this program uses, looked up by name once
// the library is loaded. The declarations are ours: only what is called.
#include <cstdarg>

namespace tovik::lame {

using Context = void*;
using ErrorFunction = void (*)(const char* format, va_list arguments);

struct Library {
  Context (*init)();
  int (*close)(Context);
  int (*initParams)(Context);
  int (*encodeBuffer)(Context, const short* left, const short* right, int samples, unsigned char* out, int size);
  int (*encodeFlush)(Context, unsigned char* out, int size);
  int (*getEncoderDelay)(Context);
  int (*setErrorf)(Context, ErrorFunction);
  int (*setWriteVbrTag)(Context, int);
  int (*setInSamplerate)(Context, int);
  int (*setOutSamplerate)(Context, int);
  int (*setNumChannels)(Context, int);
  int (*setBrate)(Context, int);
  int (*setQuality)(Context, int);
  int (*setMode)(Context, int);
  int (*setCopyright)(Context, int);
  int (*setOriginal)(Context, int);
  int (*setErrorProtection)(Context, int);
  int (*setVbr)(Context, int);
  int (*setLowpassFreq)(Context, int);
  int (*setHighpassFreq)(Context, int);
};

// The loaded library, or null when it could not be loaded.
const Library* Loaded();

}  // namespace tovik::lame
