#include "app/TFormWarning.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "app/AppInfo.h"

namespace dravonel {

TFormWarning::TFormWarning(QWidget* parent) : QDialog(parent) {
  setWindowTitle(kAppTitle);
  setModal(true);
  // A title bar without close box or system menu.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(254, 160);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  setFont(font);

  Label1 = new QLabel(tr("\nФайл с таким именем существует!\n\nЗаменить?"), this);
  QFont big = font;
  big.setPixelSize(13);
  Label1->setFont(big);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setGeometry(0, 4, 254, 76);

  CheckBoxWarning = new QCheckBox(tr("Больше не спрашивать до конца процесса"), this);
  CheckBoxWarning->move(8, 88);
  CheckBoxWarning->adjustSize();

  FlatButtonYes = new QPushButton(AppIcon(QStringLiteral("go")), tr("Да"), this);
  FlatButtonYes->setGeometry(32, 128, 65, 25);
  FlatButtonNo = new QPushButton(AppIcon(QStringLiteral("close")), tr("Нет"), this);
  FlatButtonNo->setGeometry(152, 128, 65, 25);
  FlatButtonYes->setAutoDefault(false);
  FlatButtonNo->setAutoDefault(false);
  connect(FlatButtonYes, &QPushButton::clicked, this, &TFormWarning::FlatButtonYesClick);
  connect(FlatButtonNo, &QPushButton::clicked, this, &TFormWarning::FlatButtonNoClick);
}

void TFormWarning::ShowFor(OverwriteState& state) {
  state_ = &state;
  answered_ = false;
  CheckBoxWarning->setChecked(state.CheckBoxWarning);
  show();
}

void TFormWarning::Ask(OverwriteState& state) {
  ShowFor(state);
  exec();
}

void TFormWarning::FlatButtonYesClick() { Answer(1); }
void TFormWarning::FlatButtonNoClick() { Answer(0); }

void TFormWarning::Answer(int answer) {
  if (state_) {
    state_->OverwriteAnswer = answer;
    state_->CheckBoxWarning = CheckBoxWarning->isChecked();
  }
  answered_ = true;
  done(answer == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void TFormWarning::closeEvent(QCloseEvent* event) {
  if (answered_) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace dravonel
