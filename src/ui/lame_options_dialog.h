#pragma once
// TOrvoLameForm: the "Audio Option" dialog that edits the MP3 options.
#include <QDialog>

#include "ui/settings.h"

class QComboBox;
class QSpinBox;

class TOrvoLameForm : public QDialog {
 public:
  TOrvoLameForm(const tovik::ui::LameOptions& options, QWidget* parent = nullptr);

  // The options as the controls show them; a bit rate without a selected item
  // (one above 320 when opened) stays as it was.
  tovik::ui::LameOptions Options() const;

  QComboBox* bitrateCombo;
  QComboBox* qualityCombo;
  QComboBox* channelCombo;
  QSpinBox* lowpassEdit;
  QSpinBox* highpassEdit;

 private:
  int openedBitrate_;
};
