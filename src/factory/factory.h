#pragma once
// Creating the encoder of an output type: the one place that knows every
// concrete encoder.
#include <cstdint>

class TOrvoVidEncObject;

// The encoder for output type code `type`, owned by the caller; null when the
// type has no encoder in this build.
TOrvoVidEncObject* CreateEncoder(int32_t type);
