#pragma once
// What the program keeps between runs: the skin and the MP3 (LAME) options,
// in the user's settings store "TovikVideoConverter".
#include <QString>

namespace tovik::ui {

constexpr int kSkinCount = 6;

// The MP3 options of AVI output with sound through LAME.
struct LameOptions {
  int nLameBitrate = 192;
  int nLameStereo = 0;
  int nLameQuality = 3;
  int nLameLowpass = 19500;
  int nLameHighpass = -1;
  bool operator==(const LameOptions&) const = default;
};

// The stored skin; none stored: 0, 1 or 2 by the clock; out of range: 0.
int ReadSkinIndex();
// Silent when the store cannot be written.
void WriteSkinIndex(int index);

// The five stored MP3 options; a missing one takes its default, text that is
// not a number gives 0.
LameOptions ReadLameOptions();

// The MP3 options of this run: read at start, changed by the "Audio Option"
// dialog and never written back.
LameOptions& CurrentLameOptions();

// The folders the file dialogs last opened from and saved to ("" at first).
QString LastFolder(const char* purpose);
void RememberFolder(const char* purpose, const QString& fileOrFolder);
constexpr const char* kSourceFolder = "LastSourceFolder";
constexpr const char* kOutputFolder = "LastOutputFolder";

}  // namespace tovik::ui
