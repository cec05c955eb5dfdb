#pragma once
#include <array>
#include <string>
#include <vector>

#include "batch/RunHost.h"
#include "batch/RunState.h"
#include "platform/TextRasterizer.h"
#include "settings/JobSettings.h"

namespace dravonel {

// What the text logo looks up by list position, supplied by the front end.
struct TextLogoResources {
  const TextRasterizer* rasterizer = nullptr;  // no text logo without one
  std::vector<std::string> fontList;           // "Default", then the installed families
  std::array<Rgb, 48> colorList{};             // entry 0 the custom colour
};

// The font list: "Default", then the given families.
std::vector<std::string> MakeFontList(const std::vector<std::string>& families);

// The run driver and its steps.  Every step reads the settings when it runs.
class BatchRun {
 public:
  BatchRun(JobSettings& settings, RunState& state, OverwriteState& overwrite, RunHost& host,
           const TextLogoResources& text);

  // Threads the resampler may use for one picture.
  void setResampleThreads(int threads) { resampleThreads_ = threads; }

  // The start button: checks, then the run.  Errors that end the run are reported, never dropped.
  void FlatButtonGoClick();
  // The run over all SourceFiles.
  void ResizeImage();

  // Per-file steps.
  void CheckAndLoadFromFile();
  void CheckSizeFiles();
  void OperationWishLogotip();
  void AddTextLogotipaToImage();
  void SaveResizeFiles();

  std::string OutputFileName(const std::string& extension) const;
  bool ConfirmOverwrite(const std::string& name, const std::string& extension);

  // Steps 2 to 5 of one file's turn (load, size, logo, write) for `path`;
  // the caller owns numbering, questions and progress.
  void ProcessFile(const std::string& path);
  // Sets the source fields of the run state from a picked path.
  void SetSource(const std::string& path);

  // Checks made before a run starts; shows the message and returns false when one fails.
  bool CheckRunPreconditions();
  // The first sequence number of a run; false (after a message) when StartNumber is not a whole number.
  bool StartSequenceNumber(int32_t& first);

 private:
  JobSettings& settings_;
  RunState& state_;
  OverwriteState& overwrite_;
  RunHost& host_;
  const TextLogoResources& text_;
  int resampleThreads_ = 1;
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
