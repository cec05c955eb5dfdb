#include "app/TFormFormat.h"

#include "settings/JobSettings.h"

namespace dravonel {

TFormFormat::TFormFormat(JobSettings& settings, Prompter& prompter, QWidget* parent)
    : OptionDialog(settings, prompter, parent) {
  setWindowTitle(QStringLiteral("Формат файла"));
}

void TFormFormat::LoadFromSettings() {}
void TFormFormat::ApplyToSettings() {}

}  // namespace dravonel

namespace dravonel {
void TFormFormat::SetResizeGroupsEnabled(bool) {}
}  // namespace dravonel
