#include "app/TFormLogotip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <filesystem>

#include "app/ColourListBox.h"
#include "app/FixedLayout.h"
#include "app/KeyFilter.h"
#include "app/Prompter.h"
#include "qt/FontList.h"
#include "settings/JobSettings.h"
#include "settings/SettingsFiles.h"

namespace dravonel {

namespace {

// Translated where they are shown, under the dialog's context.
constexpr const char* kOnlyDigits = QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "В этом поле могу быть только цифры!");
constexpr const char* kNoLogoFile = QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Вы не выбрали файл логотипа!");
constexpr const char* kNoLogoPercent = QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Вы не указали размер логотипа!");
constexpr const char* kNoLogoText = QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Вы не ввели текст логотипа!");

struct PlaceChoice {
  const char* name;
  LogoPosition place;
  int left, top, width;
};
// Keyboard order.
constexpr PlaceChoice kPlaceChoices[5] = {
    {"RadioButtonVL", LogoPosition::TopLeft, 8, 16, 97},     {"RadioButtonVP", LogoPosition::TopRight, 136, 16, 97},
    {"RadioButtonCentr", LogoPosition::Centre, 88, 32, 73},  {"RadioButtonNL", LogoPosition::BottomLeft, 8, 48, 97},
    {"RadioButtonNP", LogoPosition::BottomRight, 136, 48, 97},
};

// The picker's file types, in their order.
QStringList LogoFileTypes() {
  const char* types[][2] = {
      {QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Все поддерживаемые файлы логотипа"), "*.BMP *.JPG *.JPEG *.GIF *.TGA *.TIF *.TIFF *.PCX *.PNG *.PSD *.PSP *.PDD"},
      {QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Файлы логотипа PSD, PDD"), "*.PSD *.PDD"},
      {QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Файлы логотипа PSP"), "*.PSP"},
      {QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Файлы логотипа PNG"), "*.PNG"},
      {QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Файлы логотипа BMP"), "*.BMP"},
      {QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Файлы логотипа PCX"), "*.PCX"},
      {QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Файлы JPG, JPEG"), "*.JPG *.JPEG"},
      {QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Файлы GIF"), "*.GIF"},
      {QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Файлы TGA"), "*.TGA"},
      {QT_TRANSLATE_NOOP("dravonel::TFormLogotip", "Файлы TIF, TIFF"), "*.TIF *.TIFF"},
  };
  QStringList out;
  for (const auto& t : types) out << QStringLiteral("%1 (%2)").arg(TFormLogotip::tr(t[0]), QString::fromUtf8(t[1]));
  return out;
}

QCheckBox* CheckBox(const QString& caption, const char* name, QWidget* parent, int l, int t, int w) {
  auto* box = Place(new QCheckBox(caption, parent), l, t, w, 17);
  box->setObjectName(QLatin1String(name));
  return box;
}

QComboBox* FixedList(const char* name, QWidget* parent, int l, int t, int w) {
  auto* box = Place(new QComboBox(parent), l, t, w, 22);
  box->setObjectName(QLatin1String(name));
  box->setEditable(false);
  return box;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

TFormLogotip::TFormLogotip(JobSettings& settings, Prompter& prompter, const QString& settingsFolder, QWidget* parent)
    : OptionDialog(settings, prompter, parent), settingsFolder_(settingsFolder) {
  setObjectName(QStringLiteral("FormLogotip"));
  setWindowTitle(tr("Логотип"));
  setFixedSize(258, 425);
  auto* panel = Place(new QWidget(this), 0, 0, 258, 425);

  auto* placeGroup = Place(new QGroupBox(tr("&Местоположение логотипа"), panel), 8, 8, 241, 73);
  placeGroup->setObjectName(QStringLiteral("GroupBoxPlace"));
  for (size_t i = 0; i < std::size(kPlaceChoices); ++i) {
    const PlaceChoice& c = kPlaceChoices[i];
    auto* b = Place(new QRadioButton(Caption(ChoiceFor(kLogoPositionChoices, c.place).caption), placeGroup), c.left, c.top,
                    c.width, 17);
    b->setObjectName(QLatin1String(c.name));
    placeButtons_[i] = b;
    connect(b, &QRadioButton::toggled, this, [this, place = c.place](bool on) {
      if (on) settings_.LogoPlace = place;
    });
  }

  auto* pictureGroup = Place(new QGroupBox(tr("&Графический логотип"), panel), 8, 88, 241, 145);
  pictureGroup->setObjectName(QStringLiteral("GroupBoxPicture"));
  EditLogotip = Place(new QLineEdit(pictureGroup), 8, 26, 193, 20);
  EditLogotip->setObjectName(QStringLiteral("EditLogotip"));
  connect(EditLogotip, &QLineEdit::textChanged, this,
          [this](const QString& text) { settings_.PictureLogoPathText = text.toStdString(); });
  SpeedButtonBrLogotip = Place(new QToolButton(pictureGroup), 208, 25, 23, 22);
  SpeedButtonBrLogotip->setObjectName(QStringLiteral("SpeedButtonBrLogotip"));
  SpeedButtonBrLogotip->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  SpeedButtonBrLogotip->setAutoRaise(true);
  // Reachable by Tab too: a keyboard user needs it to pick a logo.
  SpeedButtonBrLogotip->setFocusPolicy(Qt::StrongFocus);
  connect(SpeedButtonBrLogotip, &QToolButton::clicked, this, &TFormLogotip::SpeedButtonBrLogotipClick);
  RadioButtonNoSizeLogotip = Place(new QRadioButton(tr("Не &изменять исходный размер логотипа"), pictureGroup),
                                   8, 56, 230, 17);
  RadioButtonNoSizeLogotip->setObjectName(QStringLiteral("RadioButtonNoSizeLogotip"));
  RadioButtonSize = Place(new QRadioButton(tr("Размер логотипа в &процентах"), pictureGroup), 8, 80, 177, 17);
  RadioButtonSize->setObjectName(QStringLiteral("RadioButtonSize"));
  RadioButtonNoSizeLogotip->setChecked(true);
  connect(RadioButtonSize, &QRadioButton::toggled, this, [this](bool on) { settings_.PictureLogoScaled = on; });
  EditSizeLogotip = Place(new QLineEdit(QStringLiteral("20"), pictureGroup), 192, 80, 41, 20);
  EditSizeLogotip->setObjectName(QStringLiteral("EditSizeLogotip"));
  // A typing limit, not a length limit: a loaded percentage may be longer.
  KeyFilter::Install(EditSizeLogotip, prompter, tr(kOnlyDigits), DigitsAndDotSet(), 2);
  connect(EditSizeLogotip, &QLineEdit::textChanged, this,
          [this](const QString& text) { settings_.PictureLogoPercent = text.toStdString(); });
  Label2 = Place(new QLabel(tr("(от исходного изображения)"), pictureGroup), 24, 96, 145, 14);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setTextFormat(Qt::PlainText);
  CheckBoxLogotip = CheckBox(tr("&Наносить графический логотип"), "CheckBoxLogotip", pictureGroup, 8, 120, 185);
  connect(CheckBoxLogotip, &QCheckBox::toggled, this, &TFormLogotip::CheckBoxLogotipClick);

  auto* textGroup = Place(new QGroupBox(tr("Тексто&вый логотип"), panel), 8, 240, 241, 177);
  textGroup->setObjectName(QStringLiteral("GroupBoxText"));
  EditTextLogotipa = Place(new QLineEdit(tr("Тест"), textGroup), 48, 24, 185, 20);
  EditTextLogotipa->setObjectName(QStringLiteral("EditTextLogotipa"));
  EditTextLogotipa->setMaxLength(255);
  connect(EditTextLogotipa, &QLineEdit::textChanged, this,
          [this](const QString& text) { settings_.TextLogoText = text.toStdString(); });
  ComboBoxFontSize = FixedList("ComboBoxFontSize", textGroup, 168, 48, 65);
  for (const Choice<int>& size : kFontSizeList) ComboBoxFontSize->addItem(Utf8(size.caption));
  ComboBoxFontSize->setCurrentIndex(4);
  connect(ComboBoxFontSize, &QComboBox::currentIndexChanged, this, [this](int i) { settings_.TextLogoFontSize = i; });
  ComboBoxFont = FixedList("ComboBoxFont", textGroup, 88, 72, 145);
  connect(ComboBoxFont, &QComboBox::currentIndexChanged, this, [this](int i) { settings_.TextLogoFontName = i; });
  ComboBoxStyleFont = FixedList("ComboBoxStyleFont", textGroup, 136, 96, 97);
  for (const Choice<TextStyle>& style : kFontStyleList) ComboBoxStyleFont->addItem(Caption(style.caption));
  ComboBoxStyleFont->setCurrentIndex(0);
  connect(ComboBoxStyleFont, &QComboBox::currentIndexChanged, this, [this](int i) { settings_.TextLogoFontStyle = i; });
  ColorBoxColorFont = Place(new ColourListBox(prompter, textGroup), 104, 120, 129, 22);
  ColorBoxColorFont->setObjectName(QStringLiteral("ColorBoxColorFont"));
  connect(ColorBoxColorFont, &QComboBox::currentIndexChanged, this, [this](int i) { settings_.TextLogoColor = i; });
  CheckBoxAddTextLogotip =
      CheckBox(tr("Наносить текстовый &логотип"), "CheckBoxAddTextLogotip", textGroup, 8, 152, 177);
  connect(CheckBoxAddTextLogotip, &QCheckBox::toggled, this, &TFormLogotip::CheckBoxAddTextLogotipClick);

  const struct {
    const char* name;
    const char* caption;
    int left, top;
    QWidget* buddy;
  } labels[5] = {{"Label3", QT_TR_NOOP("&Текст"), 8, 27, EditTextLogotipa},
                 {"Label4", QT_TR_NOOP("&Размер шрифта"), 8, 50, ComboBoxFontSize},
                 {"Label5", QT_TR_NOOP("&Шрифт"), 8, 74, ComboBoxFont},
                 {"Label6", QT_TR_NOOP("&Стиль шрифта"), 8, 99, ComboBoxStyleFont},
                 {"Label7", QT_TR_NOOP("&Цвет шрифта"), 8, 123, ColorBoxColorFont}};
  for (size_t i = 0; i < 5; ++i) {
    textLabels_[i] = PlaceLabel(tr(labels[i].caption), textGroup, labels[i].left, labels[i].top);
    textLabels_[i]->setObjectName(QLatin1String(labels[i].name));
    textLabels_[i]->setBuddy(labels[i].buddy);
  }

  for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
    if (b != SpeedButtonBrLogotip) UseCompactIndicator(b);
  }
  OneTabStopPerGroup(placeButtons_);
  OneTabStopPerGroup(std::array<QRadioButton*, 2>{RadioButtonNoSizeLogotip, RadioButtonSize});

  // Keyboard order: the text group, the place group, the picture group.
  QWidget* order[] = {EditTextLogotipa,       ComboBoxFontSize, ComboBoxFont,      ComboBoxStyleFont,
                      ColorBoxColorFont,      CheckBoxAddTextLogotip, placeButtons_[0], placeButtons_[1],
                      placeButtons_[2],       placeButtons_[3], placeButtons_[4],  CheckBoxLogotip,
                      EditLogotip,            SpeedButtonBrLogotip, RadioButtonNoSizeLogotip, RadioButtonSize,
                      EditSizeLogotip};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  LoadFromSettings();
}

void TFormLogotip::SetFontList(const std::vector<std::string>& fonts) {
  {
    const QSignalBlocker quiet(ComboBoxFont);
    ComboBoxFont->clear();
    for (const std::string& f : fonts) ComboBoxFont->addItem(QString::fromStdString(f));
    ComboBoxFont->setCurrentIndex(-1);
  }
  settings_.TextLogoFontName = kInitialFontChoice;
  ShowListPosition(ComboBoxFont, settings_.TextLogoFontName);
}

void TFormLogotip::SetPictureControlsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{EditLogotip, SpeedButtonBrLogotip, RadioButtonNoSizeLogotip,
                                                    RadioButtonSize, EditSizeLogotip, Label2}) {
    w->setEnabled(enabled);
  }
}

void TFormLogotip::SetTextControlsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{EditTextLogotipa, ComboBoxFontSize, ComboBoxFont,
                                                    ComboBoxStyleFont, ColorBoxColorFont}) {
    w->setEnabled(enabled);
  }
  for (QLabel* l : textLabels_) l->setEnabled(enabled);
}

void TFormLogotip::SetGroupsEnabled(bool pictureGroup, bool textGroup) {
  SetPictureControlsEnabled(pictureGroup);
  SetTextControlsEnabled(textGroup);
}

std::array<Rgb, 48> TFormLogotip::TextColours() const { return ColorBoxColorFont->Colours(); }

void TFormLogotip::CheckBoxLogotipClick() {
  const bool on = CheckBoxLogotip->isChecked();
  settings_.SetPictureLogoOn(on);
  if (on) {
    // The model has switched the text logo off; its box follows, with its reaction.
    CheckBoxAddTextLogotip->setChecked(settings_.TextLogoOn);
    SetTextControlsEnabled(false);
    SetPictureControlsEnabled(true);
  } else {
    SetPictureControlsEnabled(false);
  }
}

void TFormLogotip::CheckBoxAddTextLogotipClick() {
  const bool on = CheckBoxAddTextLogotip->isChecked();
  settings_.SetTextLogoOn(on);
  if (on) {
    CheckBoxLogotip->setChecked(settings_.PictureLogoOn);
    SetPictureControlsEnabled(false);
    SetTextControlsEnabled(true);
  } else {
    SetTextControlsEnabled(false);
  }
}

void TFormLogotip::SpeedButtonBrLogotipClick() {
  // A start that names a file opens the picker in that file's folder.
  QString start = pickerStart_;
  if (!start.isEmpty() && !QFileInfo(start).isDir()) start = QFileInfo(start).path();
  const QStringList picked =
      prompter_.OpenFiles(this, tr("Выберите файл логотипа"), start, LogoFileTypes(), false);
  settings_.PictureLogoPicked = !picked.isEmpty();
  if (!picked.isEmpty()) settings_.PictureLogoFile = picked.front().toStdString();
  // After Cancel the field shows the file of the latest OK, whatever was typed there.
  EditLogotip->setText(QString::fromStdString(settings_.PictureLogoFile));
}

void TFormLogotip::LoadFromSettings() {
  const JobSettings s = settings_;  // the controls write back as they change
  for (size_t i = 0; i < placeButtons_.size(); ++i) {
    if (kPlaceChoices[i].place == s.LogoPlace) placeButtons_[i]->setChecked(true);
  }
  // Each box runs its reaction when its state changes, as on a load.
  CheckBoxLogotip->setChecked(s.PictureLogoOn);
  CheckBoxAddTextLogotip->setChecked(s.TextLogoOn);
  (s.PictureLogoScaled ? RadioButtonSize : RadioButtonNoSizeLogotip)->setChecked(true);
  EditLogotip->setText(QString::fromStdString(s.PictureLogoPathText));
  EditSizeLogotip->setText(QString::fromStdString(s.PictureLogoPercent));
  EditTextLogotipa->setText(QString::fromStdString(s.TextLogoText));
  ShowListPosition(ComboBoxFontSize, s.TextLogoFontSize);
  ShowListPosition(ComboBoxFont, s.TextLogoFontName);
  ShowListPosition(ComboBoxStyleFont, s.TextLogoFontStyle);
  ShowListPosition(ColorBoxColorFont, s.TextLogoColor);
  // Positions beyond a list stay in the model as loaded.
  settings_.TextLogoFontSize = s.TextLogoFontSize;
  settings_.TextLogoFontName = s.TextLogoFontName;
  settings_.TextLogoFontStyle = s.TextLogoFontStyle;
  settings_.TextLogoColor = s.TextLogoColor;
}

void TFormLogotip::showEvent(QShowEvent* event) {
  OptionDialog::showEvent(event);
  FormShow();
}

void TFormLogotip::FormShow() {
  try {
    if (const auto stored = ReadFromFileSettingsLog(settingsFolder_.toStdString())) {
      pickerStart_ = QString::fromStdString(*stored);
    }
  } catch (const SettingsFileError& e) {
    prompter_.Error(this, QString::fromStdString(e.what()) + QLatin1Char('.'));
  }
}

bool TFormLogotip::FormCloseQuery() {
  bool canClose = true;
  if (settings_.PictureLogoOn && !settings_.PictureLogoPicked && !IsFile(settings_.PictureLogoFile)) {
    prompter_.Message(this, tr(kNoLogoFile));
    canClose = false;
  } else if (settings_.PictureLogoScaled && settings_.PictureLogoPercent.empty()) {
    prompter_.Message(this, tr(kNoLogoPercent));
    canClose = false;
  }
  if (settings_.TextLogoOn && settings_.TextLogoText.empty()) {
    prompter_.Message(this, tr(kNoLogoText));
    canClose = false;
  }
  return canClose && FormClose();
}

bool TFormLogotip::FormClose() {
  if (EditLogotip->text().isEmpty()) return true;
  try {
    WriteToFileSettingsLog(settings_, settingsFolder_.toStdString());
  } catch (const SettingsFileError& e) {
    // The dialog stays open; emptying the path field lets it close without the save.
    prompter_.Error(this, QString::fromStdString(e.what()) + QLatin1Char('.'));
    return false;
  }
  return true;
}

void TFormLogotip::ApplyToSettings() {
  // Every change has reached the model as it was made; nothing is left to write.
}

}  // namespace dravonel
