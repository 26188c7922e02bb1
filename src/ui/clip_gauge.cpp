/*
 * Draws the clip editor's gauge. The paint handler fills a white area inset from the frame border,
 * then one coloured rectangle per ticked clip, its ends scaled from frame numbers to the area's
 * width. SetClips stores a pointer to the editor's clip array without copying it and asks for a
 * repaint, so each paint reads the clips as they are at that moment.
 */
#include "ui/clip_gauge.h"

#include <QPainter>

namespace tovik::ui {

QRect GaugeArea(int width, int height) { return {2, 2, width - 4, height - 3}; }

std::vector<QRect> GaugeClipAreas(int width, int height, const _Array<_CLIP_INFO>& clips, int64_t frames) {
  std::vector<QRect> areas;
  // With no frames there is nothing to scale against, and the divisions below would be by zero.
  if (frames <= 0) return areas;
  const int64_t span = width - 4;
  for (const _CLIP_INFO& clip : clips) {
    // A clip must be ticked and at least one frame long; the rest get no rectangle.
    if (!clip.bSelected || clip.nStartFrame >= clip.nEndFrame) continue;
    // Example: width 204 gives span 200; a clip from frame 250 to 500 of 1000 runs from x 52 to x
    // 102.
    const int left = 2 + static_cast<int>(span * clip.nStartFrame / frames);
    const int right = 2 + static_cast<int>(span * clip.nEndFrame / frames);
    areas.emplace_back(left, 2, right - left, height - 3);
  }
  return areas;
}

}  // namespace tovik::ui

TOurSkinPanel::TOurSkinPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setMinimumHeight(14);
}

void TOurSkinPanel::SetClips(const _Array<_CLIP_INFO>* clips, int64_t frames) {
  clips_ = clips;
  frames_ = frames;
  update();
}

void TOurSkinPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.fillRect(tovik::ui::GaugeArea(width(), height()), Qt::white);
  // Until SetClips gives a clip array, only the white area is drawn.
  if (!clips_) return;
  for (const QRect& area : tovik::ui::GaugeClipAreas(width(), height(), *clips_, frames_))
    painter.fillRect(area, tovik::ui::kClipGaugeColour);
}
