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
#include "platform/Translatable.h"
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

// Message texts shown by the run.  The patterns are Russian ("%1" stands for
// the file name or text); a front end translates them under the context
// "messages" (see platform/Translatable.h).  The functions give the texts as shown.
namespace messages {
inline constexpr const char* kNothingToDo =
    DRAVONEL_TRANSLATABLE("messages", "Нет изображений для обработки или не выбрана папка-получатель!");
inline constexpr const char* kContinue = DRAVONEL_TRANSLATABLE("messages", "Продолжить обработку других файлов?");
inline constexpr const char* kLogoLoadFailed = DRAVONEL_TRANSLATABLE("messages", "Невозможно загрузить файл логотипа!");
inline constexpr const char* kLoadFailed = DRAVONEL_TRANSLATABLE("messages", "Невозможно загрузить файл %1!");
inline constexpr const char* kResizeFailed = DRAVONEL_TRANSLATABLE("messages", "Ошибка изменения размера файла %1!");
inline constexpr const char* kWriteFailed = DRAVONEL_TRANSLATABLE("messages", "Невозможно записать файл %1");
inline constexpr const char* kBadStartNumber =
    DRAVONEL_TRANSLATABLE("messages", "Начальный номер \"%1\" не является целым числом!");
inline constexpr const char* kUnsafeName = DRAVONEL_TRANSLATABLE(
    "messages", "Недопустимое имя файла \"%1\": имя не может содержать \"/\" или быть \".\" или \"..\"!");
std::string NothingToDo();
std::string Continue();
std::string LogoLoadFailed();
std::string LoadFailed(const std::string& sourceName);
// The resize failure and the continue question, on two lines split by a lone carriage return.
std::string ResizeQuestion(const std::string& sourceName);
std::string ResizeFailed(const std::string& sourceName);
std::string WriteFailed(const std::string& reason);
std::string BadStartNumber(const std::string& text);
std::string UnsafeName(const std::string& text);
}  // namespace messages

}  // namespace dravonel
