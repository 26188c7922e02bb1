/*
 * Shows frames of a video object in a fixed-size preview with a play button and a position slider.
 * SetSource resets the state and shows frame 0. ShowFrame is the only place a frame is fetched and
 * drawn, and it moves the slider with signals blocked, so moves by code do not call back into it.
 * Playback is a timer that steps one frame per tick and stops at the last frame.
 */
#include "ui/source_preview.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "media/video_object.h"
#include "ui/frame_view.h"

namespace tovik::ui {

// Rows are read bottom-up at four bytes a pixel, blue first, with the fourth byte ignored. For
// height 288, output row 0 comes from input row 287.
QImage ImageOfFrame(const char* frame, int width, int height, int stride) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const uint8_t*>(frame + static_cast<ptrdiff_t>(height - 1 - y) * stride);
    auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x, in += 4) out[x] = qRgb(in[2], in[1], in[0]);
  }
  return image;
}

}  // namespace tovik::ui

namespace {
constexpr int kPreviewWidth = 215;
constexpr int kPreviewHeight = 227;
}  // namespace

TSourcePreview::TSourcePreview(QWidget* parent) : QWidget(parent), screen_(new TFrameView), timer_(new QTimer(this)) {
  setFixedSize(kPreviewWidth, kPreviewHeight);
  playButton = new QPushButton("Play");
  playButton->setCheckable(true);
  positionSlider = new QSlider(Qt::Horizontal);
  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(0, 0, 0, 0);
  controls->addWidget(playButton);
  controls->addWidget(positionSlider, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(screen_, 1);
  layout->addLayout(controls);

  connect(playButton, &QPushButton::toggled, this, [this](bool on) { SetPlaying(on); });
  connect(positionSlider, &QSlider::valueChanged, this, [this](int value) {
    // A value equal to the shown frame draws nothing again.
    if (value != shown_) ShowFrame(value);
  });
  connect(timer_, &QTimer::timeout, this, [this] {
    // At the last frame, or with no source, playback stops and the button is unchecked.
    if (!source_ || shown_ + 1 >= source_->nFrameCount) {
      SetPlaying(false);
      return;
    }
    ShowFrame(shown_ + 1);
  });
  SetSource(nullptr);
}

void TSourcePreview::SetSource(TOrvoVideoObject* source) {
  SetPlaying(false);
  source_ = source;
  shown_ = -1;
  screen_->SetImage(QImage());
  const bool usable = source && source->nFrameCount > 0;
  playButton->setEnabled(usable);
  positionSlider->setEnabled(usable);
  {
    const QSignalBlocker quiet(positionSlider);
    // The range is frame count minus one, capped for the int slider: 120 frames give 0 to 119.
    // Signals are blocked so the reset does not call ShowFrame.
    positionSlider->setRange(0, usable ? static_cast<int>(std::min<int64_t>(source->nFrameCount - 1, INT32_MAX)) : 0);
    positionSlider->setValue(0);
  }
  if (usable) ShowFrame(0);
}

void TSourcePreview::ShowFrame(int64_t index) {
  if (!source_ || index < 0 || index >= source_->nFrameCount) return;
  _bufferPtr<char> frame;
  int32_t stride = 0;
  // A frame that cannot be read leaves the previous picture and position in place.
  if (!source_->GetFrame(static_cast<uint32_t>(index), frame, stride) || !frame.Data()) return;
  screen_->SetImage(tovik::ui::ImageOfFrame(frame.Data(), source_->nWidth, source_->nHeight, stride));
  shown_ = index;
  const QSignalBlocker quiet(positionSlider);
  positionSlider->setValue(static_cast<int>(index));
}

bool TSourcePreview::Playing() const { return timer_->isActive(); }

void TSourcePreview::SetPlaying(bool playing) {
  if (playing && source_ && source_->dFrameRate > 0)
    timer_->start(static_cast<int>(1000.0 / source_->dFrameRate));
  else
    timer_->stop();
  // The button follows whether the timer really runs, so Play springs back when playback cannot
  // start. It is blocked so that setChecked does not toggle again.
  const QSignalBlocker quiet(playButton);
  playButton->setChecked(timer_->isActive());
  playButton->setText(timer_->isActive() ? "Pause" : "Play");
}
