#include "core/factory/factory.h"

#include "core/encoder.h"

TOrvoVidEncObject* CreateEncoder(int32_t type) {
  switch (type) {
    // The MPEG preset classes exist, but without their frame driver they
    // cannot convert yet; the AVI and Windows Media writers do not exist yet.
    default:
      return nullptr;
  }
}
