#pragma once
// The six skins: each a palette and a style sheet over Qt's Fusion style,
// applied to the whole application so every open window changes at once.
#include <QIcon>
#include <QStyle>

namespace tovik::ui {

// "Default", "Dream", "Mac", "XP Steel", "Copper Desk", "X-Pulse"; "" out of range.
const char* SkinName(int index);
// Applies skin index (out of range: skin 0) to every window of the application.
void ApplySkin(int index);
// The skin applied last.
int AppliedSkin();

// A standard icon drawn in the applied skin's button text colour, and dimmed
// towards the button colour when disabled: the style's own icons are drawn
// dark whatever the skin, and vanish on a dark one.
QIcon SkinIcon(QStyle::StandardPixmap which);

}  // namespace tovik::ui
