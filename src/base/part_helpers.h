#pragma once
// Work split over the processors: parts are handed out one at a time to the
// calling thread and to helper threads that wait between calls (started by
// the first call, stopped on request). Every part writes only its own
// results, so the outcome is the same for any count. One conversion uses the
// helpers at a time: its source's resize, then the video coder's rows.
#include <functional>

namespace tovik {

// Threads that share the parts: 1 or more (values below 1 count as 1). The
// start value is the processor count, at most 2.
void SetPartThreadCount(int count);
int PartThreadCount();

// Calls work(part) once for each part in [0, parts), on up to PartThreadCount()
// threads, and returns when all are done. Without a helper thread (none could
// be started) the caller does every part itself. One caller at a time; work
// still running from StartParts is finished first.
void ForEachPart(int parts, std::function<void(int)> work);

// The same in two halves: the helpers start on the parts at once while the
// caller does other work; FinishParts has the caller take the parts left and
// returns when all are done.
void StartParts(int parts, std::function<void(int)> work);
void FinishParts();

// Finishes any work and ends the helper threads; the next call starts them again.
void StopPartHelpers();

}  // namespace tovik
