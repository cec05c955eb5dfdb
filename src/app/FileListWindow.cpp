#include "app/FileListWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <set>

#include "app/AppInfo.h"
#include "app/MainWindow.h"
#include "app/Prompter.h"
#include "batch/RunMessages.h"
#include "formats/ImageDispatch.h"
#include "platform/Bitmap.h"
#include "qt/InterfaceLanguage.h"

namespace dravonel {

namespace {

namespace fs = std::filesystem;

QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QString ShownFileName(const std::string& path) { return FromPath(fs::path(path).filename().string()); }

QString ByteSizeText(int64_t bytes) {
  if (bytes < 1024) return QCoreApplication::translate("FileListModel", "%1 Б").arg(bytes);
  const char* units[] = {QT_TRANSLATE_NOOP("FileListModel", "%1 КБ"), QT_TRANSLATE_NOOP("FileListModel", "%1 МБ"),
                         QT_TRANSLATE_NOOP("FileListModel", "%1 ГБ")};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 2) {
    value /= 1024;
    ++unit;
  }
  return QCoreApplication::translate("FileListModel", units[unit])
      .arg(DecimalText(value, 1));
}

// The picture's size and a small copy of it: Qt's readers where they know the
// type (a JPEG is decoded at a fraction of its size), the program's own for the rest.
std::pair<QImage, QSize> ReadThumbnail(const std::string& path, int edge) {
  QImageReader reader(FromPath(path));
  reader.setAutoTransform(true);
  if (reader.canRead()) {
    QSize full = reader.size();
    if (full.isValid() && !full.isEmpty()) {
      reader.setScaledSize(full.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
      QImage small = reader.read();
      if (!small.isNull()) {
        if ((small.width() > small.height()) != (full.width() > full.height())) full.transpose();  // turned upright
        return {small, full};
      }
    }
  }
  try {
    Bitmap bitmap = LoadImageFile(path);
    if (bitmap.empty()) return {};
    ConvertLayout(bitmap, PixelLayout::Bits24);
    const QImage view(bitmap.row(0), bitmap.width(), bitmap.height(), static_cast<qsizetype>(bitmap.stride()),
                      QImage::Format_BGR888);
    return {view.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation), QSize(bitmap.width(), bitmap.height())};
  } catch (const std::exception&) {
    return {};  // what is wrong with the file the run tells
  }
}

}  // namespace

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {
  // One reader at a time beside a run's workers; a thumbnail is small work.
  pool_.setMaxThreadCount(1);
}

FileListModel::~FileListModel() {
  pool_.clear();
  pool_.waitForDone();
}

void FileListModel::SetFiles(const std::vector<std::string>& files) {
  std::map<std::string, Row> kept;
  for (Row& row : rows_) kept.emplace(row.path, std::move(row));
  beginResetModel();
  rows_.clear();
  for (const std::string& path : files) {
    auto old = kept.find(path);
    if (old != kept.end()) {
      rows_.push_back(std::move(old->second));
      kept.erase(old);
      continue;
    }
    Row row;
    row.path = path;
    row.id = nextId_++;
    row.name = ShownFileName(path);
    row.folder = QDir::toNativeSeparators(FromPath(fs::path(path).parent_path().string()));
    std::string ext = PathExtension(fs::path(path).filename().string());
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    row.format = QString::fromStdString(ext).toUpper();
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec) row.bytes = static_cast<int64_t>(size);
    rows_.push_back(std::move(row));
  }
  endResetModel();
}

void FileListModel::SetOutcomes(const std::vector<FileOutcome>& outcomes) {
  outcomes_.clear();
  for (const FileOutcome& f : outcomes) outcomes_[f.source].push_back(f);
  if (!rows_.empty()) emit dataChanged(index(0, Result), index(int(rows_.size()) - 1, Result));
}

bool FileListModel::Failed(int row) const {
  if (row < 0 || row >= int(rows_.size())) return false;
  const auto found = outcomes_.find(rows_[row].path);
  if (found == outcomes_.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(), [](const FileOutcome& f) {
    switch (f.result) {
      case FileOutcome::Result::Written:
      case FileOutcome::Result::Skipped:
      case FileOutcome::Result::NotReached: return false;
      default: return true;
    }
  });
}

