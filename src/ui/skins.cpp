/*
 * Holds six skins as colour sets with style sheets and applies one to the whole QApplication:
 * Fusion, a palette built from the colours (or Fusion's own for skin 0), and the sheet plus a rule
 * for disabled buttons. The disabled ink is a blend from button text towards the button colour.
 * Both that rule and SkinIcon use it, so dimmed icons match dimmed button text. The index applied
 * last is kept in a function-local static for AppliedSkin. SkinIcon reads the palette when called,
 * so icons made before a skin change keep the old colours.
 */
#include "ui/skins.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>

#include "ui/settings.h"

namespace tovik::ui {
namespace {

// Colour strings are parsed by QColor. Skin 0's are empty and are never turned into a palette.
struct SkinColours {
  const char* name;
  const char* window;
  const char* base;
  const char* text;
  const char* button;
  const char* highlight;
  const char* highlightedText;
  const char* styleSheet;
};

// Colours a skin shares between its palette and its style sheet are written
// in both; the sheet adds what a palette cannot say (gradients, corners).
constexpr SkinColours kSkins[kSkinCount] = {
    {"Default", "", "", "", "", "", "", ""},
    {"Dream", "#ece6f6", "#fbf9ff", "#2d2340", "#ddd2f0", "#8a6fc4", "#ffffff",
     "QToolBar { background: qlineargradient(y1:0, y2:1, stop:0 #f4effc, stop:1 #d6c8ef); border: 0; }"
     "QPushButton, QToolButton { border: 1px solid #a896cc; border-radius: 6px; padding: 3px 8px;"
     " background: qlineargradient(y1:0, y2:1, stop:0 #ffffff, stop:1 #e0d5f3); }"
     "QPushButton:hover, QToolButton:hover { background: #efe7fb; }"
     "QProgressBar { border: 1px solid #a896cc; border-radius: 6px; text-align: center; }"
     "QProgressBar::chunk { background: #9f86d6; border-radius: 5px; }"
     "QHeaderView::section { background: #e3d9f3; border: 0; border-right: 1px solid #c4b5e2; padding: 3px; }"},
    {"Mac", "#e8e8e8", "#ffffff", "#1c1c1c", "#f4f4f4", "#3478f6", "#ffffff",
     "QToolBar { background: qlineargradient(y1:0, y2:1, stop:0 #f0f0f0, stop:1 #d4d4d4);"
     " border-bottom: 1px solid #b0b0b0; }"
     "QPushButton { border: 1px solid #a8a8a8; border-radius: 10px; padding: 3px 14px;"
     " background: qlineargradient(y1:0, y2:1, stop:0 #ffffff, stop:1 #e6e6e6); }"
     "QPushButton:default { background: qlineargradient(y1:0, y2:1, stop:0 #6ea8ff, stop:1 #2f73e6); color: white; }"
     "QToolButton { border-radius: 6px; padding: 3px; }"
     "QToolButton:hover { background: #dcdcdc; }"
     "QProgressBar { border: 1px solid #a8a8a8; border-radius: 7px; text-align: center; background: #f4f4f4; }"
     "QProgressBar::chunk { border-radius: 6px;"
     " background: qlineargradient(y1:0, y2:1, stop:0 #8cbcff, stop:1 #3478f6); }"},
    {"XP Steel", "#d4dbe3", "#f5f7fa", "#101820", "#c3ccd6", "#4a6a8c", "#ffffff",
     "QToolBar { background: qlineargradient(y1:0, y2:1, stop:0 #e6ebf0, stop:1 #a9b6c4); border: 0; }"
     "QPushButton, QToolButton { border: 1px solid #6f8196; border-radius: 3px; padding: 3px 8px;"
     " background: qlineargradient(y1:0, y2:1, stop:0 #f2f5f8, stop:1 #b8c4d1); }"
     "QPushButton:hover, QToolButton:hover { border-color: #e8a33c; }"
     "QProgressBar { border: 1px solid #6f8196; text-align: center; }"
     "QProgressBar::chunk { background: #5c7fa6; width: 8px; margin: 1px; }"
     "QMenuBar { background: #c3ccd6; }"},
    {"Copper Desk", "#4a3426", "#2e2018", "#f3e3d3", "#6b4a35", "#c8783a", "#1e130c",
     "QToolBar { background: qlineargradient(y1:0, y2:1, stop:0 #8a5a3a, stop:1 #4a3426); border: 0; }"
     "QPushButton, QToolButton { color: #f3e3d3; border: 1px solid #c8783a; border-radius: 4px;"
     " padding: 3px 8px; background: qlineargradient(y1:0, y2:1, stop:0 #8f6042, stop:1 #5c3f2c); }"
     "QPushButton:hover, QToolButton:hover { background: #a06a44; }"
     "QProgressBar { border: 1px solid #c8783a; border-radius: 3px; text-align: center; color: #f3e3d3; }"
     "QProgressBar::chunk { background: qlineargradient(x1:0, x2:1, stop:0 #b0652c, stop:1 #e89c5c); }"
     "QHeaderView::section { background: #6b4a35; color: #f3e3d3; border: 0; padding: 3px; }"},
    {"X-Pulse", "#16181d", "#0d0f12", "#d8f5e3", "#23272e", "#19d36a", "#0d0f12",
     "QToolBar { background: #0d0f12; border-bottom: 2px solid #19d36a; }"
     "QPushButton, QToolButton { color: #d8f5e3; border: 1px solid #19d36a; border-radius: 0; padding: 3px 8px;"
     " background: #23272e; }"
     "QPushButton:hover, QToolButton:hover { background: #19d36a; color: #0d0f12; }"
     "QProgressBar { border: 1px solid #19d36a; text-align: center; color: #d8f5e3; background: #0d0f12; }"
     "QProgressBar::chunk { background: #19d36a; }"
     "QHeaderView::section { background: #23272e; color: #19d36a; border: 0; padding: 3px; }"},
};

QPalette PaletteOf(const SkinColours& skin) {
  QPalette palette;
  const QColor window(skin.window), base(skin.base), text(skin.text), button(skin.button);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  // Alternate rows use the window colour, and tool tips use the base and text colours.
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, button);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::ToolTipBase, base);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::Highlight, QColor(skin.highlight));
  palette.setColor(QPalette::HighlightedText, QColor(skin.highlightedText));
  // Disabled text is a lighter grey on windows of lightness above 128 and a darker grey on dark
  // ones. Button and window text copy it.
  palette.setColor(QPalette::Disabled, QPalette::Text, window.lightness() > 128 ? QColor("#8a8a8a") : QColor("#6a6a6a"));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, palette.color(QPalette::Disabled, QPalette::Text));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::Text));
  return palette;
}

