#pragma once
// The intrinsics for files built for AVX-512: each sets its own
// `#pragma GCC target` before including this. GCC 12 warns about the
// "undefined" source operand inside its own 512-bit intrinsics once they are
// inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
