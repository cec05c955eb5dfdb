#pragma once
#include <QAbstractTableModel>
#include <QImage>
#include <QSize>
#include <QThreadPool>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch/RunHost.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeView;

namespace dravonel {

class MainWindow;
class Prompter;

// The picked files, one row each: thumbnail, name, folder, format, pixel size,
// file size and the last run's result.  Thumbnails and pixel sizes are read on
// worker threads, only for rows a view asks to show.
class FileListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Thumbnail, Name, Folder, Format, Pixels, Bytes, Result, ColumnCount };
  static constexpr int kThumbnailSize = 48;

  explicit FileListModel(QObject* parent = nullptr);
  ~FileListModel() override;

  // The list becomes `files`; rows of files still listed keep what was read of them.
  void SetFiles(const std::vector<std::string>& files);
  // Each file's outcome of the last run, by its picked path.
  void SetOutcomes(const std::vector<FileOutcome>& outcomes);
  // Whether the last run's outcome for `row` is a failure.
  bool Failed(int row) const;
  // The result column's text for an outcome, worded as the command line words it.
  static QString ResultText(const FileOutcome& outcome);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Row {
    std::string path;
    uint64_t id = 0;
    QString name, folder, format;
    std::optional<int64_t> bytes;
    QSize pixels;          // invalid until read
    QImage thumbnail;
    bool requested = false;
    bool unreadable = false;
  };
  // Starts reading the row's picture on a worker, once.
  void Request(const Row& row) const;
  void Loaded(uint64_t id, QImage thumbnail, QSize pixels);

  std::vector<Row> rows_;
  std::map<std::string, std::vector<FileOutcome>> outcomes_;  // one per output variant, or one
  uint64_t nextId_ = 1;
  mutable QThreadPool pool_;
};

// "Файл → Список файлов…": the picked files of the main window, to look
// through, remove from and add to, and each one's result after a run.
class FileListWindow final : public QWidget {
  Q_OBJECT
 public:
  FileListWindow(MainWindow& main, Prompter& prompter);

  // The main window's pick or run has changed: the rows follow.
  void Refresh();
  // Only the files that failed in the last run, the first of them current.
  void ShowFailures();

  QTreeView* view;            // [FileList]
  QPushButton* addButton;     // [AddFiles] "Добавить…"
  QPushButton* removeButton;  // [RemoveFiles] "Убрать"
  QCheckBox* failuresOnly;    // [FailuresOnly] "Только ошибки"
  FileListModel* model;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void AddFiles();
  void RemoveSelected();
  void ApplyFilter();
  void RestoreColumnWidths();
  void StoreColumnWidths();

  MainWindow& main_;
  Prompter& prompter_;
  bool restoring_ = false;
};

}  // namespace dravonel
