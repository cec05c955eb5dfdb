#pragma once
#include <string>
#include <vector>

namespace dravonel {

// The overwrite window's two lasting values.
struct OverwriteState {
  bool CheckBoxWarning = false;  // "Больше не спрашивать до конца процесса"
  int OverwriteAnswer = 0;       // 1 "Да", 0 "Нет"; never reset after start
};

// How one picked file's turn ended.
struct FileOutcome {
  enum class Result { Written, Skipped, LoadFailed, ResizeFailed, WriteFailed, NotReached, LogoFailed };
  std::string source;    // the picked path
  Result result = Result::NotReached;
  std::string output;    // full path written (or the existing file kept, for Skipped)
  bool renamed = false;  // got _2, _3 ... because this run had already used that name
  std::string reason;    // the reader's / resizer's / writer's own reason, for failures
};

// Everything a run needs from a user interface.  Every call comes on the
// thread that started the run.
class RunHost {
 public:
  virtual ~RunHost() = default;
  // A plain message box: caption "Dravonel v5.0", one OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // A Yes/No question; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // Shows the overwrite window modally for the existing file `target`; it sets
  // state.OverwriteAnswer and may tick state.CheckBoxWarning.
  virtual void ShowOverwriteWindow(OverwriteState& state, const std::string& target) = 0;
  // Lets the user interface handle pending events between steps (the run's yield points).
  virtual void ProcessPendingMessages() = 0;
  // Progress bar, 0 to 100.
  virtual void SetProgress(int percent) = 0;
  // Called at least every 20 ms while the run waits for a worker; not a yield point.
  virtual void KeepResponsive() {}
  // The end of one file's turn, before any question about going on.
  virtual void FileDone(const FileOutcome&) {}
};

}  // namespace dravonel
