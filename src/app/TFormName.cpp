#include "app/TFormName.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <iterator>

#include "app/KeyFilter.h"
#include "app/Prompter.h"
#include "settings/JobSettings.h"

namespace dravonel {

TFormName::TFormName(JobSettings& settings, Prompter& prompter, QWidget* parent)
    : OptionDialog(settings, prompter, parent) {
  setWindowTitle(tr("Имя файла при выводе"));
  setFixedSize(383, 258);

  GroupBox1 = new QGroupBox(tr("Выберите способ изменения имени файла"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(4, 8, 373, 169);
  rules_ = new QButtonGroup(this);

  auto choice = [&](const char* name, NamingMode mode, QRect place) {
    return AddChoice(rules_, GroupBox1, name, static_cast<int>(mode), ChoiceFor(kNamingModeChoices, mode).caption,
                     place);
  };
  auto field = [&](const char* name, std::string JobSettings::*value, QRect place, const char* message,
                   const CharSet& allowed) {
    QLineEdit* edit = AddTextField(GroupBox1, name, place, value);
    KeyFilter::Install(edit, prompter_, tr(message), allowed);
    return edit;
  };
  RadioButtonAddTrumb = choice("RadioButtonAddTrumb", NamingMode::AddThumbSuffix, {8, 16, 313, 17});
  RadioButtonNumAvt = choice("RadioButtonNumAvt", NamingMode::NumberAuto, {8, 40, 353, 17});
  RadioButtonNumPol = choice("RadioButtonNumPol", NamingMode::NumberFrom, {8, 64, 249, 17});
  EditNewCifr = field("EditNewCifr", &JobSettings::StartNumber, {280, 62, 81, 20}, kNumberRefused, NumberSet());
  RadioButtonAddNewWord = choice("RadioButtonAddNewWord", NamingMode::AddWord, {8, 88, 241, 17});
  EditNNewName = field("EditNNewName", &JobSettings::NewWord, {256, 86, 105, 20}, kNameRefused, NameSet());
  RadioButtonPref = choice("RadioButtonPref", NamingMode::FixedNameNumbered, {8, 112, 201, 17});
  EditPref = field("EditPref", &JobSettings::FixedName, {211, 109, 150, 20}, kNameRefused, NameSet());
  Label1 = AddLabel(GroupBox1, "Label1", tr("и автоматически добавлять к нему порядковый номер"),
                    {26, 128, 284, 14});
  RadioButtonNoCh = choice("RadioButtonNoCh", NamingMode::KeepName, {8, 144, 185, 17});

  GroupBox2 = new QGroupBox(tr("Предупреждения"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(4, 184, 373, 65);
  CheckBoxPred = new QCheckBox(tr("Выводить предупреждение при совпадении имён файлов"), GroupBox2);
  CheckBoxPred->setObjectName(QStringLiteral("CheckBoxPred"));
  CheckBoxPred->setGeometry(8, 16, 321, 17);
  CheckBoxNoPred = new QCheckBox(tr("Заменять файлы при совпадении имён без предупреждения"), GroupBox2);
  CheckBoxNoPred->setObjectName(QStringLiteral("CheckBoxNoPred"));
  CheckBoxNoPred->setGeometry(8, 40, 329, 17);
  // The two boxes stay out of the keyboard order; a click still focuses them.
  CheckBoxPred->setFocusPolicy(Qt::ClickFocus);
  CheckBoxNoPred->setFocusPolicy(Qt::ClickFocus);
  UseCompactIndicator(CheckBoxPred);
  UseCompactIndicator(CheckBoxNoPred);

  QWidget* const order[] = {RadioButtonAddTrumb, RadioButtonAddNewWord, RadioButtonNoCh,
                            EditNNewName,        RadioButtonNumAvt,     RadioButtonNumPol,
                            EditNewCifr,         RadioButtonPref,       EditPref};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(rules_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) settings_.Naming = static_cast<NamingMode>(id);
  });
  connect(CheckBoxPred, &QCheckBox::toggled, this, &TFormName::CheckBoxPredClick);
  connect(CheckBoxNoPred, &QCheckBox::toggled, this, &TFormName::CheckBoxNoPredClick);
}

void TFormName::CheckBoxPredClick() {
  settings_.SetWarnOnCollision(CheckBoxPred->isChecked());
  ShowCollisionBoxes();
}

void TFormName::CheckBoxNoPredClick() {
  settings_.SetReplaceWithoutWarning(CheckBoxNoPred->isChecked());
  ShowCollisionBoxes();
}

void TFormName::ShowCollisionBoxes() {
  const QSignalBlocker pred(CheckBoxPred);
  const QSignalBlocker noPred(CheckBoxNoPred);
  CheckBoxPred->setChecked(settings_.WarnOnCollision);
  CheckBoxNoPred->setChecked(settings_.ReplaceWithoutWarning);
}

void TFormName::LoadFromSettings() {
  if (QAbstractButton* rule = rules_->button(static_cast<int>(settings_.Naming))) rule->setChecked(true);
  LoadTextFields();
  ShowCollisionBoxes();
}

bool TFormName::FormCloseQuery() {
  const JobSettings& s = settings_;
  const bool refused = (s.Naming == NamingMode::AddWord && s.NewWord.empty()) ||
                       (s.Naming == NamingMode::NumberFrom && s.StartNumber.empty()) ||
                       (s.Naming == NamingMode::FixedNameNumbered && s.FixedName.empty());
  if (refused) prompter_.Message(this, tr(kEmpty));
  return !refused;
}

void TFormName::ApplyToSettings() {
  // The controls have written every change already; writing once more keeps
  // the model equal to what the window shows.
  if (const int id = rules_->checkedId(); id >= 0) settings_.Naming = static_cast<NamingMode>(id);
  ApplyTextFields();
  settings_.SetReplaceWithoutWarning(CheckBoxNoPred->isChecked());
}

}  // namespace dravonel
