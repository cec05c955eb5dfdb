#pragma once
// The run over the picked files, for every front end.  Decoding, resizing,
// logo drawing and encoding of later files run ahead on worker threads; every
// host call and every write happens on the host's thread, in the order and
// with the texts of a run that does one file at a time, so dialogues and
// outputs do not depend on the number of workers.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batch/FileSteps.h"
#include "batch/RunHost.h"
#include "batch/RunState.h"
#include "settings/JobSettings.h"

namespace dravonel {

struct RunReport {
  bool started = false;  // false when a precondition refused the run (its message was shown)
  bool stopped = false;  // ended early: RequestStop(), a "No" to the continue question, a logo or write failure
  std::vector<FileOutcome> files;  // one per picked file, in the order picked
  int Written() const;
};

class RunDriver {
 public:
  RunDriver(JobSettings& settings, RunState& state, OverwriteState& overwrite, RunHost& host,
            const TextLogoResources& text, int workers);
  ~RunDriver();
  RunDriver(const RunDriver&) = delete;
  RunDriver& operator=(const RunDriver&) = delete;

  // The start button: preconditions, then the run over settings.SourceFiles.  Call it on the
  // thread that owns the host; every host call happens on that thread.
  RunReport Run();
  // Any thread: the run ends after the file being written (nothing partial).
  void RequestStop();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Message texts shown by the run.
namespace messages {
inline constexpr const char* kNothingToDo = "Нет изображений для обработки или не выбрана папка-получатель!";
inline constexpr const char* kContinue = "Продолжить обработку других файлов?";
inline constexpr const char* kLogoLoadFailed = "Невозможно загрузить файл логотипа!";
std::string LoadFailed(const std::string& sourceName);
std::string ResizeQuestion(const std::string& sourceName);
std::string ResizeFailed(const std::string& sourceName);
std::string WriteFailed(const std::string& reason);
std::string BadStartNumber(const std::string& text);
std::string UnsafeName(const std::string& text);
}  // namespace messages

}  // namespace dravonel
