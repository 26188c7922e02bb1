#pragma once
// TOrvoMPEGEncObject: the encoder behind the five MPEG output types. The preset
// subclasses give it their type code; the frame driver fills InitEnc, Encode
// and EndEnc.
#include <cstdint>

#include <string>

#include "core/encoder.h"

namespace tovik {
struct FrameFit;
struct PassIdentity;
}  // namespace tovik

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

 private:
  // MPEGEncInit for one pass into outputPath.
  bool StartPass(const char* outputPath, int32_t noOverwritePrompt);
  bool EncodeTwoPasses(const tovik::FrameFit& fit);
  bool EncodeSecondPass(const tovik::FrameFit& fit, const tovik::PassIdentity& expected, const std::string& statistics);
};
