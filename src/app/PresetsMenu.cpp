/*
 * Builds a submenu that lists presets from a folder and acts on the caller's settings object
 * directly. `fill` rebuilds the preset entries above a fixed separator, first during construction
 * and then on each aboutToShow; the save and delete handlers change only the folder and leave the
 * list to the next opening. Refusals and failures go to the prompter and end the action. The
 * connections hold `settings` and `prompter` by reference and `window` as a pointer, so these must
 * outlive the menu.
 */
#include "app/PresetsMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QStringList>

#include <filesystem>
#include <string>

#include "app/Prompter.h"
#include "settings/JobSettings.h"
#include "settings/Presets.h"

namespace dravonel {

namespace {

// The menu belongs to no window class; its texts have a context of their own.
constexpr const char* kContext = "dravonel::PresetsMenu";

// The lookup happens at each call. The macros below only mark literals for extraction, so the
// context spelled out in them has to equal kContext; otherwise no translation is found and the
// source text is shown.
QString Translated(const char* text) { return QCoreApplication::translate(kContext, text); }

constexpr const char* kTitle = QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "&Пресеты");
constexpr const char* kSave = QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "&Сохранить как пресет…");
constexpr const char* kDelete = QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "&Удалить пресет…");
constexpr const char* kNameLabel = QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "Имя пресета:");
constexpr const char* kDeleteLabel = QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "Удалить пресет:");
constexpr const char* kNoOwnPresets = QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "Сохранённых пресетов нет.");
constexpr const char* kReplace = QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "Пресет «%1» уже есть. Заменить его?");
constexpr const char* kBuiltInName =
    QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "«%1» — встроенный пресет, его нельзя заменить. Выберите другое имя.");
constexpr const char* kNotApplied = QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "Пресет «%1» не применён: %2");
constexpr const char* kNotSaved = QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "Пресет «%1» не сохранён: %2");
constexpr const char* kNotDeleted = QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "Пресет «%1» не удалён: %2");

QString NameRefusal(PresetNameCheck check) {
  switch (check) {
    case PresetNameCheck::Valid: break;
    case PresetNameCheck::Empty: return Translated(QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "Введите имя пресета."));
    case PresetNameCheck::TooLong:
      return Translated(QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "Имя пресета длиннее %1 знаков.")).arg(kMaxPresetNameLength);
    case PresetNameCheck::LeadingDot:
      return Translated(QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "Имя пресета не может начинаться с точки."));
    case PresetNameCheck::EdgeSpace:
      return Translated(QT_TRANSLATE_NOOP("dravonel::PresetsMenu", "Имя пресета не может начинаться или кончаться пробелом."));
    case PresetNameCheck::NotAllowed:
      return Translated(QT_TRANSLATE_NOOP("dravonel::PresetsMenu",
                                          "В имени пресета могут быть только буквы, цифры, пробелы и знаки «-», «_», «.»."));
  }
  return {};
}

// Marks the entries rebuilt at each opening: the presets and the line between built-in and saved ones.
constexpr const char* kListEntry = "dravonelPresetEntry";

QStringList OwnPresets(const std::filesystem::path& folder) {
  QStringList names;
  for (const PresetInfo& p : ListPresets(folder)) {
    if (!p.builtIn) names << QString::fromStdString(p.name);
  }
  return names;
}

}  // namespace

