/*
 * Connects the dialogs to the AVI, audio and WMV writers: it turns their compressor, audio format
 * and profile lists into strings to show, and passes the user's picks back. Compressor setup and
 * audio format choice both install a callback on the AVI writer, make the call that uses it, then
 * clear it. The writer's question is therefore answered by this code only during that call.
 */
#include "ui/output_choices.h"

#include <QDialog>
#include <QWidget>
#include <string>

#include "platform/ffmpeg/audio_encoder.h"
#include "platform/ffmpeg/video_compressor.h"
#include "ui/compressor_options_dialog.h"
#include "writers/avi/avi_engine.h"
#include "writers/avi/lame_settings.h"
#include "writers/wmv/wmv_profiles.h"

namespace tovik::ui {

std::vector<CompressorChoice> ListCompressors(int width, int height) {
  std::vector<_AVI_COMPRESSOR_INFO> compressors;
  AVIListCompressors(width, height, 0, compressors);
  std::vector<CompressorChoice> choices;
  for (const _AVI_COMPRESSOR_INFO& info : compressors)
    choices.push_back({QString::fromUtf8(info.szDescription), info.fccType, info.fccHandler});
  return choices;
}

// Only handlers known to FindVideoCompressor can be configured; others return false before the
// writer is called.
bool ConfigureCompressor(QWidget* owner, const CompressorChoice& compressor, void** state, const DialogRunner& run) {
  const VideoCompressorInfo* known = FindVideoCompressor(compressor.fccHandler);
  if (!known) return false;
  _AVI_COMPRESSOR_INFO info{};
  info.fccType = compressor.fccType;
  info.fccHandler = compressor.fccHandler;
  info.bTwoPass = known->bTwoPass;
  // The writer asks through the dialog it was given; ours runs only for this call.
  AVISetCompressorDialog([&](void* window, const _AVI_COMPRESSOR_INFO&, CompressorOptions& options) {
    TCompressorOptionsDialog dialog(*known, options, static_cast<QWidget*>(window));
    // A rejected dialog leaves the writer's options untouched and answers false.
    if (run(dialog) != QDialog::Accepted) return false;
    options = dialog.Options();
    return true;
  });
  const bool configured = AVIConfigureCompressor(owner, info, state);
  // The callback holds references to known and run, so it is cleared before they go out of scope.
  AVISetCompressorDialog(nullptr);
  return configured;
}

std::vector<QString> ListAudioFormats() {
  std::vector<QString> formats;
  for (const AudioFormatInfo& format : InstalledAudioFormats()) formats.push_back(QString::fromUtf8(format.szDescription));
  return formats;
}

bool UseAudioFormat(int index) {
  const std::vector<AudioFormatInfo> formats = InstalledAudioFormats();
  AVISetAudioFormatChooser([&](AudioFormatInfo& chosen) {
    // An out-of-range index makes the chooser refuse instead of reading past formats.
    if (index < 0 || index >= static_cast<int>(formats.size())) return false;
    chosen = formats[static_cast<size_t>(index)];
    return true;
  });
  const bool chosen = AVIChooseAcmFormat();
  AVISetAudioFormatChooser(nullptr);
  return chosen;
}

void UseLameOptions(const LameOptions& options, bool confirmed) {
  LameSetSettings({options.nLameBitrate, options.nLameStereo, options.nLameQuality, options.nLameLowpass,
                   options.nLameHighpass});
  // Settings are stored either way; only a confirmed choice is marked as chosen.
  if (confirmed) AVISetAudioOptionChosen();
}

const std::vector<QString>& ListOutputProfiles() {
  // Built on the first call and kept for the program's life.
  static const std::vector<QString> profiles = [] {
    std::vector<std::string> names;
    WmvListProfiles(names);
    std::vector<QString> shown;
    for (const std::string& name : names) shown.push_back(QString::fromStdString(name));
    return shown;
  }();
  return profiles;
}

QSize OutputProfileFrame(int index) {
  const _WMV_PROFILE* profile = FindWmvProfile(index);
  return profile ? QSize(profile->nWidth, profile->nHeight) : QSize();
}

}  // namespace tovik::ui
