#include "app/OptionsMenu.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

#include <array>
#include <string_view>

#include "settings/JobSettings.h"

namespace dravonel {

namespace {

// The menu belongs to no window class; its texts have a context of their own.
constexpr const char* kContext = "dravonel::OptionsMenu";

QString Translated(const char* text) { return QCoreApplication::translate(kContext, text); }

template <class Part>
struct Switch {
  const char* name;
  const char* caption;
  bool Part::*field;
};

constexpr std::array<Switch<PhotoOptions>, 5> kPhotoSwitches = {{
    {"AutoOrient", QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Поворачивать фото по EXIF"), &PhotoOptions::AutoOrient},
    {"ColourToSrgb", QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Преобразовывать цвета в sRGB"), &PhotoOptions::ColourToSrgb},
    {"KeepMetadata", QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Сохранять метаданные EXIF"), &PhotoOptions::KeepMetadata},
    {"KeepGps", QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Сохранять координаты GPS"), &PhotoOptions::KeepGps},
    {"KeepAlpha", QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Сохранять прозрачность (PNG, TIFF, TGA, BMP 32, ICO)"), &PhotoOptions::KeepAlpha},
}};

constexpr std::array<Switch<BatchOptions>, 4> kBatchSwitches = {{
    {"ShrinkOnly", QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Только уменьшать"), &BatchOptions::ShrinkOnly},
    {"IncludeSubfolders", QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Включая вложенные папки"), &BatchOptions::IncludeSubfolders},
    {"ContinueOnErrors", QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Не останавливаться на ошибках"), &BatchOptions::ContinueOnErrors},
    {"RefuseDamaged", QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Отказываться от повреждённых файлов"), &BatchOptions::RefuseDamaged},
}};

// How large JPEGs are read, and which date the outputs get.
constexpr std::array<Switch<BatchOptions>, 1> kSizeSwitches = {{
    {"ShrinkOnLoad", QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "&Быстрое уменьшение (JPEG)"), &BatchOptions::ShrinkOnLoad},
}};
constexpr std::array<Switch<BatchOptions>, 2> kDateSwitches = {{
    {"KeepDates", QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Сохранять &дату файла"), &BatchOptions::KeepDates},
    {"DateFromExif", QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Дата &съёмки из EXIF"), &BatchOptions::DateFromExif},
}};

template <class Value>
struct MenuChoice {
  Value value;
  const char* caption;
};

// A submenu of radio entries for one BatchOptions field.
template <class Value, size_t N>
struct ChoiceMenu {
  const char* name;  // the field's name
  const char* title;
  Value BatchOptions::*field;
  std::string_view (*word)(Value);  // the value's word in Dravonel.ini, for the entries' names
  std::array<MenuChoice<Value>, N> choices;
};

constexpr ChoiceMenu<FormatOverride, 4> kExtraOutputMenu = {
    "ExtraOutput",
    QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Формат вывода: WebP/AVIF (заменяет выбор в окне формата)"),
    &BatchOptions::Format,
    &FormatOverrideName,
    {{
        {FormatOverride::None, QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Нет (как в окне формата)")},
        {FormatOverride::Webp, "WebP"},
        {FormatOverride::WebpLossless, QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "WebP без потерь")},
        {FormatOverride::Avif, "AVIF"},
    }},
};

constexpr ChoiceMenu<FitMode, 4> kCustomFitMenu = {
    "CustomFit",
    QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Пользовательский &размер"),
    &BatchOptions::CustomFit,
    &FitModeName,
    {{
        {FitMode::Stretch, QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "&Растянуть")},
        {FitMode::Fit, QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "&Вписать")},
        {FitMode::Fill, QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "&Заполнить с обрезкой")},
        {FitMode::Pad, QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Вписать с &полями")},
    }},
};

constexpr ChoiceMenu<CropMode, 2> kCropMenu = {
    "Crop",
    QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "&Обрезка"),
    &BatchOptions::Crop,
    &CropModeName,
    {{
        {CropMode::Centre, QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "По &центру")},
        {CropMode::Smart, QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "&Умная (по деталям)")},
    }},
};

QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// `part` lives as long as the menu: it is a part of the program's one JobSettings.
template <class Part, size_t N>
void AddSwitches(QMenu* menu, Part& part, const std::array<Switch<Part>, N>& switches) {
  for (const Switch<Part>& s : switches) {
    QAction* action = menu->addAction(Translated(s.caption));
    action->setObjectName(QString::fromUtf8(s.name));
    action->setCheckable(true);
    const auto field = s.field;
    QObject::connect(action, &QAction::toggled, menu, [&part, field](bool on) { part.*field = on; });
    QObject::connect(menu, &QMenu::aboutToShow, action,
                     [action, &part, field] { action->setChecked(part.*field); });
  }
}

template <class Value, size_t N>
void AddChoiceMenu(QMenu* menu, BatchOptions& batch, const ChoiceMenu<Value, N>& entries) {
  QMenu* sub = menu->addMenu(Translated(entries.title));
  sub->setObjectName(QString::fromLatin1(entries.name));
  auto* group = new QActionGroup(sub);
  const auto field = entries.field;
  for (const MenuChoice<Value>& c : entries.choices) {
    QAction* action = sub->addAction(Translated(c.caption));
    action->setObjectName(QString::fromLatin1(entries.name) + QLatin1Char('.') + Latin1(entries.word(c.value)));
    action->setCheckable(true);
    group->addAction(action);
    QObject::connect(action, &QAction::triggered, menu, [&batch, field, v = c.value] { batch.*field = v; });
    // The parent menu's opening, so the check marks are right before the submenu is reached.
    QObject::connect(menu, &QMenu::aboutToShow, action,
                     [action, &batch, field, v = c.value] { action->setChecked(batch.*field == v); });
  }
}

// `follower` can be switched only while `leader` is on, and shows so.
void FollowSwitch(QMenu* menu, const char* leader, const char* follower, const bool& leaderOn) {
  QAction* leaderAction = menu->findChild<QAction*>(QLatin1String(leader));
  QAction* followerAction = menu->findChild<QAction*>(QLatin1String(follower));
  QObject::connect(leaderAction, &QAction::toggled, followerAction, &QAction::setEnabled);
  QObject::connect(menu, &QMenu::aboutToShow, followerAction,
                   [followerAction, &leaderOn] { followerAction->setEnabled(leaderOn); });
}

}  // namespace

OptionsMenuWindows BuildOptionsMenu(QMenu* menu, JobSettings& settings) {
  AddSwitches(menu, settings.Photo, kPhotoSwitches);
  menu->addSeparator();
  AddSwitches(menu, settings.Batch, kBatchSwitches);
  menu->addSeparator();
  AddChoiceMenu(menu, settings.Batch, kExtraOutputMenu);
  menu->addSeparator();
  AddChoiceMenu(menu, settings.Batch, kCustomFitMenu);
  AddChoiceMenu(menu, settings.Batch, kCropMenu);
  AddSwitches(menu, settings.Batch, kSizeSwitches);
  menu->addSeparator();
  OptionsMenuWindows windows;
  windows.nameTemplate = menu->addAction(Translated(QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "&Шаблон имени...")));
  windows.nameTemplate->setObjectName(QStringLiteral("NameTemplate"));
  windows.maxFileSize =
      menu->addAction(Translated(QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Ограничить размер &файла...")));
  windows.maxFileSize->setObjectName(QStringLiteral("MaxFileBytes"));
  AddSwitches(menu, settings.Batch, kDateSwitches);
  // GPS tags only travel with the rest of the metadata; the capture date
  // replaces the file's date only where the file's date is kept.
  FollowSwitch(menu, "KeepMetadata", "KeepGps", settings.Photo.KeepMetadata);
  FollowSwitch(menu, "KeepDates", "DateFromExif", settings.Batch.KeepDates);
  return windows;
}

}  // namespace dravonel
