#include "app/OkCancelDialog.h"

#include <QDialogButtonBox>
#include <QLayout>
#include <QShowEvent>

#include "app/FixedLayout.h"
#include "app/OptionDialog.h"

namespace dravonel {

OkCancelDialog::OkCancelDialog(JobSettings& settings, Prompter& prompter, QWidget* parent)
    : QDialog(parent), settings_(settings), prompter_(prompter) {
  SetUpOptionWindow(this);
  buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("Buttons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &OkCancelDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &OkCancelDialog::reject);
}

void OkCancelDialog::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    LoadFromSettings();
    if (layout()) layout()->activate();  // the fixed size follows the texts; centre that size
    CentreOverParent(this);
  }
  QDialog::showEvent(event);
}

void OkCancelDialog::accept() {
  if (StoreSettings()) QDialog::accept();
}

}  // namespace dravonel
