#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace dravonel {

class Prompter;

// "О программе": title, author, and the mail and web links.
class TFormAbaut final : public QDialog {
  Q_OBJECT
 public:
  TFormAbaut(Prompter& prompter, QWidget* parent = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QPushButton* BitBtnCloseAbaut;

 public slots:
  void Label3Click();
  void Label4Click();
  void BitBtnCloseAbautClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Prompter& prompter_;
};

}  // namespace dravonel
