#pragma once
// Threads that do work for throughput beside the conversion (decoding ahead,
// coding the sound) and are woken for every frame: as batch threads they do
// not take the processor from the conversion's threads each time they are
// woken, but run where a processor is free.

namespace tovik {

// Makes the calling thread a batch thread; a system that refuses leaves it
// as it was.
void RunAsBatchThread();

}  // namespace tovik
