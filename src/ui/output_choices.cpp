#include "ui/output_choices.h"

namespace tovik::ui {

std::vector<CompressorChoice> ListCompressors(int, int) { return {}; }

bool ConfigureCompressor(QWidget*, const CompressorChoice&, void**) { return false; }

std::vector<QString> ListAudioFormats() { return {}; }

bool UseAudioFormat(int) { return false; }

const std::vector<QString>& ListOutputProfiles() {
  static const std::vector<QString> profiles;
  return profiles;
}

}  // namespace tovik::ui
