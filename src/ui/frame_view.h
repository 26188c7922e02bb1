#pragma once
// A black area that draws one picture scaled to fit, keeping its proportions
// (black bars fill the rest): the wizard's and the clip editor's previews.
#include <QImage>
#include <QRect>
#include <QWidget>

class TFrameView : public QWidget {
 public:
  explicit TFrameView(QWidget* parent = nullptr);

  // A null image leaves the area black.
  void SetImage(QImage image);
  const QImage& Image() const { return image_; }
  // Where the picture is drawn inside the area.
  QRect PictureRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};
