#include "app/MaxFileSizeDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/OptionDialog.h"
#include "app/Prompter.h"
#include "settings/JobSettings.h"

namespace dravonel {

MaxFileSizeDialog::MaxFileSizeDialog(JobSettings& settings, Prompter& prompter, QWidget* parent)
    : OkCancelDialog(settings, prompter, parent) {
  setObjectName(QStringLiteral("MaxFileSizeDialog"));
  setWindowTitle(tr("Ограничение размера файла"));

  limitBox = new QCheckBox(tr("&Не больше"), this);
  limitBox->setObjectName(QStringLiteral("LimitSize"));
  UseCompactIndicator(limitBox);
  sizeEdit = new QLineEdit(this);
  sizeEdit->setObjectName(QStringLiteral("SizeEdit"));
  sizeEdit->setPlaceholderText(QStringLiteral("200k"));
  sizeEdit->setMaxLength(20);  // more digits than any size it takes
  sizeEdit->setFixedWidth(sizeEdit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000000")));
  auto* formats = new QLabel(tr("для JPEG, WebP и AVIF"), this);
  formats->setObjectName(QStringLiteral("FormatsLabel"));
  auto* hint = new QLabel(tr("В байтах; k — тысячи, M — миллионы: 200k, 2M"), this);
  hint->setObjectName(QStringLiteral("UnitsLabel"));

  auto* row = new QHBoxLayout;
  row->addWidget(limitBox);
  row->addWidget(sizeEdit);
  row->addWidget(formats);
  row->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addLayout(row);
  layout->addWidget(hint);
  layout->addWidget(buttons);

  connect(limitBox, &QCheckBox::toggled, this, &MaxFileSizeDialog::ShowLimit);
  setTabOrder(limitBox, sizeEdit);
  setTabOrder(sizeEdit, buttons);
}

void MaxFileSizeDialog::ShowLimit() { sizeEdit->setEnabled(limitBox->isChecked()); }

void MaxFileSizeDialog::LoadFromSettings() {
  const int64_t bytes = settings_.Batch.MaxFileBytes;
  limitBox->setChecked(bytes > 0);
  sizeEdit->setText(bytes > 0 ? QString::fromStdString(FormatByteSize(bytes)) : QString());
  ShowLimit();  // toggled() does not come when the box stays as it was
}

bool MaxFileSizeDialog::StoreSettings() {
  if (!limitBox->isChecked()) {
    settings_.Batch.MaxFileBytes = 0;
    return true;
  }
  int64_t bytes = 0;
  // Zero would mean no limit, which is the box's job.
  if (!ParseByteSize(sizeEdit->text().toStdString(), bytes) || bytes <= 0) {
    prompter_.Message(this, tr(kNotASize));
    sizeEdit->setFocus();
    sizeEdit->selectAll();
    return false;
  }
  settings_.Batch.MaxFileBytes = bytes;
  return true;
}

}  // namespace dravonel
