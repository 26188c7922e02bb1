/*
 * Builds the settings dialog of one video compressor from its description and its current options:
 * a rate mode, a bit rate or a quantiser, and a key-frame interval. UpdateRateControls enables
 * only the edit the chosen mode uses and runs again on every mode change. Options starts from the
 * block the dialog was opened with and overwrites just the four edited fields.
 */
#include "ui/compressor_options_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstring>

#include "ui/ok_cancel_row.h"

namespace {

constexpr int kRateModeBitrate = 0;
constexpr int kRateModeQuantiser = 1;

// Reads the first four bytes of `code` as one uint32_t in memory order and compares them with the
// handler, so `code` must hold at least four bytes.
bool IsHandler(uint32_t fcc, const char* code) {
  uint32_t wanted = 0;
  std::memcpy(&wanted, code, sizeof wanted);
  return fcc == wanted;
}

QSpinBox* SpinEdit(int minimum, int maximum, int value, const char* suffix) {
  auto* edit = new QSpinBox;
  edit->setRange(minimum, maximum);
  edit->setValue(value);
  edit->setSuffix(suffix);
  return edit;
}

}  // namespace

TCompressorOptionsDialog::TCompressorOptionsDialog(const tovik::VideoCompressorInfo& compressor,
                                                   const tovik::CompressorOptions& options, QWidget* parent)
    : QDialog(parent), opened_(options) {
  setWindowTitle(QString("%1 Settings").arg(compressor.szDescription));
  // Lossless compressors and DV have no rate to choose.
  hasRate_ = !compressor.bLossless && !IsHandler(compressor.fccHandler, "dvsd");
  // x264 counts its quantiser on its own scale.
  const bool x264 = IsHandler(compressor.fccHandler, "H264");
  rateModeCombo = new QComboBox;
  rateModeCombo->addItems({"Bit rate", "Constant quantiser"});
  // Any stored mode other than the quantiser one is shown as bit rate.
  rateModeCombo->setCurrentIndex(options.nRateMode == kRateModeQuantiser ? kRateModeQuantiser : kRateModeBitrate);
  bitrateEdit = SpinEdit(16, 200000, options.nBitrateKbps, " kbit/s");
  // x264's range is 0 to 51, every other compressor's 1 to 31; the spin box clamps a stored value
  // that lies outside its range.
  quantiserEdit = SpinEdit(x264 ? 0 : 1, x264 ? 51 : 31, options.nQuantiser, "");
  keyIntervalEdit = SpinEdit(1, 1000, options.nKeyInterval, " frames");

  auto* form = new QFormLayout;
  form->addRow("Rate control:", rateModeCombo);
  form->addRow("Bit rate:", bitrateEdit);
  form->addRow("Quantiser:", quantiserEdit);
  form->addRow("Key frame every:", keyIntervalEdit);
  QHBoxLayout* buttons = tovik::ui::OkCancelRow(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(compressor.szDescription));
  layout->addLayout(form);
  layout->addLayout(buttons);
  // The handler is connected only after the starting index is set, so loading the mode does not
  // trigger it.
  connect(rateModeCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateRateControls(); });
  // Run once by hand so the enabled states match the loaded mode before the dialog is shown.
  UpdateRateControls();
}

void TCompressorOptionsDialog::UpdateRateControls() {
  const bool quantiser = rateModeCombo->currentIndex() == kRateModeQuantiser;
  // Without a rate (lossless or DV) all three rate controls stay disabled; the key-frame interval
  // stays editable either way.
  rateModeCombo->setEnabled(hasRate_);
  bitrateEdit->setEnabled(hasRate_ && !quantiser);
  quantiserEdit->setEnabled(hasRate_ && quantiser);
}

tovik::CompressorOptions TCompressorOptionsDialog::Options() const {
  tovik::CompressorOptions options = opened_;
  // The combo row is stored as the mode itself, so the item order must stay in step with the two
  // mode constants.
  options.nRateMode = rateModeCombo->currentIndex();
  options.nBitrateKbps = bitrateEdit->value();
  options.nQuantiser = quantiserEdit->value();
  options.nKeyInterval = keyIntervalEdit->value();
  return options;
}
