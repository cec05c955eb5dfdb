#include "app/OptionDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPointer>
#include <QProxyStyle>
#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <algorithm>

#include "app/FixedLayout.h"
#include "settings/JobSettings.h"

namespace dravonel {

namespace {

// The dialogs' fixed widths were measured for a 13-pixel indicator 4 pixels
// from its caption; wider ones would cut the captions' last letters.
class CompactIndicatorStyle final : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    switch (metric) {
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
      case PM_IndicatorWidth:
      case PM_IndicatorHeight:
        return 13;
      case PM_RadioButtonLabelSpacing:
      case PM_CheckBoxLabelSpacing:
        return 4;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }
};

}  // namespace

void UseCompactIndicator(QAbstractButton* button) {
  static QPointer<QStyle> style;
  if (!style) {
    style = new CompactIndicatorStyle;
    style->setParent(qApp);
  }
  button->setStyle(style);
}

void SetUpOptionWindow(QDialog* dialog) {
  dialog->setModal(true);
  // Fixed-size tool dialogs: a close box, no maximise or help button.
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  dialog->setFont(font);
}

OptionDialog::OptionDialog(JobSettings& settings, Prompter& prompter, QWidget* parent)
    : QDialog(parent), settings_(settings), prompter_(prompter) {
  SetUpOptionWindow(this);
}

void OptionDialog::showEvent(QShowEvent* event) {
  LoadFromSettings();
  if (!event->spontaneous()) CentreOverParent(this);
  QDialog::showEvent(event);
}

void OptionDialog::keyPressEvent(QKeyEvent* event) {
  // The dialogs have no OK button: Enter closes as the close box does, through
  // the closing check, and a field keeps what was typed.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

void OptionDialog::closeEvent(QCloseEvent* event) {
  if (!MayClose()) {
    event->ignore();
    return;
  }
  event->accept();
  QDialog::done(QDialog::Rejected);
}

void OptionDialog::reject() {
  // Escape closes through the same checks and write-back as the close box.
  if (!MayClose()) return;
  QDialog::done(QDialog::Rejected);
}

QRadioButton* OptionDialog::AddChoice(QButtonGroup* group, QWidget* parent, const char* name, int id,
                                      std::string_view caption, const QRect& place) {
  auto* choice = new QRadioButton(QCoreApplication::translate("choices", std::string(caption).c_str()), parent);
  choice->setObjectName(QString::fromLatin1(name));
  choice->setGeometry(place);
  group->addButton(choice, id);
  UseCompactIndicator(choice);
  return choice;
}

QLabel* OptionDialog::AddLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place,
                               QWidget* buddy) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setBuddy(buddy);  // before measuring: with a buddy the "&" is not shown
  label->setGeometry(place);
  label->resize(std::max(place.width(), label->sizeHint().width()), place.height());
  return label;
}

QLineEdit* OptionDialog::AddTextField(QWidget* parent, const char* name, const QRect& place,
                                      std::string JobSettings::*value) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setGeometry(place);
  connect(field, &QLineEdit::textChanged, this,
          [this, value](const QString& text) { settings_.*value = text.toStdString(); });
  textFields_.emplace_back(field, value);
  return field;
}

void OptionDialog::LoadTextFields() {
  for (const auto& [field, value] : textFields_) field->setText(QString::fromStdString(settings_.*value));
}

}  // namespace dravonel
