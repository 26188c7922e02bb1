#include "platform/menupicture/menu_picture.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace tovik {
namespace {

// Qt's own notes about the process's surroundings would reach the
// terminal; what goes wrong in drawing is reported by the caller.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Fonts and painting text need a QGuiApplication. A program without one (the
// command line) gets one that draws offscreen, so no display is needed, for
// the drawing only: kept to the exit, Qt's globals could be gone before it.
std::unique_ptr<QGuiApplication> ApplicationForDrawing() {
  if (QGuiApplication::instance()) return nullptr;
  qInstallMessageHandler(QuietQtMessages);
  // Qt keeps these while the application lives and takes out what it reads.
  static char name[] = "tovik-convert", option[] = "-platform", platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  static int argc;
  argc = 3;
  argv[1] = option;
  argv[2] = platform;
  return std::make_unique<QGuiApplication>(argc, argv);
}

QImage ImageOfThumbnail(const MenuThumbnail& thumbnail) {
  if (thumbnail.nWidth <= 0 || thumbnail.nHeight <= 0 ||
      thumbnail.pixels.size() < static_cast<size_t>(thumbnail.nWidth) * thumbnail.nHeight * 4)
    return {};
  const QImage bottomUp(thumbnail.pixels.data(), thumbnail.nWidth, thumbnail.nHeight, thumbnail.nWidth * 4,
                        QImage::Format_RGB32);
  return bottomUp.mirrored(false, true);  // copies, so the image owns its pixels
}

QFont FontOfHeight(int pixels, bool bold) {
  QFont font("DejaVu Sans");
  font.setPixelSize(std::max(pixels, 8));
  font.setBold(bold);
  return font;
}

struct Layout {
  std::vector<QRect> shown;  // each button where the picture shows it
  std::vector<QRect> thumbnails;
  std::vector<QRect> labels;
  QRect playAll, back, next;
};

// Six films in three columns and two rows inside the area every set shows
// (the outer tenth may be cut off), the page buttons in a row under them.
Layout LayOut(const MenuPageDrawing& page) {
  const int w = page.nShownWidth, h = page.nShownHeight;
  const QRect safe(w / 10, h / 10, w - w / 5, h - h / 5);
  Layout layout;
  const int columns = 3, rows = 2;
  const int gridTop = safe.top() + safe.height() * 17 / 100;
  const int gridHeight = safe.height() * 65 / 100;
  const int cellWidth = safe.width() / columns, cellHeight = gridHeight / rows;
  const int labelHeight = cellHeight / 5;
  for (size_t i = 0; i < page.films.size(); ++i) {
    const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    const QRect cell(safe.left() + column * cellWidth, gridTop + row * cellHeight, cellWidth, cellHeight);
    // The thumbnail keeps the shown picture's shape.
    int thumbWidth = cellWidth * 84 / 100, thumbHeight = thumbWidth * h / w;
    const int roomHeight = cellHeight - labelHeight - cellHeight / 10;
    if (thumbHeight > roomHeight) {
      thumbHeight = roomHeight;
      thumbWidth = thumbHeight * w / h;
    }
    const QRect thumb(cell.center().x() - thumbWidth / 2, cell.top() + cellHeight / 20, thumbWidth, thumbHeight);
    const QRect label(cell.left() + 8, thumb.bottom() + 4, cell.width() - 16, labelHeight);
    layout.thumbnails.push_back(thumb);
    layout.labels.push_back(label);
    // Within its cell, so that neighbouring buttons never share a pixel.
    layout.shown.push_back(thumb.united(label).adjusted(-6, -6, 6, 6).intersected(cell.adjusted(2, 2, -2, -2)));
  }
  const int rowTop = safe.top() + safe.height() * 87 / 100, rowHeight = safe.height() * 11 / 100;
  const int buttonWidth = safe.width() / 4;
  layout.back = QRect(safe.left(), rowTop, buttonWidth, rowHeight);
  layout.playAll = QRect(safe.center().x() - buttonWidth / 2, rowTop, buttonWidth, rowHeight);
  layout.next = QRect(safe.right() - buttonWidth, rowTop, buttonWidth, rowHeight);
  if (page.bPlayAll) layout.shown.push_back(layout.playAll);
  if (page.bBack) layout.shown.push_back(layout.back);
  if (page.bNext) layout.shown.push_back(layout.next);
  return layout;
}

void DrawText(QPainter& painter, const QRect& box, const std::string& text, int pixels, bool bold) {
  const QFont font = FontOfHeight(pixels, bold);
  painter.setFont(font);
  const QString elided = QFontMetrics(font).elidedText(QString::fromStdString(text), Qt::ElideRight, box.width());
  painter.drawText(box, Qt::AlignCenter, elided);
}

QImage DrawPicture(const MenuPageDrawing& page, const Layout& layout) {
  const int w = page.nShownWidth, h = page.nShownHeight;
  QImage image(w, h, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Colours within the video range, so that nothing is clipped on a set.
  QLinearGradient ground(0, 0, 0, h);
  ground.setColorAt(0, QColor(24, 32, 72));
  ground.setColorAt(1, QColor(16, 16, 32));
  painter.fillRect(image.rect(), ground);
  painter.setPen(QColor(232, 232, 232));
  if (!page.title.empty())
    DrawText(painter, QRect(w / 10, h / 10, w - w / 5, h * 12 / 100), page.title, h * 7 / 100, true);
  for (size_t i = 0; i < page.films.size(); ++i) {
    const QRect& thumb = layout.thumbnails[i];
    const QImage picture = ImageOfThumbnail(page.films[i].thumbnail);
    if (picture.isNull())
      painter.fillRect(thumb, QColor(48, 48, 64));
    else
      painter.drawImage(thumb, picture);
    painter.setPen(QColor(200, 200, 200));
    painter.drawRect(thumb);
    painter.setPen(QColor(232, 232, 232));
    DrawText(painter, layout.labels[i], page.films[i].name, layout.labels[i].height() * 6 / 10, false);
  }
  const auto drawButton = [&](const QRect& box, const char* text) {
    painter.setPen(QColor(160, 160, 192));
    painter.setBrush(QColor(40, 48, 96));
    painter.drawRoundedRect(box, 8, 8);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QColor(232, 232, 232));
    DrawText(painter, box, text, box.height() * 45 / 100, true);
  };
  if (page.bPlayAll) drawButton(layout.playAll, "Play all");
  if (page.bBack) drawButton(layout.back, "Back");
  if (page.bNext) drawButton(layout.next, "Next");
  return image;
}

int Even(double value) { return static_cast<int>(value / 2) * 2; }

// A frame around every button, in the stored pixels, in one solid colour.
QImage DrawOverlay(const MenuPageDrawing& page, const std::vector<MenuButtonArea>& areas, QColor colour) {
  QImage overlay(page.nStoredWidth, page.nStoredHeight, QImage::Format_ARGB32);
  overlay.fill(Qt::transparent);
  QPainter painter(&overlay);
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const MenuButtonArea& area : areas) {
    const int thickness = 4;
    const QRect box(area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0);
    painter.fillRect(QRect(box.left(), box.top(), box.width(), thickness), colour);
    painter.fillRect(QRect(box.left(), box.bottom() + 1 - thickness, box.width(), thickness), colour);
    painter.fillRect(QRect(box.left(), box.top(), thickness, box.height()), colour);
    painter.fillRect(QRect(box.right() + 1 - thickness, box.top(), thickness, box.height()), colour);
  }
  return overlay;
}

}  // namespace

bool DrawMenuPage(const MenuPageDrawing& page, const std::string& picture, const std::string& highlight,
                  const std::string& select, std::vector<MenuButtonArea>& areas) {
  const std::unique_ptr<QGuiApplication> application = ApplicationForDrawing();
  const Layout layout = LayOut(page);
  const double sx = static_cast<double>(page.nStoredWidth) / page.nShownWidth;
  const double sy = static_cast<double>(page.nStoredHeight) / page.nShownHeight;
  areas.clear();
  for (const QRect& box : layout.shown)
    areas.push_back({Even(box.left() * sx), Even(box.top() * sy), Even((box.right() + 1) * sx),
                     Even((box.bottom() + 1) * sy)});
  return DrawPicture(page, layout).save(QString::fromStdString(picture), "PNG") &&
         DrawOverlay(page, areas, QColor(255, 224, 0)).save(QString::fromStdString(highlight), "PNG") &&
         DrawOverlay(page, areas, QColor(255, 64, 64)).save(QString::fromStdString(select), "PNG");
}

}  // namespace tovik
