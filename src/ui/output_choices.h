#pragma once
// What the AVI and Windows Media groups of the wizard offer: the compressors,
// their configuration, the audio formats, the MP3 options and the output
// profiles. The lists come from the writers; a build without a writer's
// encoders lists nothing for it, and its group shows no choices.
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/settings.h"

class QDialog;
class QWidget;

namespace tovik::ui {

struct CompressorChoice {
  QString description;
  uint32_t fccType = 0;
  uint32_t fccHandler = 0;
};

// Runs a dialog modally and returns its result; replaceable so the wizard can
// be driven without a person.
using DialogRunner = std::function<int(QDialog& dialog)>;

// Compressors that accept a 24-bit RGB frame of width x height, at most 50.
std::vector<CompressorChoice> ListCompressors(int width, int height);
// Runs our configuration dialog of the compressor through `run`, filling
// *state with its options block; false when cancelled or not possible.
bool ConfigureCompressor(QWidget* owner, const CompressorChoice& compressor, void** state, const DialogRunner& run);
// Sound formats of the "Use ACM" path.
std::vector<QString> ListAudioFormats();
// Makes format `index` the one AVI output with "Use ACM" writes; -1 (the
// chooser cancelled) leaves none chosen.
bool UseAudioFormat(int index);
// Hands the MP3 options to the AVI writer; `confirmed`: the user chose them in
// the "Audio Option" dialog.
void UseLameOptions(const LameOptions& options, bool confirmed);
// The Windows Media output profiles, listed once per run.
const std::vector<QString>& ListOutputProfiles();
// The frame the writer makes at profile `index`; empty for no profile.
QSize OutputProfileFrame(int index);

}  // namespace tovik::ui
