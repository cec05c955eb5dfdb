/*
 * Shows a picked file before and after processing, recomputed in the background as the settings
 * change. Poll compares the chosen path and the step inputs with the last ones and calls Start,
 * which queues ComputePreview on a pool thread; the result returns through the event loop to Take,
 * which hands it to the canvas. Each Start raises generation_, and Take drops a result carrying
 * another number. View, zoom and split changes only redraw. The window's members are used on its
 * own thread; the worker gets copies or shared ownership.
 */
#include "app/PreviewWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <cstring>
#include <filesystem>

#include "batch/PhotoSteps.h"
#include "formats/ImageDispatch.h"

namespace dravonel {

namespace {

constexpr int kPollMs = 250;
constexpr int kGap = 8;  // between the two pictures side by side

// The picture as Qt draws it; palette and 16-bit layouts go pixel by pixel.
QImage ToQImage(const Bitmap& b) {
  // An empty bitmap gives a null image, whose size is 0 × 0; the sizes in PreviewResult are taken
  // from these images.
  if (b.width() <= 0 || b.height() <= 0) return {};
  if (b.layout() == PixelLayout::Bits24) {
    QImage image(b.width(), b.height(), QImage::Format_BGR888);
    // Row by row, since QImage pads its lines to four bytes: five pixels take 15 bytes in a
    // 16-byte line, so one block copy would shear the picture.
    for (int y = 0; y < b.height(); ++y) std::memcpy(image.scanLine(y), b.row(y), static_cast<size_t>(b.width()) * 3);
    return image;
  }
  // Without alpha the format is RGB32, which ignores the fourth byte; read as ARGB32, a zero there
  // would make the pixel transparent.
  if (b.layout() == PixelLayout::Bits32) {
    // Blue, green, red, fourth byte: Qt's ARGB32 on a little-endian machine.
    QImage image(b.width(), b.height(), b.hasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < b.height(); ++y) std::memcpy(image.scanLine(y), b.row(y), static_cast<size_t>(b.width()) * 4);
    return image;
  }
  QImage image(b.width(), b.height(), QImage::Format_RGB32);
  for (int y = 0; y < b.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < b.width(); ++x) {
      const Rgb c = b.pixel(x, y);
      line[x] = qRgb(c.r, c.g, c.b);
    }
  }
  return image;
}

// The reader of an output's own format; none for a metafile.
std::optional<ImageKind> ReaderOfOutput(OutputTarget target) {
  switch (target) {
    case OutputTarget::Bmp: return ImageKind::Bmp;
    case OutputTarget::Jpg: return ImageKind::Jpeg;
    case OutputTarget::Tga: return ImageKind::Tga;
    case OutputTarget::Gif: return ImageKind::Gif;
    case OutputTarget::Tif: return ImageKind::Tiff;
    case OutputTarget::Png: return ImageKind::Png;
    case OutputTarget::Pcx: return ImageKind::Pcx;
    case OutputTarget::Ico: return ImageKind::Ico;
    case OutputTarget::Webp:
    case OutputTarget::WebpLossless: return ImageKind::Webp;
    case OutputTarget::Avif: return ImageKind::Avif;
    case OutputTarget::Wmf: return std::nullopt;
  }
  return std::nullopt;
}

// The failure's own text wins. Otherwise the stored exception is rethrown, the only standard way
// to reach its message; one not derived from std::exception gives an empty string.
QString ReasonOf(const StepFailure& failure) {
  if (!failure.reason.empty()) return QString::fromStdString(failure.reason);
  if (failure.error) {
    try {
      std::rethrow_exception(failure.error);
    } catch (const std::exception& e) {
      return QString::fromStdString(e.what());
    } catch (...) {
    }
  }
  return {};
}

}  // namespace