QString FileListModel::ResultText(const FileOutcome& f) {
  const QString output = ShownFileName(f.output);
  switch (f.result) {
    case FileOutcome::Result::Written:
      if (f.renamed) return tr("переименован: %1").arg(output);
      if (!f.damage.empty()) return tr("записан: %1 (файл повреждён: %2)").arg(output, QString::fromStdString(f.damage));
      return tr("записан: %1").arg(output);
    case FileOutcome::Result::Skipped: return tr("пропущен (существует): %1").arg(output);
    case FileOutcome::Result::NotReached: return tr("не обработан");
    default: break;
  }
  const std::string reason = f.reason.empty() ? messages::ForFailure(f) : f.reason;
  return tr("ошибка: %1").arg(QString::fromStdString(reason));
}

int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& row = rows_[index.row()];
  if (role == Qt::DecorationRole && index.column() == Thumbnail) {
    // Asked for only while the row is shown: that is when its picture is read.
    Request(row);
    return row.thumbnail.isNull() ? QVariant() : QVariant(row.thumbnail);
  }
  if (role == Qt::SizeHintRole && index.column() == Thumbnail) return QSize(kThumbnailSize + 4, kThumbnailSize + 4);
  if (role == Qt::TextAlignmentRole && (index.column() == Pixels || index.column() == Bytes)) {
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case Name: return row.name;
    case Folder: return row.folder;
    case Format: return row.format;
    case Pixels:
      Request(row);
      if (row.pixels.isValid()) return tr("%1 × %2").arg(row.pixels.width()).arg(row.pixels.height());
      return row.unreadable ? QStringLiteral("—") : QString();
    case Bytes: return row.bytes ? ByteSizeText(*row.bytes) : QStringLiteral("—");
    case Result: {
      const auto found = outcomes_.find(row.path);
      if (found == outcomes_.end()) return QString();
      // Each output variant's result after its name.
      QStringList results;
      for (const FileOutcome& f : found->second) {
        const QString text = ResultText(f);
        results << (f.variant.empty() ? text : QString::fromStdString(f.variant) + QStringLiteral(" — ") + text);
      }
      return results.join(QStringLiteral("; "));
    }
    default: return {};
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Thumbnail: return tr("Вид");
    case Name: return tr("Имя");
    case Folder: return tr("Папка");
    case Format: return tr("Формат");
    case Pixels: return tr("Размер изобр.");
    case Bytes: return tr("Размер файла");
    case Result: return tr("Результат");
    default: return {};
  }
}

void FileListModel::Request(const Row& row) const {
  if (row.requested) return;
  const_cast<Row&>(row).requested = true;
  auto* self = const_cast<FileListModel*>(this);
  const std::string path = row.path;
  const uint64_t id = row.id;
  pool_.start([self, path, id] {
    auto [thumbnail, pixels] = ReadThumbnail(path, kThumbnailSize);
    // The model waits for its worker before it goes, so `self` is alive here.
    QMetaObject::invokeMethod(
        self, [self, id, thumbnail, pixels] { self->Loaded(id, thumbnail, pixels); }, Qt::QueuedConnection);
  });
}

void FileListModel::Loaded(uint64_t id, QImage thumbnail, QSize pixels) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id != id) continue;
    rows_[i].thumbnail = std::move(thumbnail);
    rows_[i].pixels = pixels;
    rows_[i].unreadable = !pixels.isValid();
    emit dataChanged(index(int(i), Thumbnail), index(int(i), Bytes));
    return;
  }
}

FileListWindow::FileListWindow(MainWindow& main, Prompter& prompter)
    : QWidget(&main, Qt::Window), main_(main), prompter_(prompter) {
  setObjectName(QStringLiteral("FileListWindow"));
  setWindowTitle(tr("Список файлов — %1").arg(kAppTitle));
  setAcceptDrops(true);

  model = new FileListModel(this);
  view = new QTreeView(this);
  view->setObjectName(QStringLiteral("FileList"));
  view->setModel(model);
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setIconSize(QSize(FileListModel::kThumbnailSize, FileListModel::kThumbnailSize));
  view->setAcceptDrops(false);  // the window takes drops
  view->header()->setStretchLastSection(true);
  // A long folder or output name keeps both its ends: where it starts and the file it names.
  view->setTextElideMode(Qt::ElideMiddle);
  // Wide enough for each heading in the language in use; the window shows them all at first.
  const int defaults[] = {FileListModel::kThumbnailSize + 12, 140, 180, 60, 100, 100, 300};
  int columns = 0;
  for (int c = 0; c < FileListModel::ColumnCount; ++c) {
    const int width = std::max(defaults[c], view->header()->sectionSizeHint(c));
    view->header()->resizeSection(c, width);
    columns += width;
  }
  RestoreColumnWidths();

  addButton = new QPushButton(tr("&Добавить…"), this);
  addButton->setObjectName(QStringLiteral("AddFiles"));
  removeButton = new QPushButton(tr("&Убрать"), this);
  removeButton->setObjectName(QStringLiteral("RemoveFiles"));
  failuresOnly = new QCheckBox(tr("&Только ошибки"), this);
  failuresOnly->setObjectName(QStringLiteral("FailuresOnly"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addButton);
  buttons->addWidget(removeButton);
  buttons->addStretch();
  buttons->addWidget(failuresOnly);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view);
  layout->addLayout(buttons);
  const QMargins margins = layout->contentsMargins();
  resize(columns + 2 * view->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + margins.left() +
             margins.right(),
         420);

  connect(addButton, &QPushButton::clicked, this, &FileListWindow::AddFiles);
  connect(removeButton, &QPushButton::clicked, this, &FileListWindow::RemoveSelected);
  connect(failuresOnly, &QCheckBox::toggled, this, &FileListWindow::ApplyFilter);
  connect(view->header(), &QHeaderView::sectionResized, this, &FileListWindow::StoreColumnWidths);
  auto* remove = new QShortcut(QKeySequence::Delete, view, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  connect(remove, &QShortcut::activated, this, &FileListWindow::RemoveSelected);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);

  Refresh();
}

