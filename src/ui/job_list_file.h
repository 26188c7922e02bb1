#pragma once
// The conversion list kept between runs: every row's sources, settings and
// status, in a file of the user's data folder. Settings are written field by
// field under their names, so that a longer or reordered job block still reads
// the file; a file this program cannot read is set aside, never trusted.
#include <QString>
#include <QStringList>
#include <vector>

#include "core/job.h"

namespace tovik::ui {

struct SavedSource {
  QString path;
  bool flip = false;  // "Invert Video" of a media-stream source
};

struct SavedJob {
  std::vector<SavedSource> sources;
  // The compressor settings blocks are written as their options; a read job
  // holds new blocks of its own (AlignedAlloc'd), or none.
  _VID_ENC_SETTINGS settings{};
  QString status;
};

// "conversions.json" in QStandardPaths::AppDataLocation.
QString JobListPath();

// False with the reason when the file cannot be written.
bool WriteJobList(const QString& path, const std::vector<SavedJob>& jobs, QString& reason);

enum class JobListState { Missing, Read, Unreadable };
struct JobListContents {
  JobListState state = JobListState::Missing;
  std::vector<SavedJob> jobs;
  QString reason;  // why an unreadable file was not read
};
JobListContents ReadJobList(const QString& path);

// Renames an unreadable list to "<path>.damaged" (replacing an older one);
// the new name, or "" when even that failed.
QString SetJobListAside(const QString& path);

}  // namespace tovik::ui
