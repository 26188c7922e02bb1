/*
 * Saves the conversion list to a JSON file and reads it back. Settings blocks are turned into
 * named JSON fields through tables of member pointers, and the same tables drive both writing and
 * reading, so the two always cover the same fields. Reading goes through Reader, which checks each
 * value's type and range and records the first problem. Any problem, a bad JSON document or
 * another version rejects the whole file, and every compressor block already built is freed first.
 * The caller can then set the file aside under a new name.
 */
#include "ui/job_list_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/aligned_alloc.h"
#include "platform/ffmpeg/video_compressor.h"
#include "writers/avi/avi_engine.h"

namespace tovik::ui {
namespace {

// Written into the file; a file of another version is set aside, not guessed at.
constexpr int kJobListVersion = 1;

// Each table row pairs a JSON key with the settings member it mirrors, so one loop serves every
// field of the same type.
struct IntField {
  const char* name;
  int32_t _VID_ENC_SETTINGS::*member;
};
constexpr IntField kIntFields[] = {
    {"nOutputType", &_VID_ENC_SETTINGS::nOutputType},
    {"nVideoBitrate", &_VID_ENC_SETTINGS::nVideoBitrate},
    {"nMaxVideoBitrate", &_VID_ENC_SETTINGS::nMaxVideoBitrate},
    {"nAudioBitrateIndex", &_VID_ENC_SETTINGS::nAudioBitrateIndex},
    {"nSearchRangeStep", &_VID_ENC_SETTINGS::nSearchRangeStep},
    {"nCpuVariant", &_VID_ENC_SETTINGS::nCpuVariant},
    {"nWidth", &_VID_ENC_SETTINGS::nWidth},
    {"nHeight", &_VID_ENC_SETTINGS::nHeight},
    {"nFitMode", &_VID_ENC_SETTINGS::nFitMode},
    {"nScaleFilter", &_VID_ENC_SETTINGS::nScaleFilter},
    {"bNoOverwritePrompt", &_VID_ENC_SETTINGS::bNoOverwritePrompt},
    {"nDctMethod", &_VID_ENC_SETTINGS::nDctMethod},
    {"nVbvBufferSize", &_VID_ENC_SETTINGS::nVbvBufferSize},
    {"bVideoEnabled", &_VID_ENC_SETTINGS::bVideoEnabled},
    {"nAviAudioMode", &_VID_ENC_SETTINGS::nAviAudioMode},
    {"bPulldown32", &_VID_ENC_SETTINGS::bPulldown32},
    {"nCodecInputFormat", &_VID_ENC_SETTINGS::nCodecInputFormat},
    {"nFrameRateIndex", &_VID_ENC_SETTINGS::nFrameRateIndex},
    {"nVolumeSizeMB", &_VID_ENC_SETTINGS::nVolumeSizeMB},
    {"nVolumeMode", &_VID_ENC_SETTINGS::nVolumeMode},
    {"nNonIntraMatrixSet", &_VID_ENC_SETTINGS::nNonIntraMatrixSet},
    {"bSecondPass", &_VID_ENC_SETTINGS::bSecondPass},
    {"nWmvProfileIndex", &_VID_ENC_SETTINGS::nWmvProfileIndex},
    {"nAspectCode", &_VID_ENC_SETTINGS::nAspectCode},
    {"bDiscImage", &_VID_ENC_SETTINGS::bDiscImage},
    {"nFieldOrder", &_VID_ENC_SETTINGS::nFieldOrder},
    {"nDeinterlace", &_VID_ENC_SETTINGS::nDeinterlace},
};

struct CodeField {
  const char* name;
  uint32_t _VID_ENC_SETTINGS::*member;
};
// Four-character codes are unsigned 32-bit values, so they get their own table and range check
// apart from the signed fields.
constexpr CodeField kCodeFields[] = {
    {"fccCodecType", &_VID_ENC_SETTINGS::fccCodecType},
    {"fccCodecHandler", &_VID_ENC_SETTINGS::fccCodecHandler},
};

struct RealField {
  const char* name;
  double _VID_ENC_SETTINGS::*member;
};
constexpr RealField kRealFields[] = {
    {"dMuxMarginPercent", &_VID_ENC_SETTINGS::dMuxMarginPercent},
    {"dCropLeft", &_VID_ENC_SETTINGS::dCropLeft},
    {"dCropTop", &_VID_ENC_SETTINGS::dCropTop},
    {"dCropBottom", &_VID_ENC_SETTINGS::dCropBottom},
    {"dCropRight", &_VID_ENC_SETTINGS::dCropRight},
};

// Templated on the array length N, so Reader::Text knows each buffer's size at compile time.
template <size_t N>
struct TextField {
  const char* name;
  char (_VID_ENC_SETTINGS::*member)[N];
};
constexpr TextField<kOutputFileChars> kOutputFileField{"szOutputFile", &_VID_ENC_SETTINGS::szOutputFile};
constexpr TextField<kVideoCodecNameChars> kCodecNameField{"szVideoCodecName", &_VID_ENC_SETTINGS::szVideoCodecName};
constexpr TextField<kDiscLabelChars> kDiscLabelField{"szDiscLabel", &_VID_ENC_SETTINGS::szDiscLabel};

// Gives an empty object when there is no block or when AVIReadCompressorState refuses it.
// SettingsObject leaves out empty objects, and Reader::CompressorState reads a missing key as "no
// block".
QJsonObject CompressorStateObject(void* state, uint32_t fccHandler) {
  CompressorOptions options;
  // A block made for another compressor is of no use to this job's.
  if (!state || !AVIReadCompressorState(state, fccHandler, options)) return {};
  // Cast to qint64 because a four-character code above 0x7FFFFFFF would not fit a 32-bit int in
  // JSON.
  return QJsonObject{{"fccHandler", static_cast<qint64>(options.fccHandler)},
                     {"nRateMode", options.nRateMode},
                     {"nBitrateKbps", options.nBitrateKbps},
                     {"nQuantiser", options.nQuantiser},
                     {"nKeyInterval", options.nKeyInterval},
                     {"nPassRole", options.nPassRole}};
}

QJsonObject SettingsObject(const _VID_ENC_SETTINGS& s) {
  QJsonObject object;
  for (const IntField& field : kIntFields) object[field.name] = s.*field.member;
  for (const CodeField& field : kCodeFields) object[field.name] = static_cast<qint64>(s.*field.member);
  for (const RealField& field : kRealFields) object[field.name] = s.*field.member;
  object[kOutputFileField.name] = QString::fromUtf8(s.szOutputFile);
  object[kCodecNameField.name] = QString::fromUtf8(s.szVideoCodecName);
  object[kDiscLabelField.name] = QString::fromUtf8(s.szDiscLabel);
  // Both blocks are read against the job's own fccCodecHandler, so a block made for another
  // handler is left out of the file.
  const QJsonObject state1 = CompressorStateObject(s.hCodecState1, s.fccCodecHandler);
  const QJsonObject state2 = CompressorStateObject(s.hCodecState2, s.fccCodecHandler);
  if (!state1.isEmpty()) object["codecState1"] = state1;
  if (!state2.isEmpty()) object["codecState2"] = state2;
  return object;
}

// Reading: every check failed names what was wrong, and the whole file is refused.
class Reader {
 public:
  QString problem;