// Results are filled in as the steps succeed, so a failure keeps what came before it. If loading
// fails there are no pictures; if processing fails `before` is still there to show; if the output
// cannot be decoded, its bytes are kept as well.
PreviewResult ComputePreview(const std::string& path, const FileInputs& inputs,
                             std::shared_ptr<const TextLogoImage> text, std::exception_ptr textError, int threads) {
  // The steps in the order and with the arguments of the run's own worker.
  PreviewResult result;
  std::optional<LoadedSource> source;
  Bitmap picture;
  LoadPlan plan;
  try {
    source.emplace(ReadSource(path, PathExtension(std::filesystem::path(path).filename().string())));
    plan = PlanLoad(inputs, *source, threads);
    picture = DecodeSource(*source, nullptr, plan.decode);
    // The source as the size rule sees it: at full size (a scaled decode is
    // not what the file holds), upright and in sRGB as the options say.
    Bitmap before = plan.decode.scaleDenominator != 1 ? DecodeSource(*source, nullptr, DecodeOptions{1, threads})
                                                       : picture;
    // Changes only `before`, which is a bitmap of its own even when it was copied from `picture`;
    // ProcessPicture must receive `picture` as it was decoded.
    PreparePhoto(before, *source, inputs.photo);
    result.before = ToQImage(before);
    result.sourceSize = result.before.size();
  } catch (const std::exception& e) {
    result.error = QString::fromStdString(e.what());
    return result;
  }
  PictureWork work = ProcessPicture(std::move(picture), *source, inputs, text.get(), textError, threads,
                                    plan.uprightSize);
  if (work.failure.kind != StepFailure::Kind::None) {
    result.error = ReasonOf(work.failure);
    return result;
  }
  result.encoded = std::move(work.encoded);
  // Decoding the encoded bytes, rather than showing work.picture, makes the losses of the format
  // visible, such as JPEG artefacts.
  if (const auto kind = ReaderOfOutput(inputs.encode.target)) {
    try {
      result.after = ToQImage(DecodeImage(*kind, result.encoded));
    } catch (const std::exception& e) {
      result.error = QString::fromStdString(e.what());
    }
  } else {
    // A metafile has no reader: the picture it holds.
    result.after = ToQImage(work.picture);
  }
  result.outputSize = result.after.size();
  return result;
}

// The two pictures, drawn as the view and zoom choices say.
class PreviewCanvas final : public QWidget {
 public:
  explicit PreviewCanvas(QWidget* parent) : QWidget(parent) { setBackgroundRole(QPalette::Dark); setAutoFillBackground(true); }

  void SetImages(const QImage& before, const QImage& after) {
    before_ = before;
    after_ = after;
    Relayout();
  }
  void SetView(PreviewView view, PreviewScale scale) {
    view_ = view;
    scale_ = scale;
    Relayout();
  }
  void SetSplit(int thousandths) {
    split_ = thousandths;
    update();
  }
  // The size at 100 %.
  QSize ActualSize() const {
    if (view_ == PreviewView::Split) return after_.size().expandedTo(QSize(1, 1));
    // Sources of 800 × 600 and outputs of 400 × 300 need 1208 × 600: both widths plus the gap of
    // 8, and the greater height.
    return QSize(before_.width() + kGap + after_.width(), std::max(before_.height(), after_.height()));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, scale_ == PreviewScale::Fit);
    if (view_ == PreviewView::SideBySide) {
      if (scale_ == PreviewScale::Actual) {
        p.drawImage(QPoint(0, 0), before_);
        p.drawImage(QPoint(before_.width() + kGap, 0), after_);
        return;
      }
      // The right box takes the odd pixel: at a width of 1001 the left one is 496 wide, the right
      // one starts at 504 and is 497 wide.
      const int half = (width() - kGap) / 2;
      p.drawImage(Fitted(before_.size(), QRect(0, 0, half, height())), before_);
      p.drawImage(Fitted(after_.size(), QRect(half + kGap, 0, width() - half - kGap, height())), after_);
      return;
    }
    // One frame, the output's shape: the source on the left of the line, the output on the right.
    const QRect frame = scale_ == PreviewScale::Actual ? QRect(QPoint(0, 0), after_.size())
                                                       : Fitted(after_.size(), rect());
    if (frame.isEmpty()) return;
    // Multiplied before dividing, or the integer division would give 0 for every value below 1000.
    // A frame 800 wide starting at 50 with a split of 250 puts the line at 250.
    const int line = frame.left() + frame.width() * split_ / 1000;
    p.drawImage(frame, after_);
    p.save();
    // The source is stretched to the same frame as the output and then clipped, not cropped, so
    // that the same spot of the picture lies at the same place on both sides of the line.
    p.setClipRect(QRect(frame.left(), frame.top(), line - frame.left(), frame.height()));
    p.drawImage(frame, before_);
    p.restore();
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.drawLine(line, frame.top(), line, frame.bottom());
  }

 private:
  // The largest rectangle of the picture's shape, centred in the box; small pictures are enlarged
  // too. For 800 × 600 in a box of 496 × 700 it is 496 × 372, placed 164 below the top. An empty
  // picture or box gives a null rectangle.
  static QRect Fitted(QSize picture, const QRect& box) {
    if (picture.isEmpty() || box.isEmpty()) return {};
    const QSize size = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return QRect(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
                 size.width(), size.height());
  }
  void Relayout() {
    // Only at 100 % does the canvas set its own size; fitted, the scroll area decides it.
    if (scale_ == PreviewScale::Actual) resize(ActualSize());
    update();
  }

  QImage before_, after_;
  PreviewView view_ = PreviewView::SideBySide;
  PreviewScale scale_ = PreviewScale::Fit;
  // Must equal the slider's starting value, which is set before the slider is connected and so
  // never reaches SetSplit.
  int split_ = 500;
};

