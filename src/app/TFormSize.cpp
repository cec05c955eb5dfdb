#include "app/TFormSize.h"

#include "settings/JobSettings.h"

namespace dravonel {

TFormSize::TFormSize(JobSettings& settings, Prompter& prompter, QWidget* parent)
    : OptionDialog(settings, prompter, parent) {
  setWindowTitle(QStringLiteral("Размер изображения"));
}

void TFormSize::LoadFromSettings() {}
void TFormSize::ApplyToSettings() {}

}  // namespace dravonel
