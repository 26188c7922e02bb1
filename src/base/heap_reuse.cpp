#include "base/heap_reuse.h"

#include <malloc.h>

namespace tovik {

void KeepLargeBlocksForReuse() {
  // Blocks up to 32 MiB come from the heap, and freed memory goes back to
  // the system only once 256 MiB of it lie free at the heap's top.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace tovik
