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
  Impl(JobSettings& settings, RunMemory& memory, RunHost& host, const TextLogoResources& text, int workers)
      : settings_(settings), memory_(memory), host_(host), text_(text), workers_(std::max(1, workers)) {}

  RunReport Run();
  std::atomic<bool> stopRequested{false};

 private:
  bool Mine(size_t i) const { return InShard(i, shardIndex_, shardCount_); }
  bool Turn(size_t i, RunReport& report);
  void Steps(FileJob& j, FileOutcome& out);
  bool Lost(FileJob& j, FileOutcome& out);
  std::optional<OutputName> KeptOutput(size_t i) const;
  bool KeepExisting(size_t i, FileOutcome& out);
  void Save(FileJob& j, FileOutcome& out);
  void SaveAs(FileJob& j, OutputTarget target, FileOutcome& out);

  JobSettings& settings_;
  RunMemory& memory_;
  RunHost& host_;
  const TextLogoResources& text_;
  const int workers_;

  // The run's own state, set up at its start.
  std::vector<std::string> files_;
  int32_t shardIndex_ = 0, shardCount_ = 1;
  int32_t sequenceNumber_ = 1;
  size_t current_ = 0;  // the file whose turn it is
  std::optional<OutputNames> names_;
  std::optional<WorkAhead> ahead_;
  std::optional<OverwriteDecision> overwrite_;
};

RunDriver::RunDriver(JobSettings& settings, RunMemory& memory, RunHost& host, const TextLogoResources& text,
                     int workers)
    : impl_(std::make_unique<Impl>(settings, memory, host, text, workers)) {}
RunDriver::~RunDriver() = default;
RunReport RunDriver::Run() { return impl_->Run(); }
void RunDriver::RequestStop() { impl_->stopRequested = true; }

