/*
 * Builds the MP3 options dialog from a LameOptions value and maps the controls back to one in
 * Options(). Bit rates are picked from a fixed table. A stored rate that is not in the table is
 * shown as the next higher entry, and if it is above every entry no entry is selected. Options()
 * then keeps the rate the dialog was opened with.
 */
#include "ui/lame_options_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>
#include <iterator>

#include "ui/ok_cancel_row.h"

namespace {

// The combo's item i stands for kBitrates[i], so the constructor and Options() both index this
// table.
constexpr int kBitrates[] = {80, 96, 112, 128, 160, 192, 224, 256, 320};

// The lower limit of -1 lets a filter be switched off, as the group caption says.
QSpinBox* FrequencyEdit(int value) {
  auto* edit = new QSpinBox;
  edit->setRange(-1, 48000);
  edit->setSuffix(" Hz");
  edit->setValue(value);
  return edit;
}

}  // namespace

TOrvoLameForm::TOrvoLameForm(const tovik::ui::LameOptions& options, QWidget* parent)
    : QDialog(parent), openedBitrate_(options.nLameBitrate) {
  setWindowTitle("Audio Option");
  bitrateCombo = new QComboBox;
  for (int rate : kBitrates) bitrateCombo->addItem(QString("%1 KBits").arg(rate));
  // The first entry at or above the stored rate is selected. For 100, that is 112 at index 2. A
  // rate above 320 leaves -1, so no item is selected.
  int bitrateItem = -1;
  for (int i = 0; i < static_cast<int>(std::size(kBitrates)); ++i) {
    if (kBitrates[i] >= options.nLameBitrate) {
      bitrateItem = i;
      break;
    }
  }
  bitrateCombo->setCurrentIndex(bitrateItem);

  qualityCombo = new QComboBox;
  qualityCombo->addItems({"Q1 Very High", "Q2", "Q3 High", "Q4", "Q5 Medium", "Q6", "Q7", "Q8 Poor"});
  // Qualities 1 to 8 sit at items 0 to 7, so 1 is subtracted here and added back in Options().
  qualityCombo->setCurrentIndex(options.nLameQuality - 1);
  channelCombo = new QComboBox;
  channelCombo->addItems({"Stereo", "Join Stereo"});
  channelCombo->setCurrentIndex(options.nLameStereo);

  auto* form = new QFormLayout;
  form->addRow("Bitrate", bitrateCombo);
  form->addRow("Quality", qualityCombo);
  form->addRow("Channel", channelCombo);

  auto* filtering = new QGroupBox("Filtering (-1 to disable)");
  auto* filters = new QFormLayout(filtering);
  lowpassEdit = FrequencyEdit(options.nLameLowpass);
  highpassEdit = FrequencyEdit(options.nLameHighpass);
  filters->addRow("Lowpass:", lowpassEdit);
  filters->addRow("Highpass:", highpassEdit);

  QHBoxLayout* buttons = tovik::ui::OkCancelRow(this, true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(filtering);
  layout->addLayout(buttons);
}

tovik::ui::LameOptions TOrvoLameForm::Options() const {
  tovik::ui::LameOptions options;
  const int item = bitrateCombo->currentIndex();
  // Index -1 means no item was selected (a rate above the table when opened), so the opened rate
  // is returned unchanged.
  options.nLameBitrate = item >= 0 ? kBitrates[item] : openedBitrate_;
  options.nLameStereo = channelCombo->currentIndex();
  options.nLameQuality = qualityCombo->currentIndex() + 1;
  options.nLameLowpass = lowpassEdit->value();
  options.nLameHighpass = highpassEdit->value();
  return options;
}
