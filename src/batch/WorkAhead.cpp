#include "batch/WorkAhead.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "batch/RunChecks.h"
#include "formats/ImageDispatch.h"

namespace dravonel {

namespace fs = std::filesystem;

namespace {

// The worker's part of a file's turn, with the inputs recorded in the job.
void DoFileWork(FileJob& j) {
  j.work = PictureWork();
  Bitmap picture;
  std::string damage;
  LoadPlan plan;
  try {
    if (!j.source) j.source = ReadSource(j.path, j.extension);
    plan = PlanLoad(j.inputs, *j.source, j.threads);
    picture = DecodeSource(*j.source, &damage, plan.decode);
  } catch (const std::exception& e) {
    j.work.failure = {StepFailure::Kind::Refused, FileStep::Load, e.what(), nullptr};
    return;
  }
  j.work = ProcessPicture(std::move(picture), *j.source, j.inputs, j.text.get(), j.textError, j.threads,
                          plan.uprightSize);
  j.work.damage = std::move(damage);
}

}  // namespace

WorkAhead::WorkAhead(const JobSettings& settings, const GifChoices& gifInForce, RunHost& host,
                     const TextLogoResources& text, int workers, std::vector<std::string> files,
                     std::function<bool(size_t)> mine, std::function<bool(size_t)> keepsOutput)
    : settings_(settings),
      gifInForce_(gifInForce),
      host_(host),
      text_(text),
      files_(std::move(files)),
      mine_(std::move(mine)),
      keepsOutput_(std::move(keepsOutput)),
      jobs_(files_.size()) {
  workers = std::max(1, workers);
  const int busy = static_cast<int>(std::min<size_t>(static_cast<size_t>(workers), files_.size()));
  // Few files: each picture's resampling gets the spare threads.
  threadsPerPicture_ = std::max(1, workers / std::max(1, busy));
  const int32_t shards = std::max<int32_t>(1, settings.ShardCount);
  lookAhead_ = (static_cast<size_t>(workers) + 1) * static_cast<size_t>(shards);
  pool_ = std::make_unique<WorkerPool>(workers);
}

WorkAhead::~WorkAhead() { pool_.reset(); }

void WorkAhead::Render(FileJob& j) { textCache_.Take(j.inputs.textLogo, text_, j.text, j.textError); }

void WorkAhead::Dispatch(size_t upTo) {
  upTo = std::min(upTo, files_.size());
  while (dispatched_ < upTo) {
    const size_t i = dispatched_++;
    if (!mine_(i)) continue;
    auto j = std::make_unique<FileJob>();
    j->index = i;
    j->path = files_[i];
    j->name = fs::path(j->path).filename().string();
    j->extension = PathExtension(j->name);
    j->sourceKey = CanonicalPathKey(j->path);
    j->inputs = FileInputsFrom(settings_, gifInForce_);
    Render(*j);
    j->threads = threadsPerPicture_;
    j->deferred = keepsOutput_ && keepsOutput_(i);
    if (!j->deferred) Submit(*j, false);
    jobs_[i] = std::move(j);
  }
}

void WorkAhead::Submit(FileJob& j, bool urgent) {
  {
    std::lock_guard lock(doneMutex_);
    j.done = false;
  }
  pool_->Push(
      [this, &j] {
        DoFileWork(j);
        {
          std::lock_guard lock(doneMutex_);
          j.done = true;
        }
        doneCv_.notify_all();
      },
      urgent);
}

void WorkAhead::WaitUntil(const std::function<bool()>& ready) {
  using namespace std::chrono_literals;
  for (;;) {
    {
      std::unique_lock lock(doneMutex_);
      if (doneCv_.wait_for(lock, 15ms, ready)) return;
    }
    host_.KeepResponsive();
  }
}

bool WorkAhead::Deferred(size_t i) {
  Dispatch(i + lookAhead_);
  return jobs_[i]->deferred;
}

FileJob& WorkAhead::Ready(size_t i) {
  Dispatch(i + lookAhead_);
  FileJob& j = *jobs_[i];
  if (j.deferred) {
    // The guess was wrong (the name moved on, or the file went): do the work now.
    j.deferred = false;
    Submit(j, true);
  }
  WaitUntil([&] { return j.done; });
  if (j.stale) {
    // The file was replaced by an output of this run after it was read.
    j.stale = false;
    j.source.reset();
    Submit(j, true);
    WaitUntil([&] { return j.done; });
  }
  return j;
}

void WorkAhead::Redo(FileJob& j, FileStep from) {
  const FileInputs now = FileInputsFrom(settings_, gifInForce_);
  if (from <= FileStep::Photo) j.inputs.photo = now.photo;
  if (from <= FileStep::Resize) j.inputs.resize = now.resize;
  if (from <= FileStep::PictureLogo) j.inputs.pictureLogo = now.pictureLogo;
  if (from <= FileStep::TextLogo) {
    j.inputs.textLogo = now.textLogo;
    Render(j);
  }
  j.inputs.encode = now.encode;
  Submit(j, true);
  WaitUntil([&] { return j.done; });
}

void WorkAhead::RunOnWorker(const std::function<void()>& work) {
  bool finished = false;
  std::exception_ptr error;
  pool_->Push(
      [&] {
        try {
          work();
        } catch (...) {
          error = std::current_exception();
        }
        {
          std::lock_guard lock(doneMutex_);
          finished = true;
        }
        doneCv_.notify_all();
      },
      true);
  WaitUntil([&] { return finished; });
  if (error) std::rethrow_exception(error);
}

void WorkAhead::NoteWritten(const std::string& path, size_t current) {
  const std::string key = CanonicalPathKey(path);
  for (size_t k = current + 1; k < dispatched_; ++k) {
    FileJob* j = jobs_[k].get();
    if (!j) continue;
    const PictureLogoInputs& logo = j->inputs.pictureLogo;
    if (j->sourceKey == key || (logo.applies && CanonicalPathKey(logo.file) == key)) j->stale = true;
  }
}

}  // namespace dravonel
