#pragma once
// How clearly a button's picture stands out from its background, measured on
// its pixels: the screenshots and the skin tests check every skin's tool bar
// buttons with it, enabled and disabled.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

class QAction;
class QToolBar;

namespace tovik::ui {

// What the button's icon and text are drawn on: its colour left of the icon.
QColor Backdrop(const QImage& button);

// The mean luminance difference (0..1) from the backdrop of the quarter of
// the icon's drawn pixels that differ most, the icon drawn in `mode` at size
// over the backdrop: about 0.05 for a near-black icon on black.
double IconInk(const QIcon& icon, QIcon::Mode mode, int size, const QColor& backdrop);

// The same over the whole button inside its frame (3 pixels in), over the
// tenth of its pixels that differ most: icon and text together.
double ButtonInk(const QImage& button);

// Readable: an icon's ink at least kReadableInk. Visibly disabled: the
// disabled icon's and button's ink at most kDisabledShare of the enabled ones'.
constexpr double kReadableInk = 0.3;
constexpr double kDisabledShare = 0.75;

// Draws the action's tool bar button enabled and disabled (restoring its
// state) and says what is wrong with it, or "" when it is readable and
// plainly disabled.
QString ToolButtonContrastProblem(QToolBar& tools, QAction& action);

}  // namespace tovik::ui
