#include "app/OkCancelDialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLayout>
#include <QShowEvent>

#include "app/FixedLayout.h"

namespace dravonel {

OkCancelDialog::OkCancelDialog(JobSettings& settings, Prompter& prompter, QWidget* parent)
    : QDialog(parent), settings_(settings), prompter_(prompter) {
  setModal(true);
  // As the option dialogs: a close box, no maximise or help button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  setFont(font);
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
