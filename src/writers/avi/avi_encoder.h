#pragma once
// TOrvoAVIEncObject: the encoder of output type 5. It runs the passes, each
// through the shared frame loop, into the AVI engine.
#include <cstdint>

#include "core/encoder.h"

class TOrvoAVIEncObject : public TOrvoVidEncObject {
 public:
  TOrvoAVIEncObject();

  // Null runs the AVI preset; a record given gets type 5 stored into it first.
  bool SetSettings(_VID_ENC_SETTINGS* s) override;
  bool InitEnc() override;
  bool Encode() override;
  bool EndEnc() override;

  int32_t nPass = 0;
};
