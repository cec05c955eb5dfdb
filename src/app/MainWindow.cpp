#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStandardPaths>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <set>

#include "app/AboutDialog.h"
#include "app/AppInfo.h"
#include "app/ColourListBox.h"
#include "app/FileListWindow.h"
#include "app/FormatDialog.h"
#include "app/LogoDialog.h"
#include "app/MaxFileSizeDialog.h"
#include "app/NameDialog.h"
#include "app/NameTemplateDialog.h"
#include "app/OutputVariantsDialog.h"
#include "app/OptionsMenu.h"
#include "app/PresetsMenu.h"
#include "app/PreviewWindow.h"
#include "app/Prompter.h"
#include "app/QtRunHost.h"
#include "app/RunSummaryBox.h"
#include "app/SizeDialog.h"
#include "batch/InputList.h"
#include "formats/ImageDispatch.h"
#include "qt/FontList.h"
#include "settings/SettingsFiles.h"
#include "settings/OutputVariants.h"

namespace dravonel {

namespace {

constexpr int kClientWidth = 506;
constexpr int kClientHeight = 177;

namespace fs = std::filesystem;

fs::path FolderPath(const QString& folder) { return fs::path(folder.toStdString()); }

// `path` made absolute and lexically clean, without a trailing separator except
// for the root, as QFileInfo gives it; kept as bytes, so a name that is not
// UTF-8 still names its file.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) absolute = fs::path(path);
  std::string clean = absolute.lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

// The folder part of a picked path, without a trailing separator except for the root.
std::string FolderOf(const std::string& file) {
  if (file.empty()) return {};
  return fs::path(AbsolutePath(file)).parent_path().string();
}

bool SupportedSource(const std::string& path) {
  return ReaderForExtension(PathExtension(fs::path(path).filename().string())).has_value();
}

// A name for the message boxes; bytes that are not UTF-8 show as replacement characters.
QString ShownPath(const std::string& path) { return QDir::toNativeSeparators(QString::fromStdString(path)); }

QString ShownPaths(const std::vector<std::string>& paths) {
  QStringList shown;
  for (const std::string& p : paths) shown << ShownPath(p);
  return shown.join(QStringLiteral(", "));
}

// The old control name stays the objectName: tests and the end-to-end script find controls by it.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QLatin1String(name));
  return object;
}

QPushButton* FlatButton(QWidget* parent, const char* name, const QString& icon, const QString& text, int x, int y) {
  auto* button = Named(new QPushButton(AppIcon(icon), text, parent), name);
  button->setGeometry(x, y, 113, 23);
  button->setFlat(false);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

MainWindow::MainWindow(Prompter& prompter, const QString& settingsFolder, QWidget* parent)
    : QMainWindow(parent), prompter_(prompter), settingsFolder_(settingsFolder) {
  setWindowTitle(kAppTitle);
  setWindowIcon(AppIcon(QStringLiteral("dravonel")));
  // Fixed size: it can be minimised but neither resized nor maximised.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  setFont(font);
  setAcceptDrops(true);

  controlsPanel = Named(new QWidget(this), "Panel1");
  controlsPanel->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(controlsPanel);

  sourceGroup = Named(new QGroupBox(tr("Папка/Файл источник"), controlsPanel), "GroupInput");
  sourceGroup->setGeometry(8, 8, 361, 62);
  sourceFolderEdit = Named(new QLineEdit(sourceGroup), "EditInput");
  sourceFolderEdit->setReadOnly(true);
  sourceFolderEdit->setGeometry(8, 24, 313, 20);
  pickSourceButton = Named(new QToolButton(sourceGroup), "SpeedButtonInput");
  pickSourceButton->setIcon(AppIcon(QStringLiteral("folder-open")));
  pickSourceButton->setToolTip(tr("Выбрать файлы"));
  pickSourceButton->setGeometry(328, 22, 23, 22);

  destinationGroup = Named(new QGroupBox(tr("Папка - получатель"), controlsPanel), "GroupOut");
  destinationGroup->setGeometry(8, 80, 361, 62);
  destinationEdit = Named(new QLineEdit(destinationGroup), "EditOut");
  destinationEdit->setReadOnly(true);
  destinationEdit->setGeometry(8, 24, 313, 20);
  pickDestinationButton = Named(new QToolButton(destinationGroup), "SpeedButtonOut");
  pickDestinationButton->setIcon(AppIcon(QStringLiteral("folder-out")));
  pickDestinationButton->setToolTip(tr("Выбрать папку"));
  pickDestinationButton->setGeometry(329, 22, 23, 22);

  formatButton = FlatButton(controlsPanel, "FlatButtonFormat", QStringLiteral("format"), tr("Формат файла"), 384, 7);
  nameButton = FlatButton(controlsPanel, "FlatButtonName", QStringLiteral("name"), tr("Имя файла"), 383, 36);
  sizeButton = FlatButton(controlsPanel, "FlatButtonSize", QStringLiteral("size"), tr("Размер изобр."), 383, 65);
  logoButton = FlatButton(controlsPanel, "FlatButtonLogotip", QStringLiteral("logo"), tr("Логотип"), 384, 94);
  startButton = FlatButton(controlsPanel, "FlatButtonGo", QStringLiteral("go"), tr("&С  т  а  р  т"), 384, 124);

  progressBar = Named(new QProgressBar(controlsPanel), "ProgressBar1");
  progressBar->setRange(0, 100);
  progressBar->setValue(0);
  progressBar->setTextVisible(false);
  progressBar->setGeometry(0, kClientHeight - 17, kClientWidth, 17);

  QMenuBar* menu = menuBar();
  QMenu* file = menu->addMenu(tr("&Файл"));
  previewAction = file->addAction(tr("&Предпросмотр"));
  previewAction->setShortcut(QKeySequence(Qt::Key_F5));
  fileListAction = Named(file->addAction(tr("&Список файлов…")), "FileListMenu");
  stopAction = Named(file->addAction(AppIcon(QStringLiteral("stop")), tr("&Остановить обработку")), "NStop");
  stopAction->setEnabled(false);
  exitAction = Named(file->addAction(AppIcon(QStringLiteral("exit")), tr("&Выход из программы")), "N6");
  formatAction = Named(menu->addMenu(tr("Фор&мат"))->addAction(AppIcon(QStringLiteral("format")), tr("&Формат файла вывода...")),
                       "NFormat");
  nameAction = Named(menu->addMenu(tr("&Имя"))->addAction(AppIcon(QStringLiteral("name")), tr("&Имя файла вывода...")), "NName");
  sizeAction = Named(menu->addMenu(tr("&Размер"))->addAction(AppIcon(QStringLiteral("size")), tr("&Размер изображения...")),
                     "NSize");
  logoAction = Named(menu->addMenu(tr("&Логотип"))->addAction(AppIcon(QStringLiteral("logo")), tr("&Наложение логотипа...")),
                     "NLogotip");
  optionsMenu = Named(menu->addMenu(tr("&Параметры")), "NOptions");
  const OptionsMenuWindows optionWindows = BuildOptionsMenu(optionsMenu, settings_);
  nameTemplateAction = optionWindows.nameTemplate;
  maxFileSizeAction = optionWindows.maxFileSize;
  optionsMenu->addSeparator();
  BuildPresetsMenu(optionsMenu, settings_, prompter_, settingsFolder_, this, [this] { PresetApplied(); });
  variantsAction = Named(optionsMenu->addAction(tr("&Варианты вывода…")), "OutputVariants");
  aboutAction = Named(menu->addMenu(tr("&О программе"))->addAction(AppIcon(QStringLiteral("about")), tr("&О программе...")),
                      "N10");

  connect(pickSourceButton, &QToolButton::clicked, this, &MainWindow::pickSourceFiles);
  connect(pickDestinationButton, &QToolButton::clicked, this, &MainWindow::pickDestination);
  connect(formatButton, &QPushButton::clicked, this, &MainWindow::openFormatDialog);
  connect(nameButton, &QPushButton::clicked, this, &MainWindow::openNameDialog);
  connect(sizeButton, &QPushButton::clicked, this, &MainWindow::openSizeDialog);
  connect(logoButton, &QPushButton::clicked, this, &MainWindow::openLogoDialog);
  connect(startButton, &QPushButton::clicked, this, &MainWindow::startRun);
  connect(exitAction, &QAction::triggered, this, &MainWindow::exitProgram);
  connect(stopAction, &QAction::triggered, this, &MainWindow::stopRun);
  connect(previewAction, &QAction::triggered, this, &MainWindow::openPreview);
  connect(fileListAction, &QAction::triggered, this, &MainWindow::openFileList);
  connect(formatAction, &QAction::triggered, this, &MainWindow::openFormatDialog);
  connect(nameAction, &QAction::triggered, this, &MainWindow::openNameDialog);
  connect(sizeAction, &QAction::triggered, this, &MainWindow::openSizeDialog);
  connect(logoAction, &QAction::triggered, this, &MainWindow::openLogoDialog);
  connect(aboutAction, &QAction::triggered, this, &MainWindow::openAbout);
  connect(nameTemplateAction, &QAction::triggered, this, &MainWindow::openNameTemplateDialog);
  connect(maxFileSizeAction, &QAction::triggered, this, &MainWindow::openMaxFileSizeDialog);
  connect(variantsAction, &QAction::triggered, this, [this] {
    if (variantsDialog_) variantsDialog_->exec();
  });

  // F10 opens the menu, as on other desktops.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, [menu] { menu->setActiveAction(menu->actions().value(0)); });
  // Menus are windows of their own and do not take the window's font by themselves.
  for (QMenu* m : menu->findChildren<QMenu*>()) m->setFont(font);

  setFixedSize(kClientWidth, kClientHeight + menu->sizeHint().height());

  host_ = std::make_unique<QtRunHost>(prompter_, settings_, this, progressBar);
  text_.rasterizer = &rasterizer_;
  text_.colourList = ColourListColours(palette(), Qt::black);
}

MainWindow::~MainWindow() = default;

void MainWindow::SetDialogs(FormatDialog* format, NameDialog* name, SizeDialog* size, AboutDialog* about,
                         LogoDialog* logo) {
  formatDialog_ = format;
  nameDialog_ = name;
  sizeDialog_ = size;
  aboutDialog_ = about;
  logoDialog_ = logo;
}

void MainWindow::SetOptionWindows(NameTemplateDialog* nameTemplate, MaxFileSizeDialog* maxFileSize,
                                  OutputVariantsDialog* variants) {
  nameTemplateDialog_ = nameTemplate;
  maxFileSizeDialog_ = maxFileSize;
  variantsDialog_ = variants;
}

QStringList MainWindow::SourceNameFilters() {
  QStringList all;
  for (const std::string& ext : SupportedInputExtensions()) all << QStringLiteral("*") + QString::fromStdString(ext);
  QStringList filters{
      tr("Все поддерживаемые файлы (%1)").arg(all.join(QLatin1Char(' '))),
      tr("Файлы BMP (*.BMP)"),
      tr("Файлы JPG, JPEG (*.JPG *.JPEG)"),
      tr("Файлы GIF (*.GIF)"),
      tr("Файлы TGA (*.TGA)"),
      tr("Файлы TIF, TIFF (*.TIF *.TIFF)"),
      tr("Файлы PCX (*.PCX)"),
      tr("Файлы PNG (*.PNG)"),
      tr("Файлы PSD, PDD (*.PSD *.PDD)"),
      tr("Файлы PSP (*.PSP)"),
      tr("Файлы PCD (*.PCD)"),
      tr("Файлы ICO (*.ICO)"),
  };
  // The inputs the original could not read, after its own lines.
  for (const InputFileType& type : AddedInputFileTypes()) {
    QStringList patterns;
    for (const std::string& ext : type.extensions) patterns << QStringLiteral("*") + QString::fromStdString(ext);
    filters << tr("Файлы %1 (%2)").arg(QString::fromStdString(type.label), patterns.join(QLatin1Char(' ')));
  }
  return filters;
}

template <typename F>
bool MainWindow::SettingsFileStep(F&& step) {
  try {
    step();
    return true;
  } catch (const SettingsFileError& e) {
    prompter_.Error(this, QString::fromStdString(e.what()) + QLatin1Char('.'));
    return false;
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Shown once; restoring from the task bar is not a new showing.
  if (shown_ || event->spontaneous()) return;
  shown_ = true;
  if (const QScreen* screen = this->screen()) {
    const QRect desk = screen->availableGeometry();
    move(desk.center() - rect().center());
  }
  LoadSettings();
}

void MainWindow::LoadSettings() {
  // The font list first: filling it sets the initial choice that a
  // Setting.dat read afterwards may replace.
  text_.fontList = InstalledFontList();
  if (logoDialog_) logoDialog_->SetFontList(text_.fontList);
  SettingsFileStep([&] { ReadFromFileSettings(settings_, FolderPath(settingsFolder_)); });
  // A picture logo left on at the last close is drawn with the file it had.
  // SettingLog.dat is the logo dialog's: a damaged one is reported when it opens.
  try {
    if (const auto logo = ReadFromFileSettingsLog(FolderPath(settingsFolder_))) settings_.TakeStoredLogoPath(*logo);
  } catch (const SettingsFileError&) {
  }
  // Tooltips and reactions follow the loaded values before a dialog is first opened.
  if (formatDialog_) formatDialog_->SettingsLoaded();
  if (logoDialog_) {
    logoDialog_->SettingsLoaded();
    text_.colourList = logoDialog_->TextColours();
  }
}

void MainWindow::PresetApplied() {
  // As after reading Setting.dat: the reactions and tooltips follow the new
  // values before a dialog is next opened (each dialog shows them when it opens).
  if (formatDialog_) formatDialog_->SettingsLoaded();
  if (logoDialog_) {
    logoDialog_->SettingsLoaded();
    text_.colourList = logoDialog_->TextColours();
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!SettingsFileStep([&] { WriteToFileSettings(settings_, FolderPath(settingsFolder_)); })) {
    event->ignore();  // the next close tries again
    return;
  }
  if (running_) {
    // Closing now would end the event loop under the run and answer its
    // remaining boxes by themselves; the run ends after the file being
    // written instead, and the program with it.
    event->ignore();
    hide();
    exitAfterRun_ = true;
    stopRun();
    return;
  }
  event->accept();
}

void MainWindow::pickSourceFiles() {
  if (!SettingsFileStep([&] {
        if (const auto folder = ReadFromFileSettingsIst(FolderPath(settingsFolder_))) {
          openDialogFolder_ = QString::fromStdString(*folder);
        }
      })) {
    return;
  }
  const QStringList files = prompter_.OpenFiles(this, tr("Выберите файл или файлы для обработки"),
                                                openDialogFolder_, SourceNameFilters(), true);
  std::vector<std::string> picked;
  for (const QString& f : files) picked.push_back(f.toStdString());
  TakeSourceFiles(std::move(picked));
}

void MainWindow::TakeSourceFiles(std::vector<std::string> files, std::vector<std::string> subfolders) {
  // A cancelled picker keeps the folder of the last pick in the field.
  if (!files.empty()) pickedFolder_ = FolderOf(files.front());
  settings_.SourceFiles = std::move(files);
  // Sub-folders only when some are not the destination itself: otherwise the run is today's.
  const bool tree = std::any_of(subfolders.begin(), subfolders.end(), [](const std::string& s) { return !s.empty(); });
  settings_.OutputSubfolders = tree ? std::move(subfolders) : std::vector<std::string>();
  sourceFolderEdit->setText(ShownPath(pickedFolder_));
  settings_.SourceFolder = pickedFolder_;
  if (!pickedFolder_.empty()) {
    SettingsFileStep([&] { WriteToFileSettingsIst(settings_, FolderPath(settingsFolder_)); });
  }
  SourcesChanged();
}

void MainWindow::SourcesChanged() {
  if (fileList_) fileList_->Refresh();
}

void MainWindow::openFileList() {
  if (!fileList_) fileList_ = new FileListWindow(*this, prompter_);
  fileList_->show();
  fileList_->raise();
  fileList_->activateWindow();
}

void MainWindow::RemoveSources(const std::vector<size_t>& rows) {
  if (running_) return;
  const std::set<size_t> gone(rows.begin(), rows.end());
  std::vector<std::string> files, subfolders;
  for (size_t i = 0; i < settings_.SourceFiles.size(); ++i) {
    if (gone.count(i)) continue;
    files.push_back(settings_.SourceFiles[i]);
    subfolders.push_back(i < settings_.OutputSubfolders.size() ? settings_.OutputSubfolders[i] : std::string());
  }
  if (files.empty()) {
    ClearPick();
  } else {
    TakeSourceFiles(std::move(files), std::move(subfolders));
  }
}

void MainWindow::pickDestination() {
  if (!SettingsFileStep([&] {
        if (const auto folder = ReadFromFileSettingsPol(FolderPath(settingsFolder_))) {
          folderDialogPath_ = QString::fromStdString(*folder);
        }
      })) {
    return;
  }
  const QString chosen = prompter_.PickFolder(this, folderDialogPath_);
  if (!chosen.isEmpty()) folderDialogPath_ = chosen;
  destinationEdit->setText(folderDialogPath_);
  settings_.DestinationFolder = folderDialogPath_.toStdString();
  if (!destinationEdit->text().isEmpty()) {
    SettingsFileStep([&] { WriteToFileSettingsPol(settings_, FolderPath(settingsFolder_)); });
  }
}

void MainWindow::openFormatDialog() {
  if (!formatDialog_) return;
  formatDialog_->SetResizeGroupsEnabled(settings_.SizeRule != SizeMode::NoResize);
  formatDialog_->exec();
}

void MainWindow::openNameDialog() {
  if (nameDialog_) nameDialog_->exec();
}

void MainWindow::openSizeDialog() {
  if (sizeDialog_) sizeDialog_->exec();
}

void MainWindow::openLogoDialog() {
  if (!logoDialog_) return;
  // The model keeps at most one logo kind on; only its group takes input.
  logoDialog_->SetGroupsEnabled(settings_.PictureLogoOn, settings_.TextLogoOn);
  logoDialog_->exec();
  // The custom colour may have changed; the next steps draw with it, also during a run.
  text_.colourList = logoDialog_->TextColours();
}

void MainWindow::openNameTemplateDialog() {
  if (nameTemplateDialog_) nameTemplateDialog_->exec();
}

void MainWindow::openMaxFileSizeDialog() {
  if (maxFileSizeDialog_) maxFileSizeDialog_->exec();
}

void MainWindow::startRun() {
  if (running_) return;
  running_ = true;
  SetControlsEnabled(false);
  stopAction->setEnabled(true);
  WindowRun run(settings_, runMemory_, *host_, text_, FolderPath(settingsFolder_));
  run_ = &run;
  size_t outputsPerFile = 1;
  try {
    outputsPerFile = std::max<size_t>(1, ParseVariantList(settings_.Variants.List).size());
  } catch (const VariantError&) {
    // The run refuses the list and says why.
  }
  host_->BeginRun(static_cast<int>(settings_.SourceFiles.size() * outputsPerFile));
  const WindowRunResult result = run.Run();
  host_->EndRun();
  run_ = nullptr;
  if (result.report.started) {
    lastRun_ = result.report;
    if (fileList_) fileList_->Refresh();
  }
  stopAction->setEnabled(false);
  SetControlsEnabled(true);
  running_ = false;
  if (result.stopped && !exitAfterRun_) {
    host_->ShowMessage(tr("Обработка остановлена. Записано файлов: %1.").arg(result.written).toStdString());
  }
  if (!result.damaged.empty() && !exitAfterRun_) {
    // Written from what could be decoded: the user should know the outputs may be incomplete.
    QString text = tr("Файлы повреждены, обработано то, что удалось прочитать: %1.").arg(result.damaged.size());
    for (const FileOutcome& f : result.damaged) {
      text += QLatin1Char('\n') + QString::fromStdString(f.name) + QStringLiteral(": ") + QString::fromStdString(f.damage);
    }
    host_->ShowMessage(text.toStdString());
  }
  if (settings_.Batch.ContinueOnErrors && !result.failed.empty() && !exitAfterRun_) {
    // The run went on past its failures without asking; list them now.
    QString text = tr("Не обработано файлов: %1.").arg(result.failed.size());
    for (const FileOutcome& f : result.failed) {
      text += QLatin1Char('\n') + QString::fromStdString(f.name) + QStringLiteral(": ") + QString::fromStdString(f.reason);
    }
    host_->ShowMessage(text.toStdString());
  }
  if (result.report.started && !exitAfterRun_) ReportRun(result);
  if (exitAfterRun_) QCoreApplication::exit(0);
}

void MainWindow::ReportRun(const WindowRunResult& result) {
  // Asked before the summary box shows, which may take the focus.
  const bool away = !isActiveWindow() && !(fileList_ && fileList_->isActiveWindow());
  if (!summary_) {
    summary_ = new RunSummaryBox(this);
    connect(summary_, &RunSummaryBox::FailuresWanted, this, [this] {
      openFileList();
      fileList_->ShowFailures();
    });
  }
  summary_->ShowReport(result.report, result.seconds);
  // A long run ended while the user was elsewhere: tell the desktop.
  if (result.seconds <= 10 || !away) return;
  const QString text = RunSummaryText(result.report, result.seconds);
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    if (!tray_) tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->show();
    tray_->showMessage(kAppTitle, text, QSystemTrayIcon::Information);
    QTimer::singleShot(15000, tray_, [tray = tray_] { tray->hide(); });
    return;
  }
  // Arguments as a list: no shell sees the file names or the text.
  const QString notifier = QStandardPaths::findExecutable(QStringLiteral("notify-send"));
  if (!notifier.isEmpty()) QProcess::startDetached(notifier, {kAppTitle, text});
}

void MainWindow::stopRun() {
  if (!run_) return;
  stopAction->setEnabled(false);
  run_->RequestStop();
}

void MainWindow::exitProgram() {
  // During a run it takes effect when the run has finished: ending the loop
  // now would also end every box the run still shows.
  if (running_) {
    exitAfterRun_ = true;
    return;
  }
  // Ends the event loop without closing the window, so Setting.dat is not written.
  QCoreApplication::exit(0);
}

void MainWindow::openAbout() {
  if (aboutDialog_) aboutDialog_->exec();
}

bool MainWindow::PickAsDropped(const std::vector<std::string>& paths, bool add) {
  std::vector<std::string> inputs, folders, missing;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    const std::string absolute = AbsolutePath(path);
    std::error_code ec;
    // Only a name with nothing behind it is left out here; whatever else is
    // there (a dangling link, an unreadable folder) the run reports with its reason.
    if (fs::symlink_status(absolute, ec).type() == fs::file_type::not_found) {
      missing.push_back(absolute);
      continue;
    }
    if (fs::is_directory(absolute, ec)) folders.push_back(absolute);
    inputs.push_back(absolute);
  }
  // With "Включая вложенные папки" whole trees, each output going into its
  // picture's folder below the destination; otherwise a folder's own pictures.
  const FolderWalk walk = settings_.Batch.IncludeSubfolders ? FolderWalk::Tree : FolderWalk::TopLevel;
  const InputList list = ExpandInputs(inputs, walk, settings_.DestinationFolder);
  std::vector<std::string> files, subfolders;
  for (size_t i = 0; i < list.files.size(); ++i) {
    if (!SupportedSource(list.files[i])) continue;  // a file dropped by itself is taken only when it is a picture
    files.push_back(list.files[i]);
    subfolders.push_back(list.subfolders.empty() ? std::string() : list.subfolders[i]);
  }
  if (add && !files.empty()) {
    // After the present pick, each file once.
    std::set<std::string> present(settings_.SourceFiles.begin(), settings_.SourceFiles.end());
    std::vector<std::string> allFiles = settings_.SourceFiles, allSubfolders = settings_.OutputSubfolders;
    allSubfolders.resize(allFiles.size());
    for (size_t i = 0; i < files.size(); ++i) {
      if (!present.insert(files[i]).second) continue;
      allFiles.push_back(files[i]);
      allSubfolders.push_back(subfolders[i]);
    }
    files = std::move(allFiles);
    subfolders = std::move(allSubfolders);
  }
  const bool picked = !files.empty();
  QStringList told;
  if (!missing.empty()) told << tr("Нет такого файла или папки: %1").arg(ShownPaths(missing));
  if (!picked && !folders.empty()) {
    told << tr("В папке %1 нет изображений!").arg(ShownPaths(folders));
    if (walk == FolderWalk::TopLevel) {
      told << tr("Изображения вложенных папок берутся, когда включено «Параметры → Включая вложенные папки».");
    }
  }
  if (picked) {
    TakeSourceFiles(std::move(files), std::move(subfolders));
  } else if (!add && (!folders.empty() || !missing.empty())) {
    // Names that gave no picture are a pick of nothing: the previous pick
    // must not stay behind them, to be processed again by the next Start.
    ClearPick();
  }
  if (!told.isEmpty()) prompter_.Message(this, told.join(QLatin1Char('\n')));
  return picked;
}

void MainWindow::ClearPick() {
  settings_.SourceFiles.clear();
  settings_.OutputSubfolders.clear();
  pickedFolder_.clear();
  sourceFolderEdit->clear();
  settings_.SourceFolder.clear();
  SourcesChanged();
}

void MainWindow::SetControlsEnabled(bool enabled) {
  // The progress bar stays enabled: it is what a run shows.
  for (QWidget* w : std::initializer_list<QWidget*>{sourceGroup, destinationGroup, formatButton, nameButton, sizeButton,
                                                    logoButton, startButton}) {
    w->setEnabled(enabled);
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // The picked list cannot change under a run.
  if (running_ || !event->mimeData()->hasUrls()) return;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (running_) return;
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  if (PickAsDropped(paths)) event->acceptProposedAction();
}

void MainWindow::openPreview() {
  // Non-modal, made when first asked for; it reads the settings as they change.
  if (!preview_) preview_ = new PreviewWindow(settings_, runMemory_, text_, this);
  preview_->show();
  preview_->raise();
  preview_->activateWindow();
}

}  // namespace dravonel