RunReport RunDriver::Impl::Run() {
  RunReport report;
  int32_t first = 1;
  if (const auto refusal = CheckRunStart(settings_, first)) {
    // The box is cleared by a press that passes the first checks, as the original does.
    if (refusal->why == RunRefusal::Why::BadStartNumber) memory_.overwrite.CheckBoxWarning = false;
    host_.RunRefused(*refusal);
    return report;
  }
  memory_.overwrite.CheckBoxWarning = false;
  sequenceNumber_ = first;
  current_ = 0;
  report.started = true;
  stopRequested = false;

  files_ = settings_.SourceFiles;  // the picker cannot change during a run
  shardIndex_ = settings_.ShardIndex;
  shardCount_ = std::max<int32_t>(1, settings_.ShardCount);
  names_.emplace(settings_.DestinationFolder, settings_.OutputSubfolders.size() == files_.size()
                                                  ? settings_.OutputSubfolders
                                                  : std::vector<std::string>());
  report.files.resize(files_.size());
  for (size_t i = 0; i < files_.size(); ++i) {
    report.files[i].source = files_[i];
    report.files[i].name = fs::path(files_[i]).filename().string();
  }
  overwrite_.emplace(settings_, memory_.overwrite, host_, files_);
  ahead_.emplace(settings_, memory_.gifInForce, host_, text_, workers_, files_, [this](size_t i) { return Mine(i); },
                 [this](size_t i) { return KeptOutput(i).has_value(); });

  size_t current = 0;
  try {
    for (; current < files_.size(); ++current) {
      if (!Mine(current)) {
        // Another process's file: it keeps its number and its name.
        names_->Reserve(settings_, current, report.files[current].name, sequenceNumber_,
                        OutputExtension(settings_.Target()));  // a template's own fields are that process's
        if (NumberedNaming(settings_.Naming)) ++sequenceNumber_;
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
    host_.FileFailed(report.files[current]);
  } catch (const std::exception& e) {
    // An error from a logo step or the like ends the run as a failed write does.
    report.stopped = true;
    FileOutcome& f = report.files[current];
    f.result = Result::WriteFailed;
    f.output = f.name;
    f.reason = e.what();
    host_.FileFailed(f);
  }
  ahead_.reset();  // drops work not begun, waits for work under way
  if (shardCount_ > 1) {
    std::vector<FileOutcome> own;
    for (size_t i = 0; i < report.files.size(); ++i) {
      if (Mine(i)) own.push_back(std::move(report.files[i]));
    }
    report.files = std::move(own);
  }
  return report;
}

bool RunDriver::Impl::Turn(size_t i, RunReport& report) {
  const size_t n = files_.size();
  FileOutcome& out = report.files[i];
  host_.SetProgress(static_cast<int>(static_cast<int64_t>(i) * 100 / static_cast<int64_t>(n)));
  ProgressReset reset{host_};
  current_ = i;
  host_.ProcessPendingMessages();
  if (ahead_->Deferred(i) && KeepExisting(i, out)) {
    // The output exists and is kept without asking: the source is not even read.
  } else {
    FileJob& j = ahead_->Ready(i);
    const StepFailure& failure = j.work.failure;
    if (failure.kind == Kind::Error && failure.step == FileStep::Photo) std::rethrow_exception(failure.error);
    if (!Lost(j, out)) {
      host_.ProcessPendingMessages();
      Steps(j, out);
    } else {
      host_.ProcessPendingMessages();
    }
  }
  host_.ProcessPendingMessages();
  ahead_->Release(i);
  // A lone file's failed resize would otherwise pass without a word.
  if (n < 2 && out.result == Result::ResizeFailed) host_.FileFailed(out);
  // NameRefused reaches here only from a name template; an unsafe name ends the run.
  const bool fileAlone = out.result == Result::TooLarge || out.result == Result::NameRefused;
  if (fileAlone) host_.FileFailed(out);
  host_.FileDone(out);
  if (out.result == Result::LogoFailed) {
    report.stopped = true;
    return false;
  }
  if (n < 2) return false;
  if (out.result == Result::LoadFailed || out.result == Result::ResizeFailed || fileAlone) {
    if (!host_.AskToContinue(out)) {
      report.stopped = true;
      return false;
    }
  }
  if (NumberedNaming(settings_.Naming)) ++sequenceNumber_;
  return true;
}

// The existing output that file i would replace, when the overwrite answer is
// already "No" for the rest of the run; its name does not depend on the picture.
std::optional<OutputName> RunDriver::Impl::KeptOutput(size_t i) const {
  // Asked for every file handed out: the answer first, the name and the file only then.
  if (!overwrite_->KeepsExistingWithoutAsking()) return std::nullopt;
  if (NameNeedsPicture(settings_)) return std::nullopt;
  const NameFields fields = TemplateFields(settings_, files_[i], i, nullptr, nullptr);
  const int32_t number = sequenceNumber_ + (NumberedNaming(settings_.Naming) ? static_cast<int32_t>(i - current_) : 0);
  try {
    OutputName name = names_->Peek(settings_, i, fs::path(files_[i]).filename().string(), number,
                                   OutputExtension(settings_.Target()), &fields);
    if (PathTaken(name.path)) return name;
  } catch (const UnsafeNameError&) {
  } catch (const NameTemplateError&) {
  }
  return std::nullopt;
}

bool RunDriver::Impl::KeepExisting(size_t i, FileOutcome& out) {
  const auto kept = KeptOutput(i);
  if (!kept) return false;
  const NameFields fields = TemplateFields(settings_, files_[i], i, nullptr, nullptr);
  names_->Claim(settings_, i, out.name, sequenceNumber_, OutputExtension(settings_.Target()), &fields);
  out.output = kept->path;
  out.renamed = kept->renamed;
  out.result = Result::Skipped;
  return true;
}

// The source could not be read (also when work done again finds it changed).
bool RunDriver::Impl::Lost(FileJob& j, FileOutcome& out) {
  out.damage.clear();
  if (j.work.failure.At(FileStep::Load)) {
    out.result = Result::LoadFailed;
    out.reason = j.work.failure.reason;
  } else if (!j.work.damage.empty() && settings_.Batch.RefuseDamaged) {
    // Refusing damaged files: a warning of the decoder refuses the file as its errors do.
    out.result = Result::LoadFailed;
    out.reason = j.work.damage;
  } else {
    out.damage = j.work.damage;
    return false;
  }
  host_.FileFailed(out);
  return true;
}

// Size, logos and the write, each checked against the settings of the moment.
void RunDriver::Impl::Steps(FileJob& j, FileOutcome& out) {
  if (j.inputs.photo != PhotoInputsFrom(settings_)) ahead_->Redo(j, FileStep::Photo);
  if (Lost(j, out)) return;
  if (j.inputs.resize != ResizeInputsFrom(settings_)) ahead_->Redo(j, FileStep::Resize);
  if (Lost(j, out)) return;
  if (j.inputs.resize.applies()) {
    if (j.work.failure.At(FileStep::Resize)) {
      out.result = Result::ResizeFailed;
      out.reason = j.work.failure.reason;
    }
    host_.ProcessPendingMessages();
    if (out.result == Result::ResizeFailed) return;
  }
  if (j.inputs.pictureLogo != PictureLogoInputsFrom(settings_)) ahead_->Redo(j, FileStep::PictureLogo);
  if (Lost(j, out)) return;
  if (j.inputs.pictureLogo.applies) {
    const StepFailure& f = j.work.failure;
    if (f.kind == Kind::Error && f.step == FileStep::PictureLogo) std::rethrow_exception(f.error);
    if (f.At(FileStep::PictureLogo)) {
      out.result = Result::LogoFailed;
      out.reason = f.reason;
      host_.FileFailed(out);
    }
    host_.ProcessPendingMessages();
  }
  if (j.inputs.textLogo != TextLogoInputsFrom(settings_)) ahead_->Redo(j, FileStep::TextLogo);
  if (Lost(j, out)) return;
  if (j.inputs.textLogo.applies) {
    const StepFailure& f = j.work.failure;
    if (f.kind == Kind::Error && f.step == FileStep::TextLogo) std::rethrow_exception(f.error);
    host_.ProcessPendingMessages();
  }
  if (out.result != Result::LogoFailed) Save(j, out);
}

void RunDriver::Impl::Save(FileJob& j, FileOutcome& out) {
  if (!WindowFormatOf(settings_.Target())) {
    // WebP or AVIF replaces the format window's choice.
    SaveAs(j, settings_.Target(), out);
    return;
  }
  // The format window's nine formats, each block followed by a yield point.
  constexpr OutputFormat kBlockOrder[] = {OutputFormat::Bmp, OutputFormat::Jpg, OutputFormat::Gif,
                                          OutputFormat::Tga, OutputFormat::Tif, OutputFormat::Png,
                                          OutputFormat::Pcx, OutputFormat::Ico, OutputFormat::Wmf};
  for (const OutputFormat format : kBlockOrder) {
    if (settings_.Format == format) SaveAs(j, TargetOf(format), out);
    if (format != OutputFormat::Wmf) host_.ProcessPendingMessages();
  }
}

void RunDriver::Impl::SaveAs(FileJob& j, OutputTarget target, FileOutcome& out) {
  std::string failedFile = out.name;  // what a failure names until the output has its name
  try {
    const GifChoices before = memory_.gifInForce;
    if (target == OutputTarget::Gif) TakeGifChoices(settings_, memory_.gifInForce);
    const GifChoices gif = memory_.gifInForce;
    // The encoding inputs of this block as the settings are now; the host may
    // change the settings while the run waits, so they are taken again when used.
    auto inputsNow = [&] {
      EncodeInputs in = EncodeInputsFrom(settings_, before, target);
      if (target == OutputTarget::Gif) in.gif = gif;
      return in;
    };
    // Work done ahead counts when it was done with the inputs of now.
    const bool ahead = j.inputs.encode == inputsNow();
    const StepFailure& failure = j.work.failure;
    Bitmap& picture = j.work.picture;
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
        bytes = std::move(j.work.encoded);
      } else {
        const EncodeInputs now = inputsNow();
        ahead_->RunOnWorker([&] { bytes = EncodePicture(now, picture, *j.source); });
      }
      haveBytes = true;
    };
    if (EncodedBeforeNaming(target)) encode();
    const NameFields fields = TemplateFields(settings_, files_[j.index], j.index, &picture, j.source ? &j.source->bytes() : nullptr);
    const OutputName name =
        names_->Claim(settings_, j.index, out.name, sequenceNumber_, OutputExtension(target), &fields);
    out.output = name.path;
    out.renamed = name.renamed;
    if (!overwrite_->Confirm(name.path)) {
      out.result = Result::Skipped;
      return;
    }
    failedFile = name.path;
    if (!haveBytes) encode();
    if (name.folder != settings_.DestinationFolder) {
      std::error_code ec;
      fs::create_directories(name.folder, ec);
      if (ec) throw OutputWriteError(name.path, ec.message());
    }
    // On this thread: a worker would first have to finish the file it is decoding.
    WriteOutputFile(name.path, bytes);
    if (settings_.Batch.KeepDates) {
      KeepSourceDate(files_[j.index], name.path, settings_.Batch.DateFromExif && j.source ? &j.source->bytes() : nullptr);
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
