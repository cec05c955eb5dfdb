#pragma once
#include <string>

namespace dravonel {

// The overwrite window's two lasting values.
struct OverwriteState {
  bool CheckBoxWarning = false;  // "Больше не спрашивать до конца процесса"
  int OverwriteAnswer = 0;       // 1 "Да", 0 "Нет"; never reset after start
};

// Everything a run needs from a user interface.
class RunHost {
 public:
  virtual ~RunHost() = default;
  // A plain message box: caption "Dravonel v5.0", one OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // A Yes/No question; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // Shows the overwrite window modally; it sets state.OverwriteAnswer and may tick state.CheckBoxWarning.
  virtual void ShowOverwriteWindow(OverwriteState& state) = 0;
  // Lets the user interface handle pending events between steps.
  virtual void ProcessPendingMessages() = 0;
  // Progress bar, 0 to 100.
  virtual void SetProgress(int percent) = 0;
};

}  // namespace dravonel
