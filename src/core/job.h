#pragma once
// The job control block: one conversion's sources, settings and, while it
// runs, its progress channel back to the window that started it. Every record
// here is copied by value (the thread's copy, the encoder's copy).
#include <cstdint>
#include <string_view>
#include <type_traits>

class TOrvoVideoGroupObject;
class TOrvoVidEncObject;
class TOrvoConvertThread;

// A path as long as the system allows (PATH_MAX), each name in it at most
// kNameComponentBytes (NAME_MAX), counted in UTF-8 bytes.
constexpr size_t kOutputFileChars = 4096;
constexpr size_t kNameComponentBytes = 255;
constexpr size_t kVideoCodecNameChars = 128;
constexpr size_t kClipNameChars = 100;
constexpr size_t kDiscLabelChars = 33;  // a DVD volume label holds 32

struct _VID_ENC_SETTINGS {
  char szOutputFile[kOutputFileChars];
  int32_t nOutputType;
  int32_t nVideoBitrate;     // kbit/s
  int32_t nMaxVideoBitrate;  // kbit/s
  int32_t nAudioBitrateIndex;
  int32_t nSearchRangeStep;  // quality 0..3
  int32_t nCpuVariant;
  int32_t nWidth;
  int32_t nHeight;
  int32_t nFitMode;
  int32_t nScaleFilter;
  int32_t bNoOverwritePrompt;
  int32_t nDctMethod;
  int32_t nVbvBufferSize;  // units of 16 kbit
  double dMuxMarginPercent;
  int32_t bVideoEnabled;
  int32_t nAviAudioMode;
  int32_t bPulldown32;
  int32_t nCodecInputFormat;
  char szVideoCodecName[kVideoCodecNameChars];
  uint32_t fccCodecType;
  uint32_t fccCodecHandler;
  int32_t nFrameRateIndex;
  void* hCodecState1;  // shared with every copy; owned by the job's row
  void* hCodecState2;
  int32_t nVolumeSizeMB;
  int32_t nVolumeMode;
  double dCropLeft;
  double dCropTop;
  double dCropBottom;
  double dCropRight;
  int32_t nNonIntraMatrixSet;
  int32_t bSecondPass;
  int32_t nWmvProfileIndex;
  // Display aspect of MPEG-2, SVCD and DVD output, as the sequence header's
  // aspect code: 2 is 4:3, 3 is 16:9 (anamorphic).
  int32_t nAspectCode;
  // VCD, SVCD and DVD: after the conversion, make the image to burn beside the
  // output (the desktop program's choice; the command line has its options).
  int32_t bDiscImage;
  char szDiscLabel[kDiscLabelChars];  // DVD volume label; empty: made from the name
  // The sources' field order as the user gives it (base/field_order.h); 0:
  // as the sources state it.
  int32_t nFieldOrder;
  // Interlaced sources in progressive outputs (media/video_group.h): 0 auto,
  // 1 always made whole, 2 never.
  int32_t nDeinterlace;
};

struct _VID_CONTROL_BLOCK;

// The window's progress handler: a function and the object it belongs to.
struct TProgressEvent {
  void (*pfnCode)(void* pObject, _VID_CONTROL_BLOCK* job, int32_t current, int32_t total);
  void* pObject;
  explicit operator bool() const { return pfnCode != nullptr; }
};

struct _VID_CONTROL_BLOCK {
  TOrvoVideoGroupObject* pSourceGroup;
  TOrvoVidEncObject* pEncoder;  // ready-made encoder (clip editor), not owned by the thread
  _VID_ENC_SETTINGS settings;
  TOrvoConvertThread* pThread;
  uint32_t nProgressMask;
  TProgressEvent OnProgress;
  void* pOwner;
  int32_t nAnimFrame;
};

struct _CLIP_INFO {
  uint32_t nStartFrame;  // inclusive, group frame index
  uint32_t nEndFrame;    // exclusive
  int32_t bSelected;
  char szName[kClipNameChars];
};

// Blocks and clips live in _Array lists and are copied byte for byte.
static_assert(std::is_trivially_copyable_v<_VID_CONTROL_BLOCK>);
static_assert(std::is_trivially_copyable_v<_CLIP_INFO>);

// Texts are stored whole or not at all: a text that does not fit its field
// (or holds a zero byte) is refused with a message and the field is left as it was.
// The output file is also refused when one of its '/'-separated names is longer
// than the system allows a name.
bool SetOutputFile(_VID_ENC_SETTINGS& settings, std::string_view path);
bool SetVideoCodecName(_VID_ENC_SETTINGS& settings, std::string_view name);
bool SetClipName(_CLIP_INFO& clip, std::string_view name);
bool SetDiscLabel(_VID_ENC_SETTINGS& settings, std::string_view label);

// A zero-filled block, as a new job starts before its preset is applied.
_VID_CONTROL_BLOCK EmptyControlBlock();