QMenu* BuildPresetsMenu(QMenu* parent, JobSettings& settings, Prompter& prompter, const QString& settingsFolder,
                        QWidget* window, std::function<void()> applied) {
  const std::filesystem::path folder(settingsFolder.toStdString());
  QMenu* menu = parent->addMenu(Translated(kTitle));
  menu->setObjectName(QStringLiteral("Presets"));
  // The fixed point of the menu: `fill` inserts everything before this separator, which keeps the
  // presets above it and the two commands below.
  QAction* listEnd = menu->addSeparator();
  QAction* save = menu->addAction(Translated(kSave));
  save->setObjectName(QStringLiteral("SavePreset"));
  QAction* remove = menu->addAction(Translated(kDelete));
  remove->setObjectName(QStringLiteral("DeletePreset"));

  auto apply = [&settings, &prompter, folder, window, applied](const std::string& name) {
    try {
      // The assignment is reached only when LoadPreset returns, so after a PresetError the options
      // are not replaced and `applied` is not run.
      settings = LoadPreset(folder, name, settings);
    } catch (const PresetError& e) {
      prompter.Error(window, Translated(kNotApplied).arg(QString::fromStdString(name), QString::fromStdString(e.what())));
      return;
    }
    if (applied) applied();
  };

  auto fill = [menu, listEnd, remove, folder, apply] {
    // actions() returns a list of its own, so entries can be deleted while it is walked; a deleted
    // QAction leaves the menu by itself. The fixed actions lack the property, which then reads as
    // false, and they stay.
    for (QAction* a : menu->actions()) {
      if (a->property(kListEntry).toBool()) delete a;
    }
    int number = 0;
    bool own = false;
    for (const PresetInfo& p : ListPresets(folder)) {
      // Relies on built-in presets being listed first: the line goes in once, before the first
      // saved one. With five built-in and two saved presets the entries are 1 to 5, the line, then
      // 6 and 7.
      if (!p.builtIn && !own) {
        own = true;
        auto* line = new QAction(menu);
        line->setSeparator(true);
        line->setProperty(kListEntry, true);
        menu->insertAction(listEnd, line);
      }
      const QString name = QString::fromStdString(p.name);
      // The first nine are reached by their number; a name holds no "&" of its own.
      ++number;
      // The ninth entry reads "&9 name", the tenth just its name. The name is filled in last, so
      // nothing in it can be taken for a placeholder.
      auto* entry = new QAction(number <= 9 ? QStringLiteral("&%1 %2").arg(number).arg(name) : name, menu);
      entry->setObjectName(QStringLiteral("Presets.") + name);
      entry->setProperty(kListEntry, true);
      menu->insertAction(listEnd, entry);
      // The name is copied because `p` lasts only for this turn of the loop.
      QObject::connect(entry, &QAction::triggered, menu, [apply, name = p.name] { apply(name); });
    }
    remove->setEnabled(own);
  };
  fill();
  QObject::connect(menu, &QMenu::aboutToShow, menu, fill);

  QObject::connect(save, &QAction::triggered, menu, [&settings, &prompter, folder, window] {
    QString typed;
    if (!prompter.AskText(window, Translated(kNameLabel), typed)) return;
    // Trimming comes before the check, so blanks typed around a name are dropped rather than
    // refused, and a name of blanks alone is checked as an empty one.
    typed = typed.trimmed();
    const std::string name = typed.toStdString();
    if (const PresetNameCheck check = CheckPresetName(name); check != PresetNameCheck::Valid) {
      prompter.Error(window, NameRefusal(check));
      return;
    }
    if (IsBuiltInPreset(name)) {
      prompter.Error(window, Translated(kBuiltInName).arg(typed));
      return;
    }
    if (OwnPresets(folder).contains(typed) && !prompter.Question(window, Translated(kReplace).arg(typed))) return;
    try {
      SavePreset(folder, name, settings);
    } catch (const PresetError& e) {
      prompter.Error(window, Translated(kNotSaved).arg(typed, QString::fromStdString(e.what())));
    }
  });

  QObject::connect(remove, &QAction::triggered, menu, [&prompter, folder, window] {
    // Read again here, because the enabled state of the action dates from the last filling and the
    // folder may have changed since.
    const QStringList own = OwnPresets(folder);
    if (own.isEmpty()) {
      prompter.Message(window, Translated(kNoOwnPresets));
      return;
    }
    QString chosen;
    if (!prompter.ChooseItem(window, Translated(kDeleteLabel), own, chosen)) return;
    try {
      DeletePreset(folder, chosen.toStdString());
    } catch (const PresetError& e) {
      prompter.Error(window, Translated(kNotDeleted).arg(chosen, QString::fromStdString(e.what())));
    }
  });
  return menu;
}

}  // namespace dravonel