  // The NaN default makes a missing or non-number value fail the floor test as well as the
  // isDouble test. Fractions are refused too: 2.5 differs from floor(2.5) = 2, so it fails.
  bool Int(const QJsonObject& object, const char* name, int32_t& value) {
    const QJsonValue item = object.value(name);
    const double number = item.toDouble(std::nan(""));
    if (!item.isDouble() || number != std::floor(number) || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
      return Fail(name);
    value = static_cast<int32_t>(number);
    return true;
  }
  // Accepts whole numbers from 0 to 0xFFFFFFFF; the default of -1 makes a missing value fail the
  // lower bound.
  bool Code(const QJsonObject& object, const char* name, uint32_t& value) {
    const QJsonValue item = object.value(name);
    const double number = item.toDouble(-1);
    if (!item.isDouble() || number != std::floor(number) || number < 0 || number > 0xFFFFFFFFu) return Fail(name);
    value = static_cast<uint32_t>(number);
    return true;
  }
  bool Real(const QJsonObject& object, const char* name, double& value) {
    const QJsonValue item = object.value(name);
    if (!item.isDouble()) return Fail(name);
    value = item.toDouble();
    return true;
  }
  // A text must be at most N-1 bytes of UTF-8, so the terminator still fits. With N = 4, "abc" is
  // accepted and "abcd" fails. An embedded NUL is refused because the C string would end there.
  template <size_t N>
  bool Text(const QJsonObject& object, const TextField<N>& field, _VID_ENC_SETTINGS& s) {
    const QJsonValue item = object.value(field.name);
    const QByteArray text = item.toString().toUtf8();
    if (!item.isString() || static_cast<size_t>(text.size()) >= N || text.contains('\0')) return Fail(field.name);
    std::memcpy(s.*field.member, text.constData(), static_cast<size_t>(text.size()));
    (s.*field.member)[text.size()] = '\0';
    return true;
  }
  // A missing key is not an error: the block stays null from Settings' memset. All six options
  // must be valid before AVINewCompressorState allocates anything.
  bool CompressorState(const QJsonObject& settings, const char* name, void*& state) {
    if (!settings.contains(name)) return true;
    const QJsonObject object = settings.value(name).toObject();
    CompressorOptions options;
    if (!Code(object, "fccHandler", options.fccHandler) || !Int(object, "nRateMode", options.nRateMode) ||
        !Int(object, "nBitrateKbps", options.nBitrateKbps) || !Int(object, "nQuantiser", options.nQuantiser) ||
        !Int(object, "nKeyInterval", options.nKeyInterval) || !Int(object, "nPassRole", options.nPassRole))
      return false;
    state = AVINewCompressorState(options);
    return true;
  }
  bool Settings(const QJsonObject& object, _VID_ENC_SETTINGS& s) {
    // Zeroing first makes both block pointers null. A failure before the compressor states then
    // leaves nothing to free, and fields not in the file read as zero.
    std::memset(&s, 0, sizeof s);
    for (const IntField& field : kIntFields)
      if (!Int(object, field.name, s.*field.member)) return false;
    for (const CodeField& field : kCodeFields)
      if (!Code(object, field.name, s.*field.member)) return false;
    for (const RealField& field : kRealFields)
      if (!Real(object, field.name, s.*field.member)) return false;
    if (!Text(object, kOutputFileField, s) || !Text(object, kCodecNameField, s) || !Text(object, kDiscLabelField, s))
      return false;
    // If the second block fails after the first was allocated, ReleaseStates below frees the first
    // one.
    if (CompressorState(object, "codecState1", s.hCodecState1) &&
        CompressorState(object, "codecState2", s.hCodecState2))
      return true;
    ReleaseStates(s);
    return false;
  }
  // Static so ReadJobList can free the blocks of jobs it has already accepted. The pointers are
  // nulled so the settings hold no freed blocks.
  static void ReleaseStates(_VID_ENC_SETTINGS& s) {
    AlignedFree(s.hCodecState1);
    AlignedFree(s.hCodecState2);
    s.hCodecState1 = s.hCodecState2 = nullptr;
  }

 private:
  // Only the latest failure's field name is kept. Callers stop at the first false, so that is the
  // first problem found.
  bool Fail(const char* name) {
    problem = QString("the setting %1 is missing or wrong").arg(name);
    return false;
  }
};

}  // namespace

QString JobListPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/conversions.json";
}

// Every job becomes an object with its sources, settings and status text. The version number
// written here is the one ReadJobList requires.
bool WriteJobList(const QString& path, const std::vector<SavedJob>& jobs, QString& reason) {
  QJsonArray list;
  for (const SavedJob& job : jobs) {
    QJsonArray sources;
    for (const SavedSource& source : job.sources) sources.append(QJsonObject{{"path", source.path}, {"flip", source.flip}});
    list.append(QJsonObject{{"sources", sources}, {"settings", SettingsObject(job.settings)}, {"status", job.status}});
  }
  const QJsonObject root{{"program", "Tovik Video Converter"}, {"version", kJobListVersion}, {"jobs", list}};
  // The data folder may not exist on the first run.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Written beside and renamed over the old list: a crash while writing keeps the old one.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
    reason = file.errorString();
    return false;
  }
  return true;
}

