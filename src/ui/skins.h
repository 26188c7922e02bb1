#pragma once
// The six skins: each a palette and a style sheet over Qt's Fusion style,
// applied to the whole application so every open window changes at once.
namespace tovik::ui {

// "Default", "Dream", "Mac", "XP Steel", "Copper Desk", "X-Pulse"; "" out of range.
const char* SkinName(int index);
// Applies skin index (out of range: skin 0) to every window of the application.
void ApplySkin(int index);
// The skin applied last.
int AppliedSkin();

}  // namespace tovik::ui
