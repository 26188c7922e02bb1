#include "ui/button_contrast.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tovik::ui {
namespace {

// Relative luminance of an sRGB colour.
double Luminance(QRgb pixel) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

// The mean of the largest `share` of the values.
double MeanOfLargest(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  const size_t count = std::max<size_t>(static_cast<size_t>(static_cast<double>(values.size()) * share), 1);
  std::partial_sort(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count), values.end(),
                    std::greater<>());
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += values[i];
  return sum / static_cast<double>(count);
}

}  // namespace

QColor Backdrop(const QImage& button) {
  // Beside the icon, inside the frame: a gradient or an icon larger than any
  // flat area would fool a count of colours.
  const QImage image = button.convertToFormat(QImage::Format_RGB32);
  const int x = std::min(4, image.width() - 1);
  long red = 0, green = 0, blue = 0, count = 0;
  for (int y = image.height() / 4; y <= image.height() / 2; ++y, ++count) {
    const QRgb pixel = image.pixel(x, y);
    red += qRed(pixel);
    green += qGreen(pixel);
    blue += qBlue(pixel);
  }
  if (count == 0) return QColor();
  return QColor(static_cast<int>(red / count), static_cast<int>(green / count), static_cast<int>(blue / count));
}

double IconInk(const QIcon& icon, QIcon::Mode mode, int size, const QColor& backdrop) {
  const QImage drawn = icon.pixmap(size, size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
  QImage over(drawn.size(), QImage::Format_RGB32);
  over.fill(backdrop);
  QPainter(&over).drawImage(0, 0, drawn);
  const double backdropLuminance = Luminance(backdrop.rgb());
  std::vector<double> ink;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (qAlpha(drawn.pixel(x, y)) > 0) ink.push_back(std::abs(Luminance(over.pixel(x, y)) - backdropLuminance));
  return MeanOfLargest(ink, 0.25);
}

double ButtonInk(const QImage& button) {
  const QImage image = button.convertToFormat(QImage::Format_RGB32);
  const double backdropLuminance = Luminance(Backdrop(image).rgb());
  std::vector<double> ink;
  for (int y = 3; y < image.height() - 3; ++y)
    for (int x = 3; x < image.width() - 3; ++x) ink.push_back(std::abs(Luminance(image.pixel(x, y)) - backdropLuminance));
  return MeanOfLargest(ink, 0.1);
}

QString ToolButtonContrastProblem(QToolBar& tools, QAction& action) {
  QWidget* button = tools.widgetForAction(&action);
  if (!button) return "no button";
  const bool wasEnabled = action.isEnabled();
  action.setEnabled(true);
  QApplication::processEvents();
  const QImage enabled = button->grab().toImage();
  action.setEnabled(false);
  QApplication::processEvents();
  const QImage disabled = button->grab().toImage();
  action.setEnabled(wasEnabled);
  const QColor backdrop = Backdrop(enabled);
  const int size = tools.iconSize().width();
  const double icon = IconInk(action.icon(), QIcon::Normal, size, backdrop);
  const double disabledIcon = IconInk(action.icon(), QIcon::Disabled, size, backdrop);
  const double whole = ButtonInk(enabled);
  const double disabledWhole = ButtonInk(disabled);
  if (icon < kReadableInk) return QString("icon hard to see (ink %1)").arg(icon, 0, 'f', 3);
  if (disabledIcon > kDisabledShare * icon || disabledWhole > kDisabledShare * whole)
    return QString("looks enabled when disabled (icon %1 of %2, button %3 of %4)")
        .arg(disabledIcon, 0, 'f', 3)
        .arg(icon, 0, 'f', 3)
        .arg(disabledWhole, 0, 'f', 3)
        .arg(whole, 0, 'f', 3);
  return {};
}

}  // namespace tovik::ui
