#include "app/WindowRun.h"

#include <QThread>

#include "batch/RunDriver.h"

namespace dravonel {

WindowRun::WindowRun(JobSettings& settings, RunState& state, OverwriteState& overwrite, RunHost& host,
                     const TextLogoResources& text)
    : settings_(settings), state_(state), overwrite_(overwrite), host_(host), text_(text) {}

WindowRunResult WindowRun::Run() {
  stopRequested_ = false;
  // Both cores, as the command-line program uses them; the window's event loop
  // keeps running while the workers decode and resize.
  RunDriver driver(settings_, state_, overwrite_, host_, text_, QThread::idealThreadCount());
  driver_ = &driver;
  const RunReport report = driver.Run();
  driver_ = nullptr;
  WindowRunResult result;
  result.stopped = report.stopped && stopRequested_;
  result.written = report.Written();
  return result;
}

void WindowRun::RequestStop() {
  stopRequested_ = true;
  if (driver_) driver_->RequestStop();
}

}  // namespace dravonel
