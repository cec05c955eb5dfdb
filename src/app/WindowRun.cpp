#include "app/WindowRun.h"

#include <QThread>

namespace dravonel {

namespace {

// Thrown through the run from a yield point; not a std::exception, so the
// run's own error handling lets it pass.
struct StopRun {};

// Forwards to the window's host, counts written outputs, and ends the run at
// the first yield point after a stop request: every write is complete by then.
class StoppableHost final : public RunHost {
 public:
  StoppableHost(RunHost& host, const RunState& state, const std::atomic<bool>& stop)
      : host_(host), state_(state), stop_(stop) {}

  void ShowMessage(const std::string& text) override { host_.ShowMessage(text); }
  bool AskYesNo(const std::string& text) override { return host_.AskYesNo(text); }
  void ShowOverwriteWindow(OverwriteState& state) override { host_.ShowOverwriteWindow(state); }
  void SetProgress(int percent) override { host_.SetProgress(percent); }
  void ProcessPendingMessages() override {
    CountWrite();
    host_.ProcessPendingMessages();
    if (stop_) throw StopRun{};
  }

  void CountWrite() {
    if (!state_.Written) {
      counted_ = false;
    } else if (!counted_) {
      counted_ = true;
      ++written_;
    }
  }
  int written() const { return written_; }

 private:
  RunHost& host_;
  const RunState& state_;
  const std::atomic<bool>& stop_;
  bool counted_ = false;
  int written_ = 0;
};

}  // namespace

WindowRun::WindowRun(JobSettings& settings, RunState& state, OverwriteState& overwrite, RunHost& host,
                     const TextLogoResources& text)
    : settings_(settings), state_(state), overwrite_(overwrite), host_(host), text_(text) {}

WindowRunResult WindowRun::Run() {
  stopRequested_ = false;
  state_.Written = false;
  StoppableHost host(host_, state_, stopRequested_);
  BatchRun run(settings_, state_, overwrite_, host, text_);
  run.setResampleThreads(QThread::idealThreadCount());
  WindowRunResult result;
  try {
    run.FlatButtonGoClick();
  } catch (const StopRun&) {
    result.stopped = true;
  }
  host.CountWrite();
  result.written = host.written();
  return result;
}

}  // namespace dravonel
