/*
 * Reads and writes the program's stored choices through QSettings under one organisation and
 * application name. Each call opens its own store, so nothing is cached between calls; the only
 * exception is this run's MP3 options, which CurrentLameOptions keeps.
 */
#include "ui/settings.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSettings>
#include <cstdlib>

namespace tovik::ui {
namespace {

// Stored text is cut to this many bytes before atoi sees it.
constexpr int kStoredTextLimit = 512;

QSettings Store() { return QSettings("TovikVideoConverter", "TovikVideoConverter"); }

int ReadLameValue(QSettings& store, const char* name, int fallback) {
  const QString key = QString("Lame/") + name;
  if (!store.contains(key)) return fallback;
  const QByteArray text = store.value(key).toString().toUtf8().left(kStoredTextLimit);
  // atoi reads up to the first non-digit, so "128k" gives 128 and "abc" gives 0.
  return std::atoi(text.constData());
}

}  // namespace

int ReadSkinIndex() {
  QSettings store = Store();
  // Milliseconds since the epoch modulo 3 give 0, 1 or 2, so a first run gets one of the first
  // three skins.
  if (!store.contains("SkinType")) return static_cast<int>(QDateTime::currentMSecsSinceEpoch() % 3);
  bool number = false;
  const int index = store.value("SkinType").toInt(&number);
  // A negative index would pick no skin at all: treat it like one too large.
  return number && index >= 0 && index < kSkinCount ? index : 0;
}

void WriteSkinIndex(int index) {
  QSettings store = Store();
  store.setValue("SkinType", index);
  // Written at once rather than when the store object is destroyed.
  store.sync();
}

LameOptions ReadLameOptions() {
  QSettings store = Store();
  const LameOptions defaults;
  LameOptions options;
  options.nLameBitrate = ReadLameValue(store, "bitrate", defaults.nLameBitrate);
  options.nLameStereo = ReadLameValue(store, "stereo", defaults.nLameStereo);
  options.nLameQuality = ReadLameValue(store, "quality", defaults.nLameQuality);
  options.nLameLowpass = ReadLameValue(store, "lowpass", defaults.nLameLowpass);
  options.nLameHighpass = ReadLameValue(store, "highpass", defaults.nLameHighpass);
  return options;
}

// A single object for the whole run, default-built until Main assigns the stored options.
LameOptions& CurrentLameOptions() {
  static LameOptions options;
  return options;
}

QString LastFolder(const char* purpose) { return Store().value(purpose).toString(); }

void RememberFolder(const char* purpose, const QString& fileOrFolder) {
  const QFileInfo info(fileOrFolder);
  // For a file, its folder is stored; for a folder, the folder itself. E.g. videos/a.avi stores
  // the absolute path of videos.
  Store().setValue(purpose, info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

}  // namespace tovik::ui
