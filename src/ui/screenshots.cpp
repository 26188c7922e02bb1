#include "ui/screenshots.h"

namespace tovik::ui {

bool WriteScreenshots(const QString&) { return false; }

}  // namespace tovik::ui
