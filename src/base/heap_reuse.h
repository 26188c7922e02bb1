#pragma once
// Sources hand over every picture in a freshly allocated block of a few
// hundred kilobytes. By default such blocks are mapped and unmapped each
// time, so every picture costs page faults and clearing by the kernel; kept
// in the heap, the same memory is reused from picture to picture.
namespace tovik {

// Once, at program start, before other threads run.
void KeepLargeBlocksForReuse();

}  // namespace tovik
