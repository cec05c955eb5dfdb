#include "batch/RunDriver.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>

#include "batch/InputList.h"
#include "batch/OutputFile.h"
#include "batch/OutputNames.h"
#include "batch/OutputNaming.h"
#include "batch/RunChecks.h"
#include "batch/WorkAhead.h"

namespace dravonel {

namespace fs = std::filesystem;

int RunReport::Written() const {
  return static_cast<int>(std::count_if(files.begin(), files.end(), [](const FileOutcome& f) {
    return f.result == FileOutcome::Result::Written;
  }));
}

namespace {

using Result = FileOutcome::Result;
using Kind = StepFailure::Kind;

// The current file's failure ends the run; its outcome says why.
struct RunEnds {};

bool NumberedNaming(NamingMode mode) {
  return mode == NamingMode::NumberAuto || mode == NamingMode::NumberFrom || mode == NamingMode::FixedNameNumbered;
}

// Drops the progress bar whatever way a file's turn ends.
struct ProgressReset {
  RunHost& host;
  ~ProgressReset() { host.SetProgress(0); }
};

}  // namespace

class RunDriver::Impl {
 public:
  Impl(JobSettings& settings, RunMemory& memory, RunHost& host, const TextLogoResources& text, int workers,
       std::vector<OutputVariant> variants)
      : settings_(settings),
        memory_(memory),
        host_(host),
        text_(text),
        workers_(std::max(1, workers)),
        variants_(std::move(variants)) {}

  RunReport Run();
  std::atomic<bool> stopRequested{false};

 private:
  // One output of every file: the settings it is made with, its names, its
  // overwrite decisions and its numbering.
  struct Output {
    JobSettings* settings = nullptr;
    GifChoices* gifInForce = nullptr;
    std::string variant;  // empty for the run's one output
    GifChoices ownGif;    // a variant's standing GIF choices
    std::optional<OutputNames> names;
    std::optional<OverwriteDecision> overwrite;
    int32_t sequenceNumber = 1;
  };

  bool Mine(size_t i) const { return InShard(i, shardIndex_, shardCount_); }
  FileOutcome& Outcome(RunReport& report, size_t i, size_t k) { return report.files[i * outputs_.size() + k]; }
  bool Turn(size_t i, RunReport& report);
  void Steps(FileJob& j, size_t k, FileOutcome& out);
  bool Lost(FileJob& j, size_t k, FileOutcome& out);
  std::optional<OutputName> KeptOutput(size_t k, size_t i) const;
  void KeepExisting(size_t k, size_t i, FileOutcome& out);
  void Save(FileJob& j, size_t k, FileOutcome& out);
  void SaveAs(FileJob& j, size_t k, OutputTarget target, FileOutcome& out);

  JobSettings& settings_;
  RunMemory& memory_;
  RunHost& host_;
  const TextLogoResources& text_;
  const int workers_;
  std::vector<OutputVariant> variants_;

