#pragma once
// Per-picture work split over the processors: rows are handed out one at a
// time to the coding thread and to helper threads that wait between calls
// (started by the first call, stopped with the encoder). Every row writes
// only its own results, so the stream is the same for any count.
#include <functional>

namespace tovik {

// Threads that share the rows: 1 or more (values below 1 count as 1). The
// start value is the processor count, at most 2.
void SetVideoThreadCount(int count);
int VideoThreadCount();

// Calls work(row) once for each row in [0, rows), on up to VideoThreadCount()
// threads, and returns when all are done. Without a helper thread (none could
// be started) the caller does every row itself. One caller at a time; work
// still running from StartRows is finished first.
void ForEachRow(int rows, std::function<void(int)> work);

// The same in two halves: the helpers start on the rows at once while the
// caller does other work; FinishRows has the caller take the rows left and
// returns when all are done.
void StartRows(int rows, std::function<void(int)> work);
void FinishRows();

// While rows from StartRows are running: the caller does the next row not yet
// taken, if it lies below `limit`, instead of waiting for it. False when there
// is none.
bool TakeRowBelow(int limit);

// Finishes any work and ends the helper threads; the next call starts them again.
void StopRowHelpers();

}  // namespace tovik
