#pragma once
// The AVI engine: plain functions over module-level state, one conversion at a
// time. It writes each frame through the chosen video compressor and its
// sound as none, a WAV file beside the AVI, MP3 or another audio format, and
// splits the output into volumes on request.
#include <cstdint>

#include "base/planar_picture.h"
#include <functional>
#include <string>
#include <vector>

#include "platform/ffmpeg/audio_encoder.h"
#include "platform/ffmpeg/video_compressor.h"

// nAviAudioMode values.
enum : int32_t { kAviAudioNone = 0, kAviAudioWav = 1, kAviAudioLame = 2, kAviAudioCodec = 3 };

// One installed compressor, as the lists show it.
struct _AVI_COMPRESSOR_INFO {
  uint32_t fccType;  // "vidc"
  uint32_t fccHandler;
  char szName[32];
  char szDescription[128];
  int32_t bTwoPass;
};

constexpr uint32_t kCompressorTypeVideo = 0x63646976;  // "vidc"

// Opens the first volume of a pass. nPasses (1 or 2) tells the compressor
// whether this pass keeps or uses first-pass statistics.
bool AVIInitEnc(const char* szOutputFile, int32_t width, int32_t height, double frameRate, int32_t bNoOverwritePrompt,
                int32_t nAudioMode, int32_t bVideoEnabled, int32_t nCodecInputFormat, int32_t nPass, int32_t nPasses,
                uint32_t fccCodecType, uint32_t fccCodecHandler, void* hCodecState);
// One frame: 32-bit pixels (rows bottom-up, stride bytes apart) and its
// interleaved 16-bit stereo sound. On failure the engine has shown why and
// closed the volume.
bool AVIEncodeFrame(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, const int16_t* samples,
                    int32_t nValues);
// The compressor codes 4:2:0 itself: a source's planes go to it unchanged
// (AVIEncodePlanarFrame), so a lossless one keeps them exactly.
bool AVITakesPlanes();
// AVIEncodeFrame with the picture as 4:2:0 planes of width x height.
bool AVIEncodePlanarFrame(const tovik::PlanarPicture& planes, int32_t width, int32_t height, const int16_t* samples,
                          int32_t nValues);
bool AVINextVolume();
// Everything the volume's files will hold once closed, with room for one more
// frame like the largest so far, in units of 2^20 bytes.
double AVIVolumeSizeMB();
// Closes everything still open; the files are complete afterwards.
bool AVIEndEnc();
// Removes the statistics a two-pass conversion kept beside szOutputFile.
void AVIRemovePassStatistics(const char* szOutputFile);
// True when the next nValues of WAV sound would take the side file past the
// 4 GiB its header can state.
bool AVIWavFileFull(int32_t nValues);

int32_t AVIListCompressors(int32_t width, int32_t height, int32_t nFormat, std::vector<_AVI_COMPRESSOR_INFO>& list);

// The compressor's settings block: AlignedAlloc'd, holding tovik::CompressorOptions.
void* AVINewCompressorState(const tovik::CompressorOptions& options);
// The options a block holds for handler, or the compressor's defaults.
bool AVIReadCompressorState(void* state, uint32_t fccHandler, tovik::CompressorOptions& options);

// The configuration dialog: edits the options; true when confirmed. The
// desktop program installs its dialog; without one nothing is shown.
using CompressorDialog = std::function<bool(void* window, const _AVI_COMPRESSOR_INFO& info,
                                            tovik::CompressorOptions& options)>;
void AVISetCompressorDialog(CompressorDialog dialog);
bool AVIConfigureCompressor(void* window, const _AVI_COMPRESSOR_INFO& info, void** state);

// The audio format chooser: picks one of the installed formats; true when chosen.
using AudioFormatChooser = std::function<bool(tovik::AudioFormatInfo& chosen)>;
void AVISetAudioFormatChooser(AudioFormatChooser chooser);
bool AVIChooseAcmFormat();
// Set when the user confirmed MP3 options or chose an audio format.
bool AVIAudioOptionChosen();
void AVISetAudioOptionChosen();
