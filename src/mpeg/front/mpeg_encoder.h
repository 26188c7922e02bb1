#pragma once
// TOrvoMPEGEncObject: the encoder behind the five MPEG output types. The preset
// subclasses give it their type code; the frame driver fills InitEnc, Encode
// and EndEnc.
#include <cstdint>

#include "core/encoder.h"

class TOrvoMPEGEncObject : public TOrvoVidEncObject {
 public:
  explicit TOrvoMPEGEncObject(int32_t typeCode) : nTypeCode(typeCode) {}

  int32_t TypeCode() const { return nTypeCode; }

  // The frame driver (mpeg_driver.cpp).
  bool InitEnc() override;
  bool Encode() override;
  bool EndEnc() override;

 protected:
  int32_t nTypeCode;
};
