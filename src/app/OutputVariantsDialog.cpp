#include "app/OutputVariantsDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Prompter.h"
#include "settings/JobSettings.h"
#include "settings/OutputVariants.h"
#include "settings/Presets.h"

namespace dravonel {

namespace {

enum Column { PresetColumn, FolderColumn };

}  // namespace

OutputVariantsDialog::OutputVariantsDialog(JobSettings& settings, Prompter& prompter, const QString& settingsFolder,
                                           QWidget* parent)
    : OkCancelDialog(settings, prompter, parent), settingsFolder_(settingsFolder) {
  setObjectName(QStringLiteral("OutputVariantsDialog"));
  setWindowTitle(tr("Варианты вывода"));

  table = new QTableWidget(0, 2, this);
  table->setObjectName(QStringLiteral("VariantTable"));
  table->setHorizontalHeaderLabels({tr("Пресет"), tr("Папка")});
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  table->setTabKeyNavigation(false);  // Tab leaves the table for the buttons
  table->setMinimumSize(340, 180);
  hint = new QLabel(tr("Отмеченные пресеты записываются из одного чтения каждого файла,\n"
                       "каждый в свою папку внутри папки-получателя.\n"
                       "Пробел отмечает пресет, F2 меняет папку."),
                    this);
  hint->setObjectName(QStringLiteral("VariantHint"));
  hint->setTextFormat(Qt::PlainText);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(table);
  layout->addWidget(hint);
  layout->addWidget(buttons);
  setTabOrder(table, buttons);
}

void OutputVariantsDialog::LoadFromSettings() {
  std::vector<VariantChoice> chosen;
  try {
    chosen = ParseVariantList(settings_.Variants.List);
  } catch (const VariantError&) {
    // A list damaged by hand: shown as nothing ticked, and replaced on OK.
  }
  std::vector<std::string> names;
  for (const PresetInfo& p : ListPresets(settingsFolder_.toStdString())) names.push_back(p.name);
  // A chosen preset since deleted stays listed, so that it can be unticked.
  for (const VariantChoice& c : chosen) {
    if (std::find(names.begin(), names.end(), c.preset) == names.end()) names.push_back(c.preset);
  }
  table->setRowCount(0);
  for (const std::string& name : names) {
    const auto found = std::find_if(chosen.begin(), chosen.end(), [&](const VariantChoice& c) { return c.preset == name; });
    const int row = table->rowCount();
    table->insertRow(row);
    auto* preset = new QTableWidgetItem(QString::fromStdString(name));
    preset->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    preset->setCheckState(found != chosen.end() ? Qt::Checked : Qt::Unchecked);
    table->setItem(row, PresetColumn, preset);
    auto* folder = new QTableWidgetItem(QString::fromStdString(found != chosen.end() ? found->subfolder : name));
    folder->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    table->setItem(row, FolderColumn, folder);
  }
  table->resizeColumnToContents(PresetColumn);
  if (table->rowCount() > 0) table->setCurrentCell(0, PresetColumn);
  table->setFocus();  // the list is what the window is for
}

void OutputVariantsDialog::keyPressEvent(QKeyEvent* event) {
  // Enter in a folder being typed ends the typing (the table stores it just
  // after); it is not yet the window's OK.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const QWidget* focus = QApplication::focusWidget();
  if (enter && focus && table->viewport()->isAncestorOf(focus)) {
    event->accept();
    return;
  }
  OkCancelDialog::keyPressEvent(event);
}

bool OutputVariantsDialog::StoreSettings() {
  std::vector<VariantChoice> chosen;
  for (int row = 0; row < table->rowCount(); ++row) {
    if (table->item(row, PresetColumn)->checkState() != Qt::Checked) continue;
    const std::string preset = table->item(row, PresetColumn)->text().toStdString();
    const std::string folder = table->item(row, FolderColumn)->text().toStdString();
    try {
      chosen.push_back(ParseVariantChoice(preset + "=" + folder));
      CheckVariantChoices(chosen);
    } catch (const VariantError& e) {
      prompter_.Message(this, QString::fromStdString(e.what()));
      table->setFocus();
      table->setCurrentCell(row, FolderColumn);
      return false;
    }
  }
  settings_.Variants.List = FormatVariantList(chosen);
  return true;
}

}  // namespace dravonel
