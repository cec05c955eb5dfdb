#pragma once
// "Параметры → Пресеты": every preset, built-ins first, picked to apply it to
// the program's one JobSettings; then "Сохранить как пресет…", which stores
// the current options under a name asked through the prompter, and "Удалить
// пресет…", which removes a saved one chosen among them.  The list is read
// from the presets folder each time the submenu opens.

#include <QString>
#include <functional>

class QMenu;
class QWidget;

namespace dravonel {

struct JobSettings;
class Prompter;

// Adds the submenu to `parent` and returns it.  Object names: "Presets" for
// the submenu, "Presets.<name>" for each preset, "SavePreset", "DeletePreset".
// `window` is the parent of the prompts; `applied` runs after a preset has
// been applied, so that the windows can follow the new options.
QMenu* BuildPresetsMenu(QMenu* parent, JobSettings& settings, Prompter& prompter, const QString& settingsFolder,
                        QWidget* window, std::function<void()> applied);

}  // namespace dravonel