void FileListWindow::Refresh() {
  model->SetFiles(main_.Settings().SourceFiles);
  model->SetOutcomes(main_.LastRun().files);
  ApplyFilter();
}

void FileListWindow::ShowFailures() {
  failuresOnly->setChecked(true);
  ApplyFilter();
  for (int r = 0; r < model->rowCount(); ++r) {
    if (!model->Failed(r)) continue;
    view->setCurrentIndex(model->index(r, FileListModel::Name));
    view->scrollTo(model->index(r, FileListModel::Name));
    break;
  }
}

void FileListWindow::ApplyFilter() {
  const bool only = failuresOnly->isChecked();
  for (int r = 0; r < model->rowCount(); ++r) view->setRowHidden(r, QModelIndex(), only && !model->Failed(r));
}

void FileListWindow::AddFiles() {
  if (main_.Running()) return;  // the picked list cannot change under a run
  const QStringList files = prompter_.OpenFiles(this, tr("Добавьте файл или файлы для обработки"),
                                                FromPath(main_.Settings().SourceFolder),
                                                MainWindow::SourceNameFilters(), true);
  if (files.isEmpty()) return;
  std::vector<std::string> paths;
  for (const QString& f : files) paths.push_back(QFile::encodeName(f).toStdString());
  main_.PickAsDropped(paths, true);
}

void FileListWindow::RemoveSelected() {
  if (main_.Running()) return;
  std::vector<size_t> rows;
  for (const QModelIndex& i : view->selectionModel()->selectedRows()) {
    if (!view->isRowHidden(i.row(), QModelIndex())) rows.push_back(size_t(i.row()));
  }
  if (rows.empty() && view->currentIndex().isValid()) rows.push_back(size_t(view->currentIndex().row()));
  if (rows.empty()) return;
  const int next = int(*std::min_element(rows.begin(), rows.end()));
  main_.RemoveSources(rows);
  // The row after the removed ones is the next to remove with the key.
  if (model->rowCount() > 0) view->setCurrentIndex(model->index(std::min(next, model->rowCount() - 1), FileListModel::Name));
}

void FileListWindow::RestoreColumnWidths() {
  restoring_ = true;
  const QStringList widths = QString::fromStdString(main_.Settings().FileList.ColumnWidths).split(QLatin1Char(','));
  for (int c = 0; c < std::min<int>(widths.size(), FileListModel::ColumnCount); ++c) {
    bool ok = false;
    const int w = widths[c].trimmed().toInt(&ok);
    if (ok && w >= 8 && w <= 4000) view->header()->resizeSection(c, w);  // a width from the file, not trusted
  }
  restoring_ = false;
}

void FileListWindow::StoreColumnWidths() {
  if (restoring_) return;
  QStringList widths;
  for (int c = 0; c < FileListModel::ColumnCount; ++c) widths << QString::number(view->header()->sectionSize(c));
  main_.Settings().FileList.ColumnWidths = widths.join(QLatin1Char(',')).toStdString();
}

void FileListWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (main_.Running() || !event->mimeData()->hasUrls()) return;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void FileListWindow::dropEvent(QDropEvent* event) {
  if (main_.Running()) return;
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  if (main_.PickAsDropped(paths, true)) event->acceptProposedAction();
}

}  // namespace dravonel
