#include "ui/output_choices.h"

#include <string>

#include "writers/wmv/wmv_profiles.h"

namespace tovik::ui {

std::vector<CompressorChoice> ListCompressors(int, int) { return {}; }

bool ConfigureCompressor(QWidget*, const CompressorChoice&, void**) { return false; }

std::vector<QString> ListAudioFormats() { return {}; }

bool UseAudioFormat(int) { return false; }

const std::vector<QString>& ListOutputProfiles() {
  static const std::vector<QString> profiles = [] {
    std::vector<std::string> names;
    WmvListProfiles(names);
    std::vector<QString> shown;
    for (const std::string& name : names) shown.push_back(QString::fromStdString(name));
    return shown;
  }();
  return profiles;
}

}  // namespace tovik::ui