// The colour `share` of the way from `from` to `to`.
QColor Blend(const QColor& from, const QColor& to, double share) {
  // Each channel is rounded to the nearest value: 0 towards 255 at share 0.6 gives 153.5, stored
  // as 153. Alpha is not blended, so the result is opaque.
  const auto mix = [share](int a, int b) { return static_cast<int>(a + (b - a) * share + 0.5); };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

// What disabled buttons are drawn in: well short of the text, still seen.
QColor DisabledInk(const QPalette& palette) {
  // Goes 60 % of the way to the button colour: black text on a white button gives #999999.
  return Blend(palette.color(QPalette::Active, QPalette::ButtonText), palette.color(QPalette::Active, QPalette::Button),
               0.6);
}

QPixmap Tinted(const QPixmap& shape, const QColor& colour) {
  QPixmap tinted = shape;
  QPainter painter(&tinted);
  // SourceIn keeps the shape's alpha and replaces its colours, so the icon becomes a one-colour
  // silhouette.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(tinted.rect(), colour);
  return tinted;
}

// 0 until ApplySkin has run.
int& Applied() {
  static int applied = 0;
  return applied;
}

}  // namespace

const char* SkinName(int index) { return index >= 0 && index < kSkinCount ? kSkins[index].name : ""; }

void ApplySkin(int index) {
  // Out of range falls back to skin 0, as ReadSkinIndex does.
  if (index < 0 || index >= kSkinCount) index = 0;
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Without a QApplication nothing changes, not even the remembered index.
  if (!application) return;
  application->setStyle(QStyleFactory::create("Fusion"));
  const SkinColours& skin = kSkins[index];
  // For skin 0, the style's own palette also removes the colours of a skin applied before.
  application->setPalette(index == 0 ? application->style()->standardPalette() : PaletteOf(skin));
  // A sheet's button colours hold in every state unless it says otherwise:
  // disabled buttons would look enabled.
  const QString disabled = QString(skin.styleSheet).isEmpty()
                               ? QString()
                               : QString("QPushButton:disabled, QToolButton:disabled { color: %1; border-color: %1; }")
                                     .arg(DisabledInk(application->palette()).name());
  // Skin 0's empty sheet, with no disabled rule, clears any earlier sheet.
  application->setStyleSheet(skin.styleSheet + disabled);
  Applied() = index;
}

QIcon SkinIcon(QStyle::StandardPixmap which) {
  const QPalette palette = QApplication::palette();
  const QColor ink = palette.color(QPalette::Active, QPalette::ButtonText);
  const QColor dim = DisabledInk(palette);
  const QIcon standard = QApplication::style()->standardIcon(which);
  QIcon icon;
  // Four sizes, each in four modes: Normal, Active and Selected share the ink, and only Disabled
  // uses the dimmed colour.
  for (const int size : {16, 24, 32, 48}) {
    const QPixmap shape = standard.pixmap(size, size);
    icon.addPixmap(Tinted(shape, ink), QIcon::Normal);
    icon.addPixmap(Tinted(shape, ink), QIcon::Active);
    icon.addPixmap(Tinted(shape, ink), QIcon::Selected);
    icon.addPixmap(Tinted(shape, dim), QIcon::Disabled);
  }
  return icon;
}

int AppliedSkin() { return Applied(); }

}  // namespace tovik::ui
