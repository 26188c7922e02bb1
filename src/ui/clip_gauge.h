#pragma once
// TOurSkinPanel: the clip editor's gauge, a panel under its slider that shows
// where the ticked clips lie in the whole group: white, with each ticked clip
// of at least one frame in RGB(128, 128, 255).
#include <QColor>
#include <QFrame>
#include <QRect>
#include <cstdint>
#include <vector>

#include "base/array.h"
#include "core/job.h"

class TOurSkinPanel : public QFrame {
 public:
  explicit TOurSkinPanel(QWidget* parent = nullptr);

  // The clips (not owned) of a group of `frames` frames; repaints.
  void SetClips(const _Array<_CLIP_INFO>* clips, int64_t frames);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const _Array<_CLIP_INFO>* clips_ = nullptr;
  int64_t frames_ = 0;
};

namespace tovik::ui {
inline const QColor kClipGaugeColour(128, 128, 255);
// The white area of a gauge of width x height.
QRect GaugeArea(int width, int height);
// The areas of the ticked clips, in list order.
std::vector<QRect> GaugeClipAreas(int width, int height, const _Array<_CLIP_INFO>& clips, int64_t frames);
}  // namespace tovik::ui