// The state starts as Missing. Once the file is known to exist it is set to Unreadable, so every
// early return below reports an unreadable file, and only the full pass reaches Read.
JobListContents ReadJobList(const QString& path) {
  JobListContents contents;
  QFile file(path);
  if (!file.exists()) return contents;
  contents.state = JobListState::Unreadable;
  if (!file.open(QIODevice::ReadOnly)) {
    contents.reason = file.errorString();
    return contents;
  }
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    contents.reason = "it is damaged or cut short";
    return contents;
  }
  const QJsonObject root = document.object();
  // A missing version reads as -1, so a file without one is refused like a newer one.
  if (root.value("version").toInt(-1) != kJobListVersion) {
    contents.reason = "it was written by another version of the program";
    return contents;
  }
  Reader reader;
  // If "jobs" is not an array, toArray gives an empty list and the loop does nothing. The check
  // after the loop reports that case.
  for (const QJsonValue& item : root.value("jobs").toArray()) {
    const QJsonObject object = item.toObject();
    SavedJob job;
    for (const QJsonValue& source : object.value("sources").toArray()) {
      const QJsonObject fields = source.toObject();
      // The source is still added so the loop can finish, but the problem set here stops reading
      // before this job is accepted.
      if (!fields.value("path").isString()) reader.problem = "a source has no file name";
      job.sources.push_back({fields.value("path").toString(), fields.value("flip").toBool()});
    }
    // A job is only pushed after its settings pass. On a break the failing job owns no block:
    // Settings freed its own, and a job failing on its sources was never read.
    if (!reader.problem.isEmpty() || !reader.Settings(object.value("settings").toObject(), job.settings)) break;
    job.status = object.value("status").toString();
    contents.jobs.push_back(job);
  }
  // This runs after the loop, so it overrides any problem found inside it.
  if (!root.value("jobs").isArray()) reader.problem = "it holds no conversion list";
  if (!reader.problem.isEmpty()) {
    // Reading is all or nothing: blocks of jobs already accepted are freed before the list is
    // emptied.
    for (SavedJob& job : contents.jobs) Reader::ReleaseStates(job.settings);
    contents.jobs.clear();
    contents.reason = reader.problem;
    return contents;
  }
  contents.state = JobListState::Read;
  return contents;
}

// The older aside copy is removed first so the rename has a free target. The caller gets an empty
// string if the rename still fails.
QString SetJobListAside(const QString& path) {
  const QString aside = path + ".damaged";
  QFile::remove(aside);
  return QFile::rename(path, aside) ? aside : QString();
}

}  // namespace tovik::ui