PreviewWindow::PreviewWindow(JobSettings& settings, const RunMemory& memory, const TextLogoResources& text,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings), memory_(memory), text_(text) {
  setObjectName(QStringLiteral("PreviewWindow"));
  setWindowTitle(tr("Предпросмотр"));
  pool_.setMaxThreadCount(1);

  auto* fileLabel = new QLabel(tr("&Файл:"), this);
  fileBox = new QComboBox(this);
  fileBox->setObjectName(QStringLiteral("PreviewFile"));
  fileBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  fileLabel->setBuddy(fileBox);

  sideBySideChoice = new QRadioButton(tr("&Рядом"), this);
  splitChoice = new QRadioButton(tr("&Шторка"), this);
  fitChoice = new QRadioButton(tr("&Вписать в окно"), this);
  actualChoice = new QRadioButton(tr("&100 %"), this);
  // Two groups: the view and the zoom are chosen independently.
  auto* views = new QButtonGroup(this);
  // Radio buttons under one parent exclude each other by default; without the groups, choosing a
  // zoom would uncheck the view.
  views->addButton(sideBySideChoice);
  views->addButton(splitChoice);
  auto* zooms = new QButtonGroup(this);
  zooms->addButton(fitChoice);
  zooms->addButton(actualChoice);
  splitSlider = new QSlider(Qt::Horizontal, this);
  splitSlider->setObjectName(QStringLiteral("PreviewSplit"));
  splitSlider->setRange(0, 1000);
  splitSlider->setValue(500);
  splitSlider->setAccessibleName(tr("Граница шторки"));

  sourceLabel = new QLabel(this);
  sourceLabel->setObjectName(QStringLiteral("PreviewSourceSize"));
  outputLabel = new QLabel(this);
  outputLabel->setObjectName(QStringLiteral("PreviewOutputSize"));
  outputLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  canvas_ = new PreviewCanvas(this);
  scroll_ = new QScrollArea(this);
  scroll_->setWidget(canvas_);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setFocusPolicy(Qt::StrongFocus);  // the arrows scroll a picture at 100 %

  auto* controls = new QHBoxLayout;
  controls->addWidget(fileLabel);
  controls->addWidget(fileBox, 1);
  controls->addSpacing(12);
  controls->addWidget(sideBySideChoice);
  controls->addWidget(splitChoice);
  controls->addSpacing(12);
  controls->addWidget(fitChoice);
  controls->addWidget(actualChoice);
  auto* sizes = new QHBoxLayout;
  sizes->addWidget(sourceLabel, 1);
  sizes->addWidget(outputLabel, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(splitSlider);
  layout->addWidget(scroll_, 1);
  layout->addLayout(sizes);
  setTabOrder(fileBox, sideBySideChoice);
  setTabOrder(sideBySideChoice, splitChoice);
  setTabOrder(splitChoice, fitChoice);
  setTabOrder(fitChoice, actualChoice);
  setTabOrder(actualChoice, splitSlider);
  setTabOrder(splitSlider, scroll_);

  // A reference, not a copy, so both choices have to be restored before the signals are connected.
  // Otherwise checking the split button would run ApplyView, which would write the zoom of the
  // still unchecked button over the kept one before it is read.
  const WindowOptions& kept = settings_.Windows;
  (kept.PreviewMode == PreviewView::Split ? splitChoice : sideBySideChoice)->setChecked(true);
  (kept.PreviewZoom == PreviewScale::Actual ? actualChoice : fitChoice)->setChecked(true);
  ApplyView();
  resize(900, 600);

  // Listening to one button of each pair is enough: it toggles both when chosen and when its
  // partner is.
  connect(splitChoice, &QRadioButton::toggled, this, [this] { ApplyView(); });
  connect(actualChoice, &QRadioButton::toggled, this, [this] { ApplyView(); });
  connect(splitSlider, &QSlider::valueChanged, canvas_, [this](int v) { canvas_->SetSplit(v); });
  connect(fileBox, &QComboBox::currentIndexChanged, this, [this] { Poll(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);

  // Not started here: showEvent starts it and hideEvent stops it, so a window that was never shown
  // computes nothing.
  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, [this] { Poll(); });
}

PreviewWindow::~PreviewWindow() {
  // A computation under way only copies what it works on; it is waited for,
  // its result dropped (the window it would go to is gone).
  pool_.clear();
  pool_.waitForDone();
}

// Kilobytes are rounded to the nearest whole: 1535 bytes give 1, 1536 give 2. Megabytes get one
// decimal with the separator of `locale`.
QString PreviewWindow::ByteSizeText(qint64 bytes, const QLocale& locale) {
  if (bytes < 1024) return tr("%1 байт").arg(bytes);
  if (bytes < 1024 * 1024) return tr("%1 КБ").arg((bytes + 512) / 1024);
  return tr("%1 МБ").arg(locale.toString(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1));
}

void PreviewWindow::ApplyView() {
  const PreviewView view = splitChoice->isChecked() ? PreviewView::Split : PreviewView::SideBySide;
  const PreviewScale scale = actualChoice->isChecked() ? PreviewScale::Actual : PreviewScale::Fit;
  settings_.Windows.PreviewMode = view;
  settings_.Windows.PreviewZoom = scale;
  splitSlider->setVisible(view == PreviewView::Split);
  // Fitted, the picture follows the window; at 100 % it scrolls.
  scroll_->setWidgetResizable(scale == PreviewScale::Fit);
  // Comes after setWidgetResizable, because a resizable scroll area imposes its own size on the
  // canvas and the resize to 100 % would not hold.
  canvas_->SetView(view, scale);
}

void PreviewWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!placed_) {
    placed_ = true;
    const WindowGeometry& g = settings_.Windows.PreviewGeometry;
    // Copied before setGeometry, whose move and resize events lead to KeepPlace, which overwrites
    // the very struct `g` refers to.
    const QRect kept(g.x, g.y, g.width, g.height);
    // A place kept on a screen that is no longer there is not used.
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens()) onScreen |= screen->availableGeometry().intersects(kept);
    if (!g.empty() && onScreen) setGeometry(kept);
  }
  KeepPlace();
  lastPath_.reset();  // shown again: computed afresh
  lastInputs_.reset();
  // The first computation starts at once instead of one timer interval later.
  Poll();
  poll_->start();
}

void PreviewWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide comes from the window system, as on minimising, and leaves the polling on.
  if (!event->spontaneous()) poll_->stop();
}

void PreviewWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  KeepPlace();
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  KeepPlace();
}

// Does nothing while hidden: the constructor's default size would otherwise replace the stored
// place before showEvent has read it.
void PreviewWindow::KeepPlace() {
  // Kept as it changes, so the main window's close writes it whether or not this one is open.
  if (!isVisible()) return;
  // geometry() leaves out the window frame, as setGeometry does; with pos() the window would shift
  // by its title bar each time it is restored.
  const QRect g = geometry();
  settings_.Windows.PreviewGeometry = {g.x(), g.y(), g.width(), g.height()};
}

void PreviewWindow::Poll() {
  if (listed_ != settings_.SourceFiles) {
    const int chosen = fileBox->currentIndex();
    // The chosen path is taken from the old list, so this has to come before listed_ is replaced.
    const std::string keep = chosen >= 0 && static_cast<size_t>(chosen) < listed_.size() ? listed_[chosen] : std::string();
    listed_ = settings_.SourceFiles;
    // Clearing and filling the box change its current index, and that signal would call Poll again
    // in the middle of the refill.
    const QSignalBlocker quiet(fileBox);
    fileBox->clear();
    // The selection follows the path, not the position: with b chosen in a, b, c, a new list c, b
    // selects index 1. If the path is gone the first file is taken.
    int again = 0;
    for (size_t i = 0; i < listed_.size(); ++i) {
      const QString full = QString::fromStdString(listed_[i]);
      fileBox->addItem(QString::fromStdString(std::filesystem::path(listed_[i]).filename().string()));
      fileBox->setItemData(static_cast<int>(i), full, Qt::ToolTipRole);
      if (listed_[i] == keep) again = static_cast<int>(i);
    }
    fileBox->setCurrentIndex(listed_.empty() ? -1 : again);
  }
  const int index = fileBox->currentIndex();
  if (index < 0 || static_cast<size_t>(index) >= listed_.size()) {
    // Clears once, not at every tick: afterwards there is no path and no picture and the label has
    // text. The empty label lets the very first poll in.
    if (lastPath_ || !shown_.before.isNull() || sourceLabel->text().isEmpty()) {
      lastPath_.reset();
      ++generation_;  // a computation still running is no longer wanted
      shown_ = PreviewResult();
      canvas_->SetImages({}, {});
      sourceLabel->setText(tr("Нет выбранных файлов"));
      outputLabel->clear();
    }
    return;
  }
  const std::string& path = listed_[static_cast<size_t>(index)];
  const FileInputs inputs = FileInputsFrom(settings_, memory_.gifInForce);
  if (lastPath_ == path && lastInputs_ == inputs) return;
  // Remembered before the outcome is known, so a file that fails is not tried again at every tick,
  // only after a change or when the window is shown again.
  lastPath_ = path;
  lastInputs_ = inputs;
  Start(path, inputs);
}

