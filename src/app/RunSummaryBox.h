#pragma once
#include <QDialog>
#include <QString>

#include "batch/RunDriver.h"

class QLabel;
class QPushButton;

namespace dravonel {

// The counts of a finished run and its time: "Записано: 2, пропущено: 1, с ошибками: 1 за 3,2 с".
QString RunSummaryText(const RunReport& report, double seconds);
// How many of the report's files failed (neither written, kept nor left unreached).
int FailedCount(const RunReport& report);

// The small box a window run ends with; it does not hold the window up.
class RunSummaryBox final : public QDialog {
  Q_OBJECT
 public:
  explicit RunSummaryBox(QWidget* parent);
  void ShowReport(const RunReport& report, double seconds);

  QLabel* summary;             // [Summary]
  QPushButton* failuresButton; // [ShowFailures] "Показать ошибки", only when some failed

 signals:
  void FailuresWanted();
};

}  // namespace dravonel
