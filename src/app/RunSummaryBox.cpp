#include "app/RunSummaryBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppInfo.h"
#include "qt/InterfaceLanguage.h"

namespace dravonel {

int FailedCount(const RunReport& report) {
  int failed = 0;
  for (const FileOutcome& f : report.files) {
    switch (f.result) {
      case FileOutcome::Result::Written:
      case FileOutcome::Result::Skipped:
      case FileOutcome::Result::NotReached: break;
      default: ++failed;
    }
  }
  return failed;
}

QString RunSummaryText(const RunReport& report, double seconds) {
  int written = 0, skipped = 0;
  for (const FileOutcome& f : report.files) {
    written += f.result == FileOutcome::Result::Written;
    skipped += f.result == FileOutcome::Result::Skipped;
  }
  return RunSummaryBox::tr("Записано: %1, пропущено: %2, с ошибками: %3 за %4 с")
      .arg(written)
      .arg(skipped)
      .arg(FailedCount(report))
      .arg(DecimalText(seconds, 1));
}

RunSummaryBox::RunSummaryBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RunSummary"));
  setWindowTitle(kAppTitle);
  setModal(false);
  summary = new QLabel(this);
  summary->setObjectName(QStringLiteral("Summary"));
  failuresButton = new QPushButton(tr("Показать &ошибки"), this);
  failuresButton->setObjectName(QStringLiteral("ShowFailures"));
  failuresButton->setAutoDefault(false);
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(failuresButton);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(failuresButton, &QPushButton::clicked, this, [this] {
    emit FailuresWanted();
    accept();
  });
}

void RunSummaryBox::ShowReport(const RunReport& report, double seconds) {
  summary->setText(RunSummaryText(report, seconds));
  failuresButton->setVisible(FailedCount(report) > 0);
  adjustSize();
  show();
  raise();
}

}  // namespace dravonel
