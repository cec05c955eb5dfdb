#include "app/TFormName.h"

#include "settings/JobSettings.h"

namespace dravonel {

TFormName::TFormName(JobSettings& settings, Prompter& prompter, QWidget* parent)
    : OptionDialog(settings, prompter, parent) {
  setWindowTitle(QStringLiteral("Имя файла при выводе"));
}

void TFormName::LoadFromSettings() {}
void TFormName::ApplyToSettings() {}

}  // namespace dravonel
