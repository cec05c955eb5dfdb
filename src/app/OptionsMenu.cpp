#include "app/OptionsMenu.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

#include <array>
#include <utility>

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

constexpr std::array<std::pair<FormatOverride, const char*>, 4> kExtraOutputs = {{
    {FormatOverride::None, QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Нет (как в окне формата)")},
    {FormatOverride::Webp, "WebP"},
    {FormatOverride::WebpLossless, QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "WebP без потерь")},
    {FormatOverride::Avif, "AVIF"},
}};

constexpr const char* kOutputMenu =
    QT_TRANSLATE_NOOP("dravonel::OptionsMenu", "Формат вывода: WebP/AVIF (заменяет выбор в окне формата)");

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

}  // namespace

void BuildOptionsMenu(QMenu* menu, JobSettings& settings) {
  AddSwitches(menu, settings.Photo, kPhotoSwitches);
  menu->addSeparator();
  AddSwitches(menu, settings.Batch, kBatchSwitches);
  menu->addSeparator();
  QMenu* output = menu->addMenu(Translated(kOutputMenu));
  output->setObjectName(QStringLiteral("ExtraOutput"));
  auto* group = new QActionGroup(output);
  for (const auto& [format, caption] : kExtraOutputs) {
    QAction* action = output->addAction(Translated(caption));
    action->setObjectName(QStringLiteral("ExtraOutput.") +
                          QString::fromLatin1(FormatOverrideName(format).data(),
                                              static_cast<qsizetype>(FormatOverrideName(format).size())));
    action->setCheckable(true);
    group->addAction(action);
    QObject::connect(action, &QAction::triggered, menu, [&settings, f = format] { settings.Batch.Format = f; });
    QObject::connect(menu, &QMenu::aboutToShow, action,
                     [action, &settings, f = format] { action->setChecked(settings.Batch.Format == f); });
  }
  // GPS tags only travel with the rest of the metadata.
  QAction* keepMetadata = menu->findChild<QAction*>(QStringLiteral("KeepMetadata"));
  QAction* keepGps = menu->findChild<QAction*>(QStringLiteral("KeepGps"));
  QObject::connect(keepMetadata, &QAction::toggled, keepGps, &QAction::setEnabled);
  QObject::connect(menu, &QMenu::aboutToShow, keepGps, [keepGps, &settings] {
    keepGps->setEnabled(settings.Photo.KeepMetadata);
  });
}

}  // namespace dravonel