  // The run's own state, set up at its start.
  std::vector<std::string> files_;
  int32_t shardIndex_ = 0, shardCount_ = 1;
  size_t current_ = 0;        // the file whose turn it is
  size_t currentOutput_ = 0;  // the output being made in that turn
  std::vector<Output> outputs_;
  std::optional<WorkAhead> ahead_;
};

RunDriver::RunDriver(JobSettings& settings, RunMemory& memory, RunHost& host, const TextLogoResources& text,
                     int workers, std::vector<OutputVariant> variants)
    : impl_(std::make_unique<Impl>(settings, memory, host, text, workers, std::move(variants))) {}
RunDriver::~RunDriver() = default;
RunReport RunDriver::Run() { return impl_->Run(); }
void RunDriver::RequestStop() { impl_->stopRequested = true; }

RunReport RunDriver::Impl::Run() {
  RunReport report;
  int32_t first = 1;
  auto refusal = CheckRunStart(settings_, first);
  std::vector<int32_t> firsts;
  for (const OutputVariant& v : variants_) {
    if (refusal) break;
    int32_t f = 1;
    refusal = CheckRunStart(v.settings, f);
    firsts.push_back(f);
  }
  if (refusal) {
    // The box is cleared by a press that passes the first checks, as the original does.
    if (refusal->why == RunRefusal::Why::BadStartNumber) memory_.overwrite.CheckBoxWarning = false;
    host_.RunRefused(*refusal);
    return report;
  }
  memory_.overwrite.CheckBoxWarning = false;
  current_ = 0;
  report.started = true;
  stopRequested = false;

  files_ = settings_.SourceFiles;  // the picker cannot change during a run
  shardIndex_ = settings_.ShardIndex;
  shardCount_ = std::max<int32_t>(1, settings_.ShardCount);
  outputs_.clear();
  outputs_.resize(variants_.empty() ? 1 : variants_.size());
  std::vector<OutputSource> sources;
  for (size_t k = 0; k < outputs_.size(); ++k) {
    Output& o = outputs_[k];
    if (variants_.empty()) {
      o.settings = &settings_;
      o.gifInForce = &memory_.gifInForce;
      o.sequenceNumber = first;
    } else {
      o.settings = &variants_[k].settings;
      o.variant = variants_[k].name;
      o.ownGif = memory_.gifInForce;
      o.gifInForce = &o.ownGif;
      o.sequenceNumber = firsts[k];
    }
    const JobSettings& s = *o.settings;
    o.names.emplace(s.DestinationFolder,
                    s.OutputSubfolders.size() == files_.size() ? s.OutputSubfolders : std::vector<std::string>());
    o.overwrite.emplace(s, memory_.overwrite, host_, files_);
    sources.push_back({o.settings, o.gifInForce});
  }
  report.files.resize(files_.size() * outputs_.size());
  for (size_t i = 0; i < files_.size(); ++i) {
    for (size_t k = 0; k < outputs_.size(); ++k) {
      FileOutcome& f = Outcome(report, i, k);
      f.source = files_[i];
      f.name = fs::path(files_[i]).filename().string();
      f.variant = outputs_[k].variant;
    }
  }
  ahead_.emplace(std::move(sources), host_, text_, workers_, files_, [this](size_t i) { return Mine(i); },
                 [this](size_t i) {
                   for (size_t k = 0; k < outputs_.size(); ++k) {
                     if (!KeptOutput(k, i)) return false;
                   }
                   return true;
                 });

  size_t current = 0;
  try {
    for (; current < files_.size(); ++current) {
      if (!Mine(current)) {
        // Another process's file: it keeps its number and its name.
        for (Output& o : outputs_) {
          const JobSettings& s = *o.settings;
          o.names->Reserve(s, current, Outcome(report, current, 0).name, o.sequenceNumber,
                           OutputExtension(s.Target()));  // a template's own fields are that process's
          if (NumberedNaming(s.Naming)) ++o.sequenceNumber;
        }
        continue;
      }
      if (!Turn(current, report)) break;
      if (stopRequested && current + 1 < files_.size()) {
        report.stopped = true;
        break;
      }
    }
  } catch (const RunEnds&) {
    report.stopped = true;
    host_.FileFailed(Outcome(report, current, currentOutput_));
  } catch (const std::exception& e) {
    // An error from a logo step or the like ends the run as a failed write does.
    report.stopped = true;
    FileOutcome& f = Outcome(report, current, currentOutput_);
    f.result = Result::WriteFailed;
    f.output = f.name;
    f.reason = e.what();
    host_.FileFailed(f);
  }
  ahead_.reset();  // drops work not begun, waits for work under way
  if (shardCount_ > 1) {
    std::vector<FileOutcome> own;
    for (size_t i = 0; i < files_.size(); ++i) {
      if (!Mine(i)) continue;
      for (size_t k = 0; k < outputs_.size(); ++k) own.push_back(std::move(Outcome(report, i, k)));
    }
    report.files = std::move(own);
  }
  return report;
}

bool RunDriver::Impl::Turn(size_t i, RunReport& report) {
  const size_t n = files_.size();
  host_.SetProgress(static_cast<int>(static_cast<int64_t>(i) * 100 / static_cast<int64_t>(n)));
  ProgressReset reset{host_};
  current_ = i;
  currentOutput_ = 0;
  host_.ProcessPendingMessages();
  bool allKept = ahead_->Deferred(i);
  for (size_t k = 0; allKept && k < outputs_.size(); ++k) allKept = KeptOutput(k, i).has_value();
  if (allKept) {
    // Every output exists and is kept without asking: the source is not even read.
    for (size_t k = 0; k < outputs_.size(); ++k) KeepExisting(k, i, Outcome(report, i, k));
  } else {
    FileJob& j = ahead_->Ready(i);
    for (size_t k = 0; k < outputs_.size(); ++k) {
      currentOutput_ = k;
      FileOutcome& out = Outcome(report, i, k);
      const StepFailure& failure = j.outputs[k].work.failure;
      if (failure.kind == Kind::Error && failure.step == FileStep::Photo) std::rethrow_exception(failure.error);
      if (!Lost(j, k, out)) {
        host_.ProcessPendingMessages();
        Steps(j, k, out);
      } else {
        host_.ProcessPendingMessages();
      }
    }
  }
  host_.ProcessPendingMessages();
  ahead_->Release(i);
  bool logoFailed = false;
  const FileOutcome* failed = nullptr;  // the first output the continue question is about
  for (size_t k = 0; k < outputs_.size(); ++k) {
    const FileOutcome& out = Outcome(report, i, k);
    // A lone file's failed resize would otherwise pass without a word.
    if (n < 2 && out.result == Result::ResizeFailed) host_.FileFailed(out);
    // NameRefused reaches here only from a name template; an unsafe name ends the run.
    const bool fileAlone = out.result == Result::TooLarge || out.result == Result::NameRefused;
    if (fileAlone) host_.FileFailed(out);
    host_.FileDone(out);
    logoFailed = logoFailed || out.result == Result::LogoFailed;
    if (!failed && (out.result == Result::LoadFailed || out.result == Result::ResizeFailed || fileAlone)) failed = &out;
  }
  if (logoFailed) {
    report.stopped = true;
    return false;
  }
  if (n < 2) return false;
  if (failed && !host_.AskToContinue(*failed)) {
    report.stopped = true;
    return false;
  }
  for (Output& o : outputs_) {
    if (NumberedNaming(o.settings->Naming)) ++o.sequenceNumber;
  }
  return true;
}

// The existing output that file i would replace in output k, when the
// overwrite answer is already "No" for the rest of the run; its name does not
// depend on the picture.
std::optional<OutputName> RunDriver::Impl::KeptOutput(size_t k, size_t i) const {
  const Output& o = outputs_[k];
  const JobSettings& s = *o.settings;
  // Asked for every file handed out: the answer first, the name and the file only then.
  if (!o.overwrite->KeepsExistingWithoutAsking()) return std::nullopt;
  if (NameNeedsPicture(s)) return std::nullopt;
  const NameFields fields = TemplateFields(s, files_[i], i, nullptr, nullptr);
  const int32_t number = o.sequenceNumber + (NumberedNaming(s.Naming) ? static_cast<int32_t>(i - current_) : 0);
  try {
    OutputName name =
        o.names->Peek(s, i, fs::path(files_[i]).filename().string(), number, OutputExtension(s.Target()), &fields);
    if (PathTaken(name.path)) return name;
  } catch (const UnsafeNameError&) {
  } catch (const NameTemplateError&) {
  }
  return std::nullopt;
}

void RunDriver::Impl::KeepExisting(size_t k, size_t i, FileOutcome& out) {
  Output& o = outputs_[k];
  const JobSettings& s = *o.settings;
  const auto kept = KeptOutput(k, i);
  const NameFields fields = TemplateFields(s, files_[i], i, nullptr, nullptr);
  o.names->Claim(s, i, out.name, o.sequenceNumber, OutputExtension(s.Target()), &fields);
  out.output = kept->path;
  out.renamed = kept->renamed;
  out.result = Result::Skipped;
}

// The source could not be read (also when work done again finds it changed).
bool RunDriver::Impl::Lost(FileJob& j, size_t k, FileOutcome& out) {
  const PictureWork& work = j.outputs[k].work;
  out.damage.clear();
  if (work.failure.At(FileStep::Load)) {
    out.result = Result::LoadFailed;
    out.reason = work.failure.reason;
  } else if (!work.damage.empty() && outputs_[k].settings->Batch.RefuseDamaged) {
    // Refusing damaged files: a warning of the decoder refuses the file as its errors do.
    out.result = Result::LoadFailed;
    out.reason = work.damage;
  } else {
    out.damage = work.damage;
    return false;
  }
  // One file read for every output: the user hears of it once.
  const bool toldForEarlierOutput = k > 0 && j.outputs[k - 1].work.failure.At(FileStep::Load) &&
                                    j.outputs[k - 1].work.failure.reason == work.failure.reason;
  if (!toldForEarlierOutput) host_.FileFailed(out);
  return true;
}

// Size, logos and the write, each checked against the settings of the moment.
void RunDriver::Impl::Steps(FileJob& j, size_t k, FileOutcome& out) {
  const JobSettings& s = *outputs_[k].settings;
  OutputJob& o = j.outputs[k];
  if (o.inputs.photo != PhotoInputsFrom(s)) ahead_->Redo(j, k, FileStep::Photo);
  if (Lost(j, k, out)) return;
  if (o.inputs.resize != ResizeInputsFrom(s)) ahead_->Redo(j, k, FileStep::Resize);
  if (Lost(j, k, out)) return;
  if (o.inputs.resize.applies()) {
    if (o.work.failure.At(FileStep::Resize)) {
      out.result = Result::ResizeFailed;
      out.reason = o.work.failure.reason;
    }
    host_.ProcessPendingMessages();
    if (out.result == Result::ResizeFailed) return;
  }
  if (o.inputs.pictureLogo != PictureLogoInputsFrom(s)) ahead_->Redo(j, k, FileStep::PictureLogo);
  if (Lost(j, k, out)) return;
  if (o.inputs.pictureLogo.applies) {
    const StepFailure& f = o.work.failure;
    if (f.kind == Kind::Error && f.step == FileStep::PictureLogo) std::rethrow_exception(f.error);
    if (f.At(FileStep::PictureLogo)) {
      out.result = Result::LogoFailed;
      out.reason = f.reason;
      host_.FileFailed(out);
    }
    host_.ProcessPendingMessages();
  }
  if (o.inputs.textLogo != TextLogoInputsFrom(s)) ahead_->Redo(j, k, FileStep::TextLogo);
  if (Lost(j, k, out)) return;
  if (o.inputs.textLogo.applies) {
    const StepFailure& f = o.work.failure;
    if (f.kind == Kind::Error && f.step == FileStep::TextLogo) std::rethrow_exception(f.error);
    host_.ProcessPendingMessages();
  }
  if (out.result != Result::LogoFailed) Save(j, k, out);
}

void RunDriver::Impl::Save(FileJob& j, size_t k, FileOutcome& out) {
  const JobSettings& s = *outputs_[k].settings;
  if (!WindowFormatOf(s.Target())) {
    // WebP or AVIF replaces the format window's choice.
    SaveAs(j, k, s.Target(), out);
    return;
  }
  // The format window's nine formats, each block followed by a yield point.
  constexpr OutputFormat kBlockOrder[] = {OutputFormat::Bmp, OutputFormat::Jpg, OutputFormat::Gif,
                                          OutputFormat::Tga, OutputFormat::Tif, OutputFormat::Png,
                                          OutputFormat::Pcx, OutputFormat::Ico, OutputFormat::Wmf};
  for (const OutputFormat format : kBlockOrder) {
    if (s.Format == format) SaveAs(j, k, TargetOf(format), out);
    if (format != OutputFormat::Wmf) host_.ProcessPendingMessages();
  }
}

void RunDriver::Impl::SaveAs(FileJob& j, size_t k, OutputTarget target, FileOutcome& out) {
  Output& o = outputs_[k];
  const JobSettings& s = *o.settings;
  OutputJob& job = j.outputs[k];
  std::string failedFile = out.name;  // what a failure names until the output has its name
  try {
    const GifChoices before = *o.gifInForce;
    if (target == OutputTarget::Gif) TakeGifChoices(s, *o.gifInForce);
    const GifChoices gif = *o.gifInForce;
    // The encoding inputs of this block as the settings are now; the host may
    // change the settings while the run waits, so they are taken again when used.
    auto inputsNow = [&] {
      EncodeInputs in = EncodeInputsFrom(s, before, target);
      if (target == OutputTarget::Gif) in.gif = gif;
      return in;
    };
    // Work done ahead counts when it was done with the inputs of now.
    const bool ahead = job.inputs.encode == inputsNow();
    const StepFailure& failure = job.work.failure;
    Bitmap& picture = job.work.picture;
    std::vector<uint8_t> bytes;
    bool haveBytes = false;
    // Preparation comes before naming: the BMP depth conversion, the JPEG
    // compression, the GIF colour reduction and the icon are made even if the
    // user then declines.
    if (target == OutputTarget::Bmp) {
      if (ahead) {
        if (failure.At(FileStep::Prepare)) std::rethrow_exception(failure.error);
      } else {
        const EncodeInputs now = inputsNow();
        ahead_->RunOnWorker([&] { PrepareForEncoding(now, picture); });
      }
    }
    auto encode = [&] {
      if (ahead) {
        if (failure.At(FileStep::Encode)) std::rethrow_exception(failure.error);
        bytes = std::move(job.work.encoded);
      } else {
        const EncodeInputs now = inputsNow();
        ahead_->RunOnWorker([&] { bytes = EncodePicture(now, picture, *j.source); });
      }
      haveBytes = true;
    };
    if (EncodedBeforeNaming(target)) encode();
    const NameFields fields =
        TemplateFields(s, files_[j.index], j.index, &picture, j.source ? &j.source->bytes() : nullptr);
    const OutputName name = o.names->Claim(s, j.index, out.name, o.sequenceNumber, OutputExtension(target), &fields);
    out.output = name.path;
    out.renamed = name.renamed;
    if (!o.overwrite->Confirm(name.path)) {
      out.result = Result::Skipped;
      return;
    }
    failedFile = name.path;
    if (!haveBytes) encode();
    // A variant's folder is made at its first output.
    if (name.folder != s.DestinationFolder || !o.variant.empty()) {
      std::error_code ec;
      fs::create_directories(name.folder, ec);
      if (ec) throw OutputWriteError(name.path, ec.message());
    }
    // On this thread: a worker would first have to finish the file it is decoding.
    WriteOutputFile(name.path, bytes);
    if (s.Batch.KeepDates) {
      KeepSourceDate(files_[j.index], name.path, s.Batch.DateFromExif && j.source ? &j.source->bytes() : nullptr);
    }
    out.result = Result::Written;
    ahead_->NoteWritten(name.path, j.index);
  } catch (const NameTemplateError& e) {
    // This file's fields made no usable name; the next file's may.
    out.result = Result::NameRefused;
    out.output = out.name;
    out.reason = e.what();
  } catch (const TooLargeError& e) {
    // This file alone: the next may well fit.
    out.result = Result::TooLarge;
    out.output = failedFile;
    out.reason = e.what();
  } catch (const UnsafeNameError& e) {
    out.result = Result::NameRefused;
    out.output = e.what();
    out.reason = "The output name \"" + std::string(e.what()) + "\" would leave the destination folder";
    throw RunEnds{};
  } catch (const OutputWriteError& e) {
    out.result = Result::WriteFailed;
    out.output = e.file();
    out.reason = e.reason();
    throw RunEnds{};
  } catch (const std::exception& e) {
    out.result = Result::WriteFailed;
    out.output = failedFile;
    out.reason = e.what();
    throw RunEnds{};
  }
}

}  // namespace dravonel