void PreviewWindow::Start(const std::string& path, const FileInputs& inputs) {
  // The text logo is drawn with the toolkit, on this thread, as the run does it.
  std::shared_ptr<const TextLogoImage> text;
  std::exception_ptr textError;
  textCache_.Take(inputs.textLogo, text_, text, textError);
  const uint64_t generation = ++generation_;
  outputLabel->setText(tr("Результат: вычисляется..."));
  QPointer<PreviewWindow> self(this);
  const int threads = QThread::idealThreadCount();
  pool_.clear();  // a computation not yet begun is already stale
  // Everything is captured by value. `path` refers to an element of listed_, which Poll may
  // replace while the worker is still reading.
  pool_.start([self, path, inputs, text, textError, threads, generation] {
    PreviewResult result = ComputePreview(path, inputs, text, textError, threads);
    result.generation = generation;
    // Back on the window's thread; the window may have gone meanwhile.
    QMetaObject::invokeMethod(
        qApp,
        [self, result = std::move(result)]() mutable {
          // Tested on the thread that also destroys the window, so it cannot vanish between the
          // test and the call. The call is posted to qApp because the worker must not touch the
          // window itself.
          if (self) self->Take(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

void PreviewWindow::Take(PreviewResult result) {
  // If the options change while computation 6 runs, Start raises the number to 7; result 6 is then
  // dropped on arrival and the canvas keeps its old pictures until 7 comes.
  if (result.generation != generation_) return;  // the options or the file changed since
  shown_ = std::move(result);
  canvas_->SetImages(shown_.before, shown_.after);
  sourceLabel->setText(shown_.sourceSize.isEmpty()
                           ? tr("Исходный: —")
                           : tr("Исходный: %1 × %2").arg(shown_.sourceSize.width()).arg(shown_.sourceSize.height()));
  // With an error the source may still be shown and its size given; only the output line carries
  // the reason.
  if (!shown_.error.isEmpty()) {
    outputLabel->setText(tr("Результат: %1").arg(shown_.error));
  } else {
    outputLabel->setText(tr("Результат: %1 × %2, %3")
                             .arg(shown_.outputSize.width())
                             .arg(shown_.outputSize.height())
                             .arg(ByteSizeText(static_cast<qint64>(shown_.encoded.size()), locale())));
  }
}

}  // namespace dravonel
