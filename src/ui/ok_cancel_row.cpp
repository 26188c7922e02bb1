/*
 * Builds a right-aligned OK and Cancel button row whose clicks accept or reject the given dialog;
 * the caller places the returned layout.
 */
#include "ui/ok_cancel_row.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace tovik::ui {

QHBoxLayout* OkCancelRow(QDialog* dialog, bool okIsDefault) {
  auto* ok = new QPushButton("&OK");
  auto* cancel = new QPushButton("&Cancel");
  ok->setDefault(okIsDefault);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  // The stretch first pushes both buttons to the right edge.
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  return buttons;
}

}  // namespace tovik::ui
