#pragma once
// The wizard's preview: the frames of one source drawn at 215 x 227, with
// play/pause and a position slider. Frames come from our own source objects.
#include <QImage>
#include <QWidget>

class QPushButton;
class QSlider;
class QTimer;
class TFrameView;
class TOrvoVideoObject;

class TSourcePreview : public QWidget {
 public:
  explicit TSourcePreview(QWidget* parent = nullptr);

  // Shows the first frame of source (not owned); null empties the preview.
  void SetSource(TOrvoVideoObject* source);
  void ShowFrame(int64_t index);
  int64_t ShownFrame() const { return shown_; }
  bool Playing() const;
  void SetPlaying(bool playing);

  QPushButton* playButton;
  QSlider* positionSlider;

 private:
  TFrameView* screen_;
  QTimer* timer_;
  TOrvoVideoObject* source_ = nullptr;
  int64_t shown_ = -1;
};

namespace tovik::ui {
// A frame of the frame layout (bottom-up blue, green, red, 0) as an image.
QImage ImageOfFrame(const char* frame, int width, int height, int stride);
}  // namespace tovik::ui
