#include "app/TFormAbaut.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

#include "app/AppInfo.h"
#include "app/Prompter.h"

namespace dravonel {

TFormAbaut::TFormAbaut(Prompter& prompter, QWidget* parent) : QDialog(parent), prompter_(prompter) {
  setWindowTitle(tr("О программе"));
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(213, 125);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  setFont(font);

  auto centred = [this](const QString& text, int top, int height) {
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, top, 213, height);
    return label;
  };
  Label1 = centred(kAppTitle, 6, 18);
  QFont title = font;
  title.setPixelSize(13);
  title.setBold(true);
  Label1->setFont(title);
  Label2 = centred(tr("Автор программы: ") + tr(kAuthorName), 28, 15);
  Label3 = centred(QStringLiteral("email: ") + kAuthorEmail, 45, 15);
  Label4 = centred(tr("Сайт программы: ") + kWebSite, 62, 15);
  for (QLabel* link : {Label3, Label4}) {
    link->setCursor(Qt::PointingHandCursor);
    link->installEventFilter(this);
  }

  BitBtnCloseAbaut = new QPushButton(AppIcon(QStringLiteral("close")), tr("Закрыть"), this);
  BitBtnCloseAbaut->setGeometry(66, 90, 81, 25);
  connect(BitBtnCloseAbaut, &QPushButton::clicked, this, &TFormAbaut::BitBtnCloseAbautClick);
}

bool TFormAbaut::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == Label3) {
      Label3Click();
      return true;
    }
    if (watched == Label4) {
      Label4Click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFormAbaut::Label3Click() {
  QUrl mail(QStringLiteral("mailto:") + kAuthorEmail);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), kMailSubject);
  mail.setQuery(query);
  prompter_.OpenUrl(mail);
}

void TFormAbaut::Label4Click() { prompter_.OpenUrl(QUrl(QStringLiteral("https://") + kWebSite)); }

void TFormAbaut::BitBtnCloseAbautClick() { close(); }

}  // namespace dravonel
