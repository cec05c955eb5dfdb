#include "app/NameTemplateDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/OptionDialog.h"
#include "app/Prompter.h"
#include "batch/NameTemplate.h"
#include "batch/OutputNaming.h"
#include "settings/JobSettings.h"

namespace dravonel {

NameTemplateDialog::NameTemplateDialog(JobSettings& settings, Prompter& prompter, QWidget* parent)
    : OkCancelDialog(settings, prompter, parent) {
  setObjectName(QStringLiteral("NameTemplateDialog"));
  setWindowTitle(tr("Шаблон имени файла"));

  useBox = new QCheckBox(tr("&Использовать шаблон"), this);
  useBox->setObjectName(QStringLiteral("UseTemplate"));
  UseCompactIndicator(useBox);
  templateEdit = new QLineEdit(this);
  templateEdit->setObjectName(QStringLiteral("TemplateEdit"));
  templateEdit->setPlaceholderText(QStringLiteral("{date:%Y%m%d}_{name}_{n:03}"));
  templateEdit->setMinimumWidth(280);
  templateLabel_ = new QLabel(tr("&Шаблон:"), this);
  templateLabel_->setBuddy(templateEdit);
  fieldsLabel = new QLabel(tr("{name} — имя исходного файла, {folder} — его папка\n"
                              "{n} — номер по порядку, {n:03} — номер из трёх цифр\n"
                              "{width}, {height} — ширина и высота результата\n"
                              "{date} — дата съёмки или файла, {date:%Y%m%d} — в своём виде\n"
                              "{camera} — модель камеры"),
                           this);
  fieldsLabel->setObjectName(QStringLiteral("FieldsHelp"));
  fieldsLabel->setTextFormat(Qt::PlainText);
  fieldsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* fields = new QGridLayout;
  fields->addWidget(useBox, 0, 0, 1, 2);
  fields->addWidget(templateLabel_, 1, 0);
  fields->addWidget(templateEdit, 1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addLayout(fields);
  layout->addWidget(fieldsLabel);
  layout->addWidget(buttons);

  // The template is typed only for use.
  connect(useBox, &QCheckBox::toggled, this, &NameTemplateDialog::ShowUse);
  setTabOrder(useBox, templateEdit);
  setTabOrder(templateEdit, buttons);
}

void NameTemplateDialog::LoadFromSettings() {
  useBox->setChecked(!settings_.Batch.NameTemplate.empty());
  templateEdit->setText(QString::fromStdString(settings_.Batch.NameTemplate));
  ShowUse();  // toggled() does not come when the box stays as it was
}

void NameTemplateDialog::ShowUse() {
  templateEdit->setEnabled(useBox->isChecked());
  templateLabel_->setEnabled(useBox->isChecked());
}

bool NameTemplateDialog::StoreSettings() {
  if (!useBox->isChecked()) {
    settings_.Batch.NameTemplate.clear();
    return true;
  }
  const std::string text = templateEdit->text().toStdString();
  try {
    // Checked against the extension chosen now; the run checks again with the one it writes.
    CheckNameTemplate(text, OutputExtension(settings_.Target()).size());
  } catch (const NameTemplateError& e) {
    prompter_.Message(this, QString::fromStdString(e.what()));
    templateEdit->setFocus();
    if (e.position() != NameTemplateError::kNoPosition && e.position() <= text.size()) {
      templateEdit->setCursorPosition(static_cast<int>(QString::fromStdString(text.substr(0, e.position())).size()));
    }
    return false;
  }
  settings_.Batch.NameTemplate = text;
  return true;
}

}  // namespace dravonel
