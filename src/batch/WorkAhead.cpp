#include "batch/WorkAhead.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "batch/BandedLoad.h"
#include "batch/RunChecks.h"
#include "formats/ImageDispatch.h"

namespace dravonel {

namespace fs = std::filesystem;

namespace {

// What a banded load holds beside its file: the bands, the resampler's rows, the output.
constexpr uint64_t kBandedLoadMemory = uint64_t{64} << 20;

StepFailure LoadFailure(const std::exception& e) { return {StepFailure::Kind::Refused, FileStep::Load, e.what(), nullptr}; }

// Outputs decoded at the same scale with the same photo steps share one
// decoded, upright, converted picture.
struct SharedPicture {
  LoadPlan plan;
  PhotoInputs photo;
  Bitmap picture;
  std::string damage;
  StepFailure loadFailure;
  std::exception_ptr photoError;
  bool made = false;
  int uses = 0;  // outputs still to take it; the last one takes it without a copy
};

// The worker's part of a file's turn, with the inputs recorded in the job:
// every output's (or only `only`'s), reading and decoding the file once.
void DoFileWork(FileJob& j, std::optional<size_t> only, MemoryGate& gate) {
  std::vector<size_t> todo;
  for (size_t k = 0; k < j.outputs.size(); ++k) {
    if (!only || *only == k) todo.push_back(k);
  }
  for (const size_t k : todo) j.outputs[k].work = PictureWork();
  try {
    if (!j.source) j.source = ReadSource(j.path, j.extension);
  } catch (const std::exception& e) {
    for (const size_t k : todo) j.outputs[k].work.failure = LoadFailure(e);
    return;
  }
  {
    // A picture the size rule shrinks is read a band at a time, never whole,
    // once for all the outputs: its memory is its file's and the outputs'.
    std::vector<const FileInputs*> inputs;
    for (const size_t k : todo) inputs.push_back(&j.outputs[k].inputs);
    MemoryGate::Permit permit = gate.Acquire(j.source->bytes().size() + kBandedLoadMemory * todo.size());
    std::string damage;
    std::vector<Bitmap> shrunk;
    try {
      shrunk = LoadShrunkEach(*j.source, inputs, j.threads, &damage);
    } catch (const std::exception& e) {
      for (const size_t k : todo) j.outputs[k].work.failure = LoadFailure(e);
      return;
    }
    if (!shrunk.empty()) {
      for (size_t i = 0; i < todo.size(); ++i) {
        OutputJob& out = j.outputs[todo[i]];
        out.work = ProcessResizedPicture(std::move(shrunk[i]), *j.source, out.inputs, out.text.get(), out.textError);
        out.work.damage = damage;
      }
      return;
    }
  }
  std::vector<SharedPicture> shared;
  std::vector<size_t> sharedOf(j.outputs.size());
  uint64_t estimate = 0;
  for (const size_t k : todo) {
    const FileInputs& in = j.outputs[k].inputs;
    const LoadPlan plan = PlanLoad(in, *j.source, j.threads);
    estimate = std::max(estimate, EstimateWorkBytes(*j.source, plan));
    auto same = [&](const SharedPicture& s) {
      return s.plan.decode.scaleDenominator == plan.decode.scaleDenominator &&
             s.plan.decode.threads == plan.decode.threads && s.photo == in.photo;
    };
    auto it = std::find_if(shared.begin(), shared.end(), same);
    if (it == shared.end()) {
      it = shared.emplace(shared.end());
      it->plan = plan;
      it->photo = in.photo;
    }
    ++it->uses;
    sharedOf[k] = static_cast<size_t>(it - shared.begin());
  }
  // A large picture waits for the others' work to end rather than being decoded beside it.
  MemoryGate::Permit permit = gate.Acquire(estimate);
  for (const size_t k : todo) {
    OutputJob& out = j.outputs[k];
    SharedPicture& s = shared[sharedOf[k]];
    if (!s.made) {
      s.made = true;
      try {
        s.picture = DecodeSource(*j.source, &s.damage, s.plan.decode);
        // A header that gave no size, or a smaller one than the picture has.
        permit.Resize(std::max(permit.bytes(), PictureWorkBytes(s.picture)));
        try {
          PreparePicture(s.picture, *j.source, s.photo);
        } catch (...) {
          s.photoError = std::current_exception();
        }
      } catch (const std::exception& e) {
        s.loadFailure = LoadFailure(e);
      }
    }
    --s.uses;
    if (s.loadFailure.kind != StepFailure::Kind::None) {
      out.work.failure = s.loadFailure;
      continue;
    }
    Bitmap picture = s.uses == 0 ? std::move(s.picture) : s.picture;
    if (s.photoError) {
      try {
        std::rethrow_exception(s.photoError);
      } catch (...) {
        out.work = PictureFailed(FileStep::Photo, std::move(picture));
      }
    } else {
      out.work = FinishPicture(std::move(picture), *j.source, out.inputs, out.text.get(), out.textError, j.threads,
                               s.plan.uprightSize);
    }
    out.work.damage = s.damage;
  }
}

}  // namespace

WorkAhead::WorkAhead(std::vector<OutputSource> outputs, RunHost& host, const TextLogoResources& text, int workers,
                     std::vector<std::string> files, std::function<bool(size_t)> mine,
                     std::function<bool(size_t)> keepsOutput)
    : outputs_(std::move(outputs)),
      host_(host),
      text_(text),
      files_(std::move(files)),
      mine_(std::move(mine)),
      keepsOutput_(std::move(keepsOutput)),
      jobs_(files_.size()),
      textCaches_(outputs_.size()) {
  workers = std::max(1, workers);
  const int busy = static_cast<int>(std::min<size_t>(static_cast<size_t>(workers), files_.size()));
  // Few files: each picture's resampling gets the spare threads.
  threadsPerPicture_ = std::max(1, workers / std::max(1, busy));
  const int32_t shards = std::max<int32_t>(1, outputs_.front().settings->ShardCount);
  lookAhead_ = (static_cast<size_t>(workers) + 1) * static_cast<size_t>(shards);
  pool_ = std::make_unique<WorkerPool>(workers);
}

WorkAhead::~WorkAhead() { pool_.reset(); }

void WorkAhead::Render(OutputJob& o, size_t output) {
  textCaches_[output].Take(o.inputs.textLogo, text_, o.text, o.textError);
}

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
    j->outputs.resize(outputs_.size());
    for (size_t k = 0; k < outputs_.size(); ++k) {
      j->outputs[k].inputs = FileInputsFrom(*outputs_[k].settings, *outputs_[k].gifInForce);
      Render(j->outputs[k], k);
    }
    j->threads = threadsPerPicture_;
    j->deferred = keepsOutput_ && keepsOutput_(i);
    if (!j->deferred) Submit(*j, false);
    jobs_[i] = std::move(j);
  }
}

