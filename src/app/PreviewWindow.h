#pragma once
#include <QImage>
#include <QThreadPool>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/FileSteps.h"
#include "batch/RunDriver.h"
#include "batch/StepInputs.h"
#include "settings/JobSettings.h"

class QComboBox;
class QLabel;
class QRadioButton;
class QScrollArea;
class QSlider;
class QTimer;

namespace dravonel {

class PreviewCanvas;

// What the preview made of one file: the source and the output as pictures,
// and the output's bytes as the run would write them.
struct PreviewResult {
  uint64_t generation = 0;
  QImage before;  // the source as decoded, at full size
  QImage after;   // the output's bytes decoded again
  QSize sourceSize;
  QSize outputSize;
  std::vector<uint8_t> encoded;
  QString error;  // why there is no output (the file cannot be read, a step refused it)
};

// Computes the preview of `path` with the run's own steps; any thread.
PreviewResult ComputePreview(const std::string& path, const FileInputs& inputs,
                             std::shared_ptr<const TextLogoImage> text, std::exception_ptr textError, int threads);

// "Предпросмотр": one picked file before and after the current options, side
// by side or in one view split by a slider, fitted to the window or at 100 %.
// The output is made on a worker thread with the run's own steps, so what it
// shows (and its size in bytes) is the file the run would write; it follows
// every option change by comparing the steps' inputs a few times a second.
class PreviewWindow final : public QWidget {
  Q_OBJECT
 public:
  PreviewWindow(JobSettings& settings, const RunMemory& memory, const TextLogoResources& text,
                QWidget* parent = nullptr);
  ~PreviewWindow() override;

  // The encoded output of the last finished computation (empty while none or on failure).
  const std::vector<uint8_t>& LastOutputBytes() const { return shown_.encoded; }
  const PreviewResult& LastResult() const { return shown_; }
  // The computations started so far (each a new generation).
  uint64_t Generation() const { return generation_; }

  QComboBox* fileBox;              // the picked files, by name
  QRadioButton* sideBySideChoice;  // "Рядом"
  QRadioButton* splitChoice;       // "Шторка"
  QRadioButton* fitChoice;         // "Вписать"
  QRadioButton* actualChoice;      // "100 %"
  QSlider* splitSlider;            // where the split view divides, in thousandths
  QLabel* sourceLabel;             // "Исходный: 800 × 600"
  QLabel* outputLabel;             // "Результат: 400 × 300, 84 КБ"

  // "84 КБ", "1,2 МБ", "950 байт".
  static QString ByteSizeText(qint64 bytes, const QLocale& locale);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Refills the file list when the picked files changed; then starts a
  // computation when the chosen file or the steps' inputs differ from the last.
  void Poll();
  void Start(const std::string& path, const FileInputs& inputs);
  void Take(PreviewResult result);
  void ApplyView();
  void KeepPlace();

  JobSettings& settings_;
  const RunMemory& memory_;
  const TextLogoResources& text_;
  PreviewCanvas* canvas_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QTimer* poll_ = nullptr;
  QThreadPool pool_;  // one thread: a new computation replaces the waiting one

  std::vector<std::string> listed_;  // the files in fileBox, in its order
  std::optional<std::string> lastPath_;
  std::optional<FileInputs> lastInputs_;
  uint64_t generation_ = 0;
  PreviewResult shown_;
  // The text logo as last rendered, as the run keeps it between files.
  TextLogoCache textCache_;
  bool placed_ = false;
};

}  // namespace dravonel
