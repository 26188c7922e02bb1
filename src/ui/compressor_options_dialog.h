#pragma once
// TCompressorOptionsDialog: the "Pass 1 Settings" / "Pass 2 Settings" dialog
// of an AVI video compressor. It edits the compressor's options block: bit
// rate or constant quantiser, and the key-frame interval.
#include <QDialog>

#include "platform/ffmpeg/video_compressor.h"

class QComboBox;
class QSpinBox;

class TCompressorOptionsDialog : public QDialog {
 public:
  TCompressorOptionsDialog(const tovik::VideoCompressorInfo& compressor, const tovik::CompressorOptions& options,
                           QWidget* parent = nullptr);

  // The options as the controls show them; what the dialog does not edit stays.
  tovik::CompressorOptions Options() const;

  QComboBox* rateModeCombo;
  QSpinBox* bitrateEdit;
  QSpinBox* quantiserEdit;
  QSpinBox* keyIntervalEdit;

 private:
  void UpdateRateControls();

  tovik::CompressorOptions opened_;
  bool hasRate_;
};