void WorkAhead::Submit(FileJob& j, bool urgent, std::optional<size_t> only) {
  {
    std::lock_guard lock(doneMutex_);
    j.done = false;
  }
  pool_->Push(
      [this, &j, only] {
        DoFileWork(j, only, gate_);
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

void WorkAhead::Redo(FileJob& j, size_t output, FileStep from) {
  OutputJob& o = j.outputs[output];
  const FileInputs now = FileInputsFrom(*outputs_[output].settings, *outputs_[output].gifInForce);
  if (from <= FileStep::Photo) o.inputs.photo = now.photo;
  if (from <= FileStep::Resize) o.inputs.resize = now.resize;
  if (from <= FileStep::PictureLogo) o.inputs.pictureLogo = now.pictureLogo;
  if (from <= FileStep::TextLogo) {
    o.inputs.textLogo = now.textLogo;
    Render(o, output);
  }
  o.inputs.encode = now.encode;
  Submit(j, true, output);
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
    bool stale = j->sourceKey == key;
    for (const OutputJob& o : j->outputs) {
      const PictureLogoInputs& logo = o.inputs.pictureLogo;
      stale = stale || (logo.applies && CanonicalPathKey(logo.file) == key);
    }
    if (stale) j->stale = true;
  }
}

}  // namespace dravonel
