#pragma once
// The run over the picked files, for every front end.  Decoding, resizing,
// logo drawing and encoding of later files run ahead on worker threads; every
// host call and every write happens on the host's thread, in the order of a
// run that does one file at a time, so dialogues and outputs do not depend on
// the number of workers.

#include <memory>
#include <vector>

#include "batch/FileSteps.h"
#include "batch/RunHost.h"
#include "platform/ListChoices.h"
#include "settings/JobSettings.h"
#include "settings/OutputVariants.h"

namespace dravonel {

// What outlives a run besides the settings: the overwrite window's values, and
// the GIF writer's standing choices (a GIF list with no selection keeps the
// previous file's choice, also from one run to the next).
struct RunMemory {
  OverwriteState overwrite;
  GifChoices gifInForce;
};

struct RunReport {
  bool started = false;  // false when a precondition refused the run (the host was told why)
  bool stopped = false;  // ended early: RequestStop(), a "No" to the continue question, a logo or write failure
  // One per picked file of this process, in the order picked; with output
  // variants, one per file and variant, a file's variants together in their order.
  std::vector<FileOutcome> files;
  int Written() const;
};

class RunDriver {
 public:
  // With `variants`, each picked file is read and decoded once and each
  // variant writes its own output with its own settings; `settings` then
  // gives only the picked files and what the start button checks.
  RunDriver(JobSettings& settings, RunMemory& memory, RunHost& host, const TextLogoResources& text, int workers,
            std::vector<OutputVariant> variants = {});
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

}  // namespace dravonel
