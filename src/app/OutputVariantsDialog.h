#pragma once
#include <QString>

#include "app/OkCancelDialog.h"

class QLabel;
class QTableWidget;

namespace dravonel {

// "Варианты вывода": the presets, each with a box to tick and the sub-folder
// of the destination its files go to.  Ticked presets are made from one
// decode of each picked file, each into its folder, in place of the one
// output the windows set (VariantOptions::List; empty when none is ticked).
// OK refuses a folder that leaves the destination or two presets sharing one.
class OutputVariantsDialog final : public OkCancelDialog {
  Q_OBJECT
 public:
  OutputVariantsDialog(JobSettings& settings, Prompter& prompter, const QString& settingsFolder,
                       QWidget* parent = nullptr);

  QTableWidget* table;  // [VariantTable] a row per preset: the box with its name, the folder
  QLabel* hint;         // [VariantHint]

 protected:
  void LoadFromSettings() override;
  bool StoreSettings() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString settingsFolder_;
};

}  // namespace dravonel
