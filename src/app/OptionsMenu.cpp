#include "app/OptionsMenu.h"

#include <QActionGroup>
#include <QMenu>

#include <array>
#include <utility>

#include "settings/JobSettings.h"

namespace dravonel {

namespace {

struct Switch {
  const char* name;
  const char* caption;
  bool ExtensionSettings::*field;
};

constexpr std::array<Switch, 5> kPhotoSwitches = {{
    {"AutoOrient", "Поворачивать фото по EXIF", &ExtensionSettings::AutoOrient},
    {"ColourToSrgb", "Преобразовывать цвета в sRGB", &ExtensionSettings::ColourToSrgb},
    {"KeepMetadata", "Сохранять метаданные EXIF", &ExtensionSettings::KeepMetadata},
    {"KeepGps", "Сохранять координаты GPS", &ExtensionSettings::KeepGps},
    {"KeepAlpha", "Сохранять прозрачность (PNG, TIFF, TGA, BMP 32, ICO)", &ExtensionSettings::KeepAlpha},
}};

constexpr std::array<Switch, 2> kBatchSwitches = {{
    {"ShrinkOnly", "Только уменьшать", &ExtensionSettings::ShrinkOnly},
    {"IncludeSubfolders", "Включая вложенные папки", &ExtensionSettings::IncludeSubfolders},
}};

constexpr std::array<std::pair<ExtraOutputFormat, const char*>, 4> kExtraOutputs = {{
    {ExtraOutputFormat::None, "Нет (как в окне формата)"},
    {ExtraOutputFormat::Webp, "WebP"},
    {ExtraOutputFormat::WebpLossless, "WebP без потерь"},
    {ExtraOutputFormat::Avif, "AVIF"},
}};

template <size_t N>
void AddSwitches(QMenu* menu, JobSettings& settings, const std::array<Switch, N>& switches) {
  for (const Switch& s : switches) {
    QAction* action = menu->addAction(QString::fromUtf8(s.caption));
    action->setObjectName(QString::fromUtf8(s.name));
    action->setCheckable(true);
    const auto field = s.field;
    QObject::connect(action, &QAction::toggled, menu, [&settings, field](bool on) { settings.Extension.*field = on; });
    QObject::connect(menu, &QMenu::aboutToShow, action,
                     [action, &settings, field] { action->setChecked(settings.Extension.*field); });
  }
}

}  // namespace

void BuildOptionsMenu(QMenu* menu, JobSettings& settings) {
  AddSwitches(menu, settings, kPhotoSwitches);
  menu->addSeparator();
  AddSwitches(menu, settings, kBatchSwitches);
  menu->addSeparator();
  QMenu* output = menu->addMenu(QStringLiteral("Формат вывода: WebP/AVIF (заменяет выбор в окне формата)"));
  output->setObjectName(QStringLiteral("ExtraOutput"));
  auto* group = new QActionGroup(output);
  for (const auto& [format, caption] : kExtraOutputs) {
    QAction* action = output->addAction(QString::fromUtf8(caption));
    action->setObjectName(QStringLiteral("ExtraOutput.") +
                          QString::fromLatin1(ExtraOutputFormatName(format).data(),
                                              static_cast<qsizetype>(ExtraOutputFormatName(format).size())));
    action->setCheckable(true);
    group->addAction(action);
    QObject::connect(action, &QAction::triggered, menu, [&settings, f = format] { settings.Extension.ExtraOutput = f; });
    QObject::connect(menu, &QMenu::aboutToShow, action,
                     [action, &settings, f = format] { action->setChecked(settings.Extension.ExtraOutput == f); });
  }
  // GPS tags only travel with the rest of the metadata.
  QAction* keepMetadata = menu->findChild<QAction*>(QStringLiteral("KeepMetadata"));
  QAction* keepGps = menu->findChild<QAction*>(QStringLiteral("KeepGps"));
  QObject::connect(keepMetadata, &QAction::toggled, keepGps, &QAction::setEnabled);
  QObject::connect(menu, &QMenu::aboutToShow, keepGps, [keepGps, &settings] {
    keepGps->setEnabled(settings.Extension.KeepMetadata);
  });
}

}  // namespace dravonel
