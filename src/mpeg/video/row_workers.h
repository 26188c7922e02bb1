#pragma once
// A picture's macroblock rows shared by the processors: the rows are the
// parts of base/part_helpers.h, on the threads the source's resize also uses.
#include <functional>
#include <utility>

#include "base/part_helpers.h"

namespace tovik {

inline void SetVideoThreadCount(int count) { SetPartThreadCount(count); }
inline int VideoThreadCount() { return PartThreadCount(); }

// Calls work(row) once for each row in [0, rows) and returns when all are done.
inline void ForEachRow(int rows, std::function<void(int)> work) { ForEachPart(rows, std::move(work)); }

// The helpers start on the rows at once while the caller does other work;
// FinishRows has the caller take the rows left and returns when all are done.
inline void StartRows(int rows, std::function<void(int)> work) { StartParts(rows, std::move(work)); }
inline void FinishRows() { FinishParts(); }

// Finishes any work and ends the helper threads; the next call starts them again.
inline void StopRowHelpers() { StopPartHelpers(); }

}  // namespace tovik
