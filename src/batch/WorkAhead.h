#pragma once
// The work of later files, done ahead on worker threads while the host's
// thread holds the current file's dialogue.  Each file's work records the
// inputs it was done with; the driver compares them with the live settings
// at the file's turn and has the work done again from the first step whose
// inputs changed.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "batch/FileSteps.h"
#include "batch/MemoryGate.h"
#include "batch/RunHost.h"
#include "batch/StepInputs.h"
#include "batch/WorkerPool.h"

namespace dravonel {

// One output the run makes of every file: its settings and GIF choices,
// both read live whenever work is handed out.
struct OutputSource {
  const JobSettings* settings = nullptr;
  const GifChoices* gifInForce = nullptr;
};

// One output of one file: the inputs each step was done with and what came of it.
struct OutputJob {
  FileInputs inputs;
  std::shared_ptr<const TextLogoImage> text;  // when inputs.textLogo applies
  std::exception_ptr textError;
  PictureWork work;  // written by a worker, read by the host's thread once the work is done
};

// One picked file and its outputs (one, or one per output variant).  The
// file is read and decoded once for all of them.
struct FileJob {
  size_t index = 0;
  std::string path, name, extension;
  std::string sourceKey;  // the path made canonical, to notice when an output replaces it
  std::vector<OutputJob> outputs;
  int threads = 1;
  bool stale = false;  // this run has since written over a file it read
  bool deferred = false;  // not handed out: its output looked like an existing file the run keeps

  // Written by a worker, read by the host's thread once the work is done.
  std::optional<LoadedSource> source;  // kept, so that work done again reads no file
  bool done = false;  // guarded by WorkAhead's mutex
};

// What the pictures worked on ahead may hold together before a further one
// waits: two 12-megapixel photos go side by side, a 48-megapixel one alone.
inline constexpr uint64_t kWorkAheadMemory = uint64_t{384} << 20;

class WorkAhead {
 public:
  // The outputs' settings and GIF choices are read, live, whenever work is
  // handed out; the first output's settings give the shards.
  // `mine` says which files of the list this process does (shards).
  // `keepsOutput` says, when work is handed out, that a file's output already
  // exists and will be kept without asking: its work waits for its turn.
  WorkAhead(std::vector<OutputSource> outputs, RunHost& host, const TextLogoResources& text, int workers,
            std::vector<std::string> files,
            std::function<bool(size_t)> mine, std::function<bool(size_t)> keepsOutput);
  // Drops work not begun and waits for work under way.
  ~WorkAhead();

  // The work of file i, done: later files are handed out up to the look-ahead
  // first.  A file this run has replaced since it was read is read again.
  FileJob& Ready(size_t i);
  // True when file i's work was held back because its output is kept: the
  // turn may keep it without reading the file.  Hands out later work first.
  bool Deferred(size_t i);
  // Does one output's work again: the steps before `from` with the inputs
  // they were checked with, `from` and the later ones with the live settings.
  void Redo(FileJob& job, size_t output, FileStep from);
  // Runs `work` on a worker (ahead of work handed out earlier) and waits.
  void RunOnWorker(const std::function<void()>& work);
  // An output was written at `path`: work done ahead that read it is stale.
  void NoteWritten(const std::string& path, size_t current);
  // The file's turn is over.
  void Release(size_t i) { jobs_[i].reset(); }

 private:
  void Dispatch(size_t upTo);
  // `only`: the one output to do again; all of them without it.
  void Submit(FileJob& job, bool urgent, std::optional<size_t> only = std::nullopt);
  void WaitUntil(const std::function<bool()>& ready);
  void Render(OutputJob& job, size_t output);

  std::vector<OutputSource> outputs_;
  RunHost& host_;
  const TextLogoResources& text_;
  std::vector<std::string> files_;
  std::function<bool(size_t)> mine_;
  std::function<bool(size_t)> keepsOutput_;
  std::vector<std::unique_ptr<FileJob>> jobs_;
  size_t dispatched_ = 0;
  size_t lookAhead_ = 1;
  int threadsPerPicture_ = 1;
  std::vector<TextLogoCache> textCaches_;  // one per output: each renders its own text once

  MemoryGate gate_{kWorkAheadMemory};
  std::mutex doneMutex_;
  std::condition_variable doneCv_;
  std::unique_ptr<WorkerPool> pool_;  // last: its threads go first
};

}  // namespace dravonel
