#pragma once
// TOrvoWMVEncObject: the encoder of the WMV and ASF output types. Pictures and
// their exact share of sound go, with time stamps, to the Windows Media writer
// configured by the job's profile. It runs on the interface thread and lets
// that thread work between frames through pfnIdle.
#include <cstdint>
#include <memory>

#include "core/encoder.h"

namespace tovik {
class WindowsMediaWriter;
}
struct _WMV_PROFILE;

class TOrvoWMVEncObject : public TOrvoVidEncObject {
 public:
  TOrvoWMVEncObject();
  ~TOrvoWMVEncObject() override;

  // Given settings keep type 7 (ASF) and otherwise get 6 (WMV); none means the
  // Windows Media preset.
  bool SetSettings(_VID_ENC_SETTINGS* s) override;
  // Checks the profile and prepares the writer; creates no file.
  bool InitEnc() override;
  bool Encode() override;
  // Releases the writer; a file not yet ended is closed as it is.
  bool EndEnc() override;

 private:
  const _WMV_PROFILE* pProfile = nullptr;
  std::unique_ptr<tovik::WindowsMediaWriter> pWriter;
};
