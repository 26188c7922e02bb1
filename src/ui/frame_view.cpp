/*
 * Draws one image letterboxed into the widget: PictureRect scales the image size to the widget
 * keeping proportions and centres it, and paintEvent fills black before drawing there.
 */
#include "ui/frame_view.h"

#include <QPainter>

TFrameView::TFrameView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TFrameView::SetImage(QImage image) {
  image_ = std::move(image);
  update();
}

QRect TFrameView::PictureRect() const {
  if (image_.isNull()) return {};
  // A 640x480 image in an 800x400 area becomes 533x400, placed at x = (800-533)/2 = 133.
  const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
  return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

void TFrameView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (image_.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(PictureRect(), image_);
}
