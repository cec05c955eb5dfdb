#pragma once
// What a run tells its user interface, as events with their facts.  Each
// front end words them itself (batch/RunMessages.h has the texts of the
// original window, which both front ends use).

#include <optional>
#include <string>
#include <vector>

namespace dravonel {

// The overwrite window's two lasting values.
struct OverwriteState {
  bool CheckBoxWarning = false;  // "Больше не спрашивать до конца процесса"
  int OverwriteAnswer = 0;       // 1 "Да", 0 "Нет"; never reset after start
};

// Why a run did not start.
struct RunRefusal {
  enum class Why {
    NothingToDo,     // nothing picked, the first picked file missing, or no destination
    BadStartNumber,  // `text` is the start number that is not a whole number
    UnsafeName,      // `text` would put an output outside the destination folder
    BadNameTemplate, // `text` says what is wrong with the name template
    BadVariants,     // `text` says which output variant cannot be made, and why
  };
  Why why = Why::NothingToDo;
  std::string text;
};

// How one picked file's turn ended.
struct FileOutcome {
  // TooLarge: no quality made the output fit the file size limit; nothing written.
  enum class Result { Written, Skipped, LoadFailed, ResizeFailed, WriteFailed, NotReached, LogoFailed, NameRefused, TooLarge };
  std::string source;    // the picked path
  std::string name;      // its file name without folder
  Result result = Result::NotReached;
  // Written: the file written; Skipped: the existing file kept; WriteFailed:
  // the file that could not be written (the source's name when the failure
  // came before the output was named); NameRefused: the refused name.
  std::string output;
  bool renamed = false;  // got _2, _3 ... because this run had already used that name
  std::string reason;    // the reader's / resizer's / writer's own reason, for failures
  // The decoder's warning when the file was damaged but decoded (a file cut
  // short, a damaged strip): what could be read went on through the steps.
  std::string damage;
  std::string variant;  // with output variants: the variant's name

};

// The overwrite window's question: an output would replace an existing file.
struct OverwriteQuestion {
  std::string target;         // the existing file
  bool isSource = false;      // it is one of this run's own picked files
};

// Everything a run needs from a user interface.  Every call comes on the
// thread that started the run.
class RunHost {
 public:
  virtual ~RunHost() = default;
  // The start button's preconditions refused the run.
  virtual void RunRefused(const RunRefusal& refusal) = 0;
  // A failure the user is told of at once: a source that cannot be loaded, a
  // logo file that cannot be loaded (the run ends), a lone file's failed
  // resize, and a failed write or refused name (the run ends).
  virtual void FileFailed(const FileOutcome& outcome) = 0;
  // After a load or resize failure with several files: go on with the next?
  virtual bool AskToContinue(const FileOutcome& outcome) = 0;
  // Shows the overwrite window modally; it sets state.OverwriteAnswer and may
  // tick state.CheckBoxWarning.
  virtual void ShowOverwriteWindow(OverwriteState& state, const OverwriteQuestion& question) = 0;
  // An answer to every overwrite question given before the run (a command
  // line's choice): true replace, false keep; nothing when the user is asked.
  // Lets the run keep existing outputs without reading their sources.
  virtual std::optional<bool> StandingOverwriteAnswer() const { return std::nullopt; }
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
