#pragma once
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/WindowRun.h"
#include "batch/FileSteps.h"
#include "batch/RunHost.h"
#include "qt/QtTextRasterizer.h"
#include "settings/JobSettings.h"

class QAction;
class QMenu;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QToolButton;

namespace dravonel {

class Prompter;
class QtRunHost;
class AboutDialog;
class FileListWindow;
class RunSummaryBox;
class FormatDialog;
class LogoDialog;
class MaxFileSizeDialog;
class OutputVariantsDialog;
class NameDialog;
class NameTemplateDialog;
class PreviewWindow;
class SizeDialog;

// The main window: where the files and the destination folder are picked,
// the option dialogs opened and the run started.  It owns the one
// JobSettings of the program.
class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(Prompter& prompter, const QString& settingsFolder, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The windows created after this one at start-up.
  void SetDialogs(FormatDialog* format, NameDialog* name, SizeDialog* size, AboutDialog* about, LogoDialog* logo);
  // The small windows of the "Параметры" menu.
  void SetOptionWindows(NameTemplateDialog* nameTemplate, MaxFileSizeDialog* maxFileSize,
                        OutputVariantsDialog* variants);

  JobSettings& Settings() { return settings_; }
  OverwriteState& Overwrite() { return runMemory_.overwrite; }
  const TextLogoResources& TextResources() const { return text_; }
  QString SettingsFolder() const { return settingsFolder_; }
  bool Running() const { return running_; }
  // The preview window, once opened.
  PreviewWindow* Preview() const { return preview_; }
  // The folder picker's remembered path and the source picker's main file name.
  QString FolderDialogPath() const { return folderDialogPath_; }

  // The file-type list of the source picker, in its order.
  static QStringList SourceNameFilters();

  // The controls; each keeps its old control name as its objectName (in
  // brackets), by which tests and the end-to-end script find it.
  QWidget* controlsPanel;            // [Panel1] the client area under the menu bar
  QGroupBox* sourceGroup;            // [GroupInput]
  QGroupBox* destinationGroup;       // [GroupOut]
  QLineEdit* sourceFolderEdit;       // [EditInput]
  QLineEdit* destinationEdit;        // [EditOut]
  QToolButton* pickSourceButton;     // [SpeedButtonInput]
  QToolButton* pickDestinationButton;  // [SpeedButtonOut]
  QPushButton* formatButton;         // [FlatButtonFormat]
  QPushButton* nameButton;           // [FlatButtonName]
  QPushButton* sizeButton;           // [FlatButtonSize]
  QPushButton* logoButton;           // [FlatButtonLogotip]
  QPushButton* startButton;          // [FlatButtonGo]
  QProgressBar* progressBar;         // [ProgressBar1]
  QAction* previewAction;            // "Предпросмотр" (F5) in "Файл"
  QAction* fileListAction;           // [FileListMenu] "Список файлов…"
  QAction* stopAction;               // [NStop] "Остановить обработку"
  QAction* exitAction;               // [N6] "Выход из программы"
  QAction* formatAction;             // [NFormat]
  QAction* nameAction;               // [NName]
  QAction* sizeAction;               // [NSize]
  QAction* logoAction;               // [NLogotip]
  QMenu* optionsMenu;                // [NOptions] "Параметры": the options kept in Dravonel.ini, and the presets
  QAction* nameTemplateAction;       // [NameTemplate] "Шаблон имени..." in "Параметры"
  QAction* maxFileSizeAction;        // [MaxFileBytes] "Ограничить размер файла..." in "Параметры"
  QAction* variantsAction;           // [OutputVariants] "Варианты вывода…" in "Параметры"
  QAction* aboutAction;              // [N10] "О программе..."

 public slots:
  void pickSourceFiles();
  void pickDestination();
  void openFormatDialog();
  void openNameDialog();
  void openSizeDialog();
  void openLogoDialog();
  void openNameTemplateDialog();
  void openMaxFileSizeDialog();
  void startRun();
  void exitProgram();
  void openAbout();
  void stopRun();
  void openPreview();
  void openFileList();

 public:
  // Every file's outcome in the last window run (empty before one).
  const RunReport& LastRun() const { return lastRun_; }
  // The file list window, once opened; the run's summary box, once shown.
  FileListWindow* FileList() const { return fileList_; }
  RunSummaryBox* Summary() const { return summary_; }
  // Takes the picked files at `rows` (positions in SourceFiles) out of the pick.
  void RemoveSources(const std::vector<size_t>& rows);
  // What a drop of files and folders onto the window, or the command line,
  // picks, as the source button would: the supported files among `paths` and
  // in the folders among them (listed by ExpandInputs); their sub-folders too,
  // keeping the tree for the outputs, when "Включая вложенные папки" is on.
  // `paths` are as the file system names them (bytes), a relative one from the
  // current folder.  A name that is not there, and a folder without pictures
  // when nothing was picked, are told.  False when nothing was picked.
  // `add`: the files join the present pick (the file list's "Добавить…" and
  // drops) instead of replacing it; a file already picked is not taken twice.
  bool PickAsDropped(const std::vector<std::string>& paths, bool add = false);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The first showing: the font list, then Setting.dat.
  void LoadSettings();
  // A preset has replaced the options.
  void PresetApplied();
  // The picked list becomes SourceFiles, its first file's folder the source field
  // and SettingIst.dat.
  // `subfolders`: one per file, or empty (see JobSettings::OutputSubfolders).
  void TakeSourceFiles(std::vector<std::string> files, std::vector<std::string> subfolders = {});
  // An empty source list and field, as before anything was picked.
  void ClearPick();
  // The pick has changed: the file list follows.
  void SourcesChanged();
  // The end of a run: the summary box, and a desktop notification for a long
  // run the user has turned away from.
  void ReportRun(const WindowRunResult& result);
  // The panel's controls during a run (all but the progress bar).
  void SetControlsEnabled(bool enabled);
  // Reports a settings file failure in the error box; false when there was one.
  template <typename F>
  bool SettingsFileStep(F&& step);

  Prompter& prompter_;
  QString settingsFolder_;
  JobSettings settings_;
  RunMemory runMemory_;  // what outlives a run: the overwrite window's box, the GIF choices in force
  QtTextRasterizer rasterizer_;
  TextLogoResources text_;
  std::unique_ptr<QtRunHost> host_;
  WindowRun* run_ = nullptr;
  RunReport lastRun_;
  FileListWindow* fileList_ = nullptr;
  RunSummaryBox* summary_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;

  FormatDialog* formatDialog_ = nullptr;
  NameDialog* nameDialog_ = nullptr;
  SizeDialog* sizeDialog_ = nullptr;
  AboutDialog* aboutDialog_ = nullptr;
  LogoDialog* logoDialog_ = nullptr;
  NameTemplateDialog* nameTemplateDialog_ = nullptr;
  MaxFileSizeDialog* maxFileSizeDialog_ = nullptr;
  OutputVariantsDialog* variantsDialog_ = nullptr;
  PreviewWindow* preview_ = nullptr;

  QString openDialogFolder_;    // the source picker's starting folder
  std::string pickedFolder_;    // the folder of the last pick's first file, shown in the source field
  QString folderDialogPath_;    // the folder picker's path, kept between uses
  bool shown_ = false;
  bool running_ = false;
  bool exitAfterRun_ = false;
};

}  // namespace dravonel
