#pragma once

class QDialog;
class QHBoxLayout;

namespace tovik::ui {

// The right-aligned "OK" / "Cancel" row of our small dialogs, wired to accept and reject.
QHBoxLayout* OkCancelRow(QDialog* dialog, bool okIsDefault = false);

}  // namespace tovik::ui
