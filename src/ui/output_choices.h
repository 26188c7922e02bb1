#pragma once
// What the AVI and Windows Media groups of the wizard offer: the compressors,
// their configuration, the audio formats and the output profiles. The lists
// come from the writers; until a writer is in the build its list is empty and
// its group shows no choices.
#include <QString>
#include <cstdint>
#include <vector>

class QWidget;

namespace tovik::ui {

struct CompressorChoice {
  QString description;
  uint32_t fccType = 0;
  uint32_t fccHandler = 0;
};

// Compressors that accept a 24-bit RGB frame of width x height, at most 50.
std::vector<CompressorChoice> ListCompressors(int width, int height);
// Runs the compressor's configuration, filling *state; false when cancelled or not possible.
bool ConfigureCompressor(QWidget* owner, const CompressorChoice& compressor, void** state);
// Sound formats of the "Use ACM" path.
std::vector<QString> ListAudioFormats();
// Chooses one of them; false when cancelled.
bool UseAudioFormat(int index);
// The Windows Media output profiles, listed once per run.
const std::vector<QString>& ListOutputProfiles();

}  // namespace tovik::ui
