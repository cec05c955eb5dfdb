/*
 * Runs a batch over the picked files: each is loaded, resized if a size rule is set, stamped with
 * a picture or text logo and written in the chosen format. FlatButtonGoClick checks the settings
 * and starts ResizeImage, whose loop hands each path to ProcessFile, which calls the steps in
 * order. The steps pass the picture along in state_.WorkImage and report load, resize and
 * logo-file failures as flags in state_, which the loop reads to stop, ask or go on. Other errors
 * travel as exceptions up to FlatButtonGoClick and end the run with a message.
 */
#include "batch/BatchRun.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "batch/LogoPlacement.h"
#include "batch/OutputFile.h"
#include "batch/OutputNaming.h"
#include "batch/TargetSize.h"
#include "formats/GifWriter.h"
#include "formats/ImageDispatch.h"
#include "formats/JpegWriter.h"
#include "formats/PcxWriter.h"
#include "formats/PngWriter.h"
#include "formats/TgaWriter.h"
#include "formats/TiffWriter.h"
#include "imaging/Kernels.h"
#include "imaging/Resample.h"
#include "imaging/Sharpen.h"
#include "platform/BmpCodec.h"
#include "platform/FileIO.h"
#include "platform/IcoCodec.h"
#include "platform/WmfWriter.h"

namespace dravonel {

namespace fs = std::filesystem;

namespace messages {
std::string LoadFailed(const std::string& sourceName) { return "Невозможно загрузить файл " + sourceName + "!"; }
std::string ResizeQuestion(const std::string& sourceName) {
  return "Ошибка изменения размера файла " + sourceName + "! \rПродолжить обработку других файлов?";
}
std::string ResizeFailed(const std::string& sourceName) {
  return "Ошибка изменения размера файла " + sourceName + "!";
}
std::string WriteFailed(const std::string& reason) { return "Невозможно записать файл " + reason; }
std::string BadStartNumber(const std::string& text) {
  return "Начальный номер \"" + text + "\" не является целым числом!";
}
std::string UnsafeName(const std::string& text) {
  return "Недопустимое имя файла \"" + text + "\": имя не может содержать \"/\" или быть \".\" или \"..\"!";
}
}  // namespace messages

namespace {

// A settings text would put an output outside the destination folder.
class UnsafeNameError : public std::runtime_error {
 public:
  explicit UnsafeNameError(const std::string& name) : std::runtime_error(name) {}
};

// Looks at the entry itself without following links, so a link whose target is gone still counts
// as existing. When the status cannot be read, the answer is false.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// A 16 bit BMP is prepared in the Bits15 layout. The return after the switch covers values outside
// the enumeration.
PixelLayout LayoutForDepth(BmpBitDepth depth) {
  switch (depth) {
    case BmpBitDepth::Bits1: return PixelLayout::Bits1;
    case BmpBitDepth::Bits4: return PixelLayout::Bits4;
    case BmpBitDepth::Bits8: return PixelLayout::Bits8;
    case BmpBitDepth::Bits16: return PixelLayout::Bits15;
    case BmpBitDepth::Bits24: return PixelLayout::Bits24;
    case BmpBitDepth::Bits32: return PixelLayout::Bits32;
  }
  return PixelLayout::Bits24;
}

// The modes in which ResizeImage moves the sequence number on after a file.
bool NumberedNaming(NamingMode mode) {
  return mode == NamingMode::NumberAuto || mode == NamingMode::NumberFrom || mode == NamingMode::FixedNameNumbered;
}

// Releases the work picture and drops the progress bar whatever way a file's turn ends.
class FileTurnGuard {
 public:
  FileTurnGuard(RunState& state, RunHost& host) : state_(state), host_(host) {}
  ~FileTurnGuard() {
    state_.WorkImage = Bitmap();
    host_.SetProgress(0);
  }

 private:
  RunState& state_;
  RunHost& host_;
};

}  // namespace

// "Default" takes position 0, so the first family is at position 1. The font position in the
// settings indexes the list with that entry counted.
std::vector<std::string> MakeFontList(const std::vector<std::string>& families) {
  std::vector<std::string> list{"Default"};
  list.insert(list.end(), families.begin(), families.end());
  return list;
}

// Keeps references only, so all five objects must outlive the BatchRun.
BatchRun::BatchRun(JobSettings& settings, RunState& state, OverwriteState& overwrite, RunHost& host,
                   const TextLogoResources& text)
    : settings_(settings), state_(state), overwrite_(overwrite), host_(host), text_(text) {}

// Only the first path is tested on disk. A later one that has vanished is met in its own turn,
// where the user can still choose to go on.
bool BatchRun::CheckRunPreconditions() {
  const auto& files = settings_.SourceFiles;
  std::error_code ec;
  if (files.empty() || !fs::is_regular_file(files.front(), ec) || settings_.DestinationFolder.empty()) {
    host_.ShowMessage(messages::kNothingToDo);
    return false;
  }
  // Refuse before anything is written rather than at the first file.
  if (settings_.Naming == NamingMode::AddWord && !IsSafeNameText(settings_.NewWord)) {
    host_.ShowMessage(messages::UnsafeName(settings_.NewWord));
    return false;
  }
  // The numbered fixed name goes into the output name just as the added word does, so it is
  // refused here under the same rule.
  if (settings_.Naming == NamingMode::FixedNameNumbered && !IsSafeNameText(settings_.FixedName)) {
    host_.ShowMessage(messages::UnsafeName(settings_.FixedName));
    return false;
  }
  return true;
}

// The text is parsed only for NumberFrom. In the other modes the count starts at 1 and a bad start
// text does no harm.
bool BatchRun::StartSequenceNumber(int32_t& first) {
  first = 1;
  if (settings_.Naming != NamingMode::NumberFrom) return true;
  if (ParseWholeNumber(settings_.StartNumber, first)) return true;
  host_.ShowMessage(messages::BadStartNumber(settings_.StartNumber));
  return false;
}

void BatchRun::FlatButtonGoClick() {
  if (!CheckRunPreconditions()) return;
  // A set CheckBoxWarning makes ConfirmOverwrite reuse the last answer without asking, so it is
  // cleared to make each run ask afresh.
  overwrite_.CheckBoxWarning = false;
  // Handlers are tried in order: the specific ones must stay ahead of std::exception, which would
  // also match UnsafeNameError and report it as a failed write.
  try {
    ResizeImage();
  } catch (const UnsafeNameError& e) {
    host_.ShowMessage(messages::UnsafeName(e.what()));
  } catch (const OutputWriteError& e) {
    host_.ShowMessage(messages::WriteFailed(e.file() + "! " + e.reason()));
  } catch (const std::exception& e) {
    // Also reached by errors thrown in the logo steps, such as a percentage that is not a number.
    // SourceName is the file whose turn it was.
    host_.ShowMessage(messages::WriteFailed(state_.SourceName + "! " + e.what()));
  }
}

void BatchRun::ResizeImage() {
  // The flags are only set by the steps and never cleared there, so leftovers of an earlier run
  // must go first.
  state_.LoadFailed = state_.ResizeFailed = state_.LogoFailed = false;
  int32_t first = 1;
  if (!StartSequenceNumber(first)) return;
  state_.SequenceNumber = first;
  int filesDone = 0;
  const auto files = settings_.SourceFiles;  // the picker cannot change during a run
  const int n = static_cast<int>(files.size());
  for (int i = 0; i < n; ++i) {
    // With three files the bar shows 0, 33 and 66. The product is taken in 64 bits so that a long
    // list cannot overflow it.
    host_.SetProgress(static_cast<int>(int64_t{filesDone} * 100 / n));
    // Lives until the end of the loop body, so the picture is held while a question is open. When
    // a step throws, unwinding runs the guard before FlatButtonGoClick shows its message.
    FileTurnGuard guard(state_, host_);
    ProcessFile(files[static_cast<size_t>(i)]);
    host_.ProcessPendingMessages();
    // A logo that cannot be loaded would fail for the other files too, so the run ends without a
    // question; OperationWishLogotip has already shown the message.
    if (state_.LogoFailed) return;
    if (n < 2) {
      // A lone file's failed resize would otherwise pass without a word.
      if (state_.ResizeFailed) host_.ShowMessage(messages::ResizeFailed(state_.SourceName));
      return;
    }
    // The flag must be cleared before going on, or ProcessFile would return early for the next
    // file even if it loads well.
    if (state_.LoadFailed) {
      if (!host_.AskYesNo(messages::kContinue)) return;
      state_.LoadFailed = false;
    }
    // Left set, this flag would make ProcessFile skip the logo and the writing for the files that
    // follow.
    if (state_.ResizeFailed) {
      if (!host_.AskYesNo(messages::ResizeQuestion(state_.SourceName))) return;
      state_.ResizeFailed = false;
    }
    ++filesDone;
    // A file that failed or was not overwritten uses up its number as well: starting at 5, if the
    // second file fails and the user continues, the third gets 7.
    if (NumberedNaming(settings_.Naming)) ++state_.SequenceNumber;
  }
}

void BatchRun::SetSource(const std::string& path) {
  state_.SourcePath = path;
  state_.SourceName = fs::path(path).filename().string();
  state_.SourceExtension = PathExtension(state_.SourceName);
}

// A failed load ends the turn at once, while a failed resize skips both logos and the writing.
// Written is reset first, so after a declined overwrite it stays false.
void BatchRun::ProcessFile(const std::string& path) {
  SetSource(path);
  state_.Written = false;
  state_.WrittenPath.clear();
  host_.ProcessPendingMessages();
  CheckAndLoadFromFile();
  host_.ProcessPendingMessages();
  if (state_.LoadFailed) return;
  if (settings_.SizeRule != SizeMode::NoResize) {
    CheckSizeFiles();
    host_.ProcessPendingMessages();
  }
  std::error_code ec;
  // The two logo conditions exclude each other: with both logos switched on neither is drawn. A
  // picture logo file that does not exist is passed over and the picture is saved without it.
  if (settings_.PictureLogoOn && settings_.PictureLogoPicked && fs::exists(settings_.PictureLogoFile, ec) &&
      !settings_.TextLogoOn && !state_.ResizeFailed) {
    OperationWishLogotip();
    host_.ProcessPendingMessages();
  }
  if (!settings_.PictureLogoOn && settings_.TextLogoOn && !state_.ResizeFailed && !settings_.TextLogoText.empty()) {
    AddTextLogotipaToImage();
    host_.ProcessPendingMessages();
  }
  if (!state_.LogoFailed && !state_.ResizeFailed) SaveResizeFiles();
}

void BatchRun::CheckAndLoadFromFile() {
  // Emptied before loading, so a failed load cannot leave an earlier picture to be taken for this
  // file's.
  state_.WorkImage = Bitmap();
  const auto kind = ReaderForExtension(state_.SourceExtension);
  if (!kind) return;
  try {
    const std::vector<uint8_t> data = ReadWholeFile(state_.SourcePath);
    state_.WorkImage = DecodeImage(*kind, data);
  } catch (const std::exception&) {
    state_.LoadFailed = true;
    host_.ShowMessage(messages::LoadFailed(state_.SourceName));
  }
}

// Takes the picture out of WorkImage and puts the resized one back. If anything throws in between,
// WorkImage may be empty, and ResizeFailed keeps the later steps away from it.
void BatchRun::CheckSizeFiles() {
  try {
    // The source copy: the work picture itself, since it is replaced whole.
    Bitmap source = std::move(state_.WorkImage);
    // A moved-from object has no promised content, so it is set to a definite empty picture.
    state_.WorkImage = Bitmap();
    const TargetSize target = ComputeTargetSize(settings_, source.width(), source.height());
    const auto filter = ValueAt(kResampleFilterList, settings_.Filter);
    if (!filter) throw ResizeError("No filter chosen");
    const auto kernel = KernelFor(*filter);
    // No kernel means a plain stretch that copies pixels. The source layout is kept, so the
    // palette has to go along for indexed pixels to keep their colours.
    if (!kernel) {
      Bitmap work(target.width, target.height, source.layout());
      work.setPalette(source.palette());
      work.setTransparent(source.transparent(), source.transparentColor());
      StretchCopy(source, work, Rect{0, 0, target.width, target.height});
      state_.WorkImage = std::move(work);
    } else {
      // Resampling blends colours that a palette might not hold, so the result is 24 bit. Its
      // memory starts uninitialized, which relies on ResampleImage writing every pixel.
      Bitmap work(target.width, target.height, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
      work.setTransparent(source.transparent(), source.transparentColor());
      ResampleImage(source, work, *kernel, ResampleOptions{resampleThreads_});
      state_.WorkImage = std::move(work);
    }
    // A sharpness of 1 or less changes nothing. Sharpen reads from a copy so that finished pixels
    // do not feed into their neighbours.
    if (settings_.Sharpness > 1) {
      const Bitmap copy = state_.WorkImage;
      Sharpen(copy, state_.WorkImage, static_cast<float>(settings_.Sharpness), resampleThreads_);
    }
  } catch (const std::exception&) {
    // No message here: ResizeImage words the question, or the plain notice for a lone file.
    state_.ResizeFailed = true;
  }
}

// Only a logo that fails to load sets LogoFailed; a bad percentage throws and leaves through
// ResizeImage. The logo is read again for each picture because its scaled size depends on the
// picture's.
void BatchRun::OperationWishLogotip() {
  Bitmap logo;
  try {
    logo = LoadImageFile(settings_.PictureLogoFile, ReaderUse::Logo);
  } catch (const std::exception&) {
    state_.LogoFailed = true;
    host_.ShowMessage(messages::kLogoLoadFailed);
    return;
  }
  Bitmap& work = state_.WorkImage;
  bool scaled = false;
  if (settings_.PictureLogoScaled) {
    int32_t percent = 0;
    if (!ParseWholeNumber(settings_.PictureLogoPercent, percent)) {
      throw std::runtime_error("'" + settings_.PictureLogoPercent + "' is not a valid logo percentage");
    }
    if (logo.empty()) return;  // nothing to scale by, nothing to draw
    logo = ScaleLogo(logo, work.width(), work.height(), percent);
    scaled = true;
  }
  if (logo.empty()) return;
  // Taken after scaling, because DrawKeyed compares the key with the pixels of the logo as it now
  // is.
  const Rgb key = LogoKeyColor(logo, scaled);
  const LogoOrigin at = PlaceLogo(settings_.LogoPlace, work.width(), work.height(), logo.width(), logo.height());
  DrawKeyed(logo, work, at.x, at.y, key);
}

void BatchRun::AddTextLogotipaToImage() {
  if (!text_.rasterizer) throw std::runtime_error("Text rendering is not available");
  const auto points = ValueAt(kFontSizeList, settings_.TextLogoFontSize);
  if (!points) throw std::runtime_error("No font size chosen for the text logo");
  // Points are 1/72 inch and the screen is taken at 96 pixels an inch: 10 points give 13.33, so 13
  // pixels.
  const int pixelHeight = static_cast<int>(std::nearbyint(*points * 96.0 / 72.0));
  const int32_t fontPos = settings_.TextLogoFontName;
  const std::string family = fontPos >= 0 && static_cast<size_t>(fontPos) < text_.fontList.size()
                                 ? text_.fontList[static_cast<size_t>(fontPos)]
                                 : std::string("Default");
  const TextStyle style = ValueAt(kFontStyleList, settings_.TextLogoFontStyle).value_or(TextStyle::Regular);
  const Rgb* entry = ListEntryAt(text_.colorList, settings_.TextLogoColor);
  const Rgb color = entry ? *entry : Rgb{0, 0, 0};
  const Bitmap text = text_.rasterizer->Render(settings_.TextLogoText, family, pixelHeight, style, color);
  if (text.empty()) return;
  // The first pixel of the last row is taken as the ground colour, which DrawKeyed then leaves
  // out.
  const Rgb key = text.pixel(0, text.height() - 1);
  Bitmap& work = state_.WorkImage;
  const LogoOrigin at = PlaceLogo(settings_.LogoPlace, work.width(), work.height(), text.width(), text.height());
  DrawKeyed(text, work, at.x, at.y, key);
}

std::string BatchRun::OutputFileName(const std::string& extension) const {
  // The qualification is needed: inside the class the plain name finds this member, not the free
  // function.
  return dravonel::OutputFileName(settings_, state_.SourceName, state_.SequenceNumber, extension);
}

// Replacing without warning skips even the look at the disk, unless WarnOnCollision is set. Once
// CheckBoxWarning is set the window stays away and the last answer holds for later files. Only
// answer 1 overwrites.
bool BatchRun::ConfirmOverwrite(const std::string& name, const std::string& extension) {
  if (settings_.ReplaceWithoutWarning && !settings_.WarnOnCollision) return true;
  // Must build the same path as SaveResizeFiles, or the question would concern a different file
  // from the one written.
  const std::string path = settings_.DestinationFolder + "/" + ChangeExtension(name, extension);
  if (!FileExists(path)) return true;
  if (!overwrite_.CheckBoxWarning) host_.ShowOverwriteWindow(overwrite_);
  return overwrite_.OverwriteAnswer == 1;
}

void BatchRun::SaveResizeFiles() {
  static constexpr OutputFormat kOrder[9] = {OutputFormat::Bmp, OutputFormat::Jpg, OutputFormat::Gif,
                                             OutputFormat::Tga, OutputFormat::Tif, OutputFormat::Png,
                                             OutputFormat::Pcx, OutputFormat::Ico, OutputFormat::Wmf};
  for (int block = 0; block < 9; ++block) {
    const OutputFormat format = kOrder[block];
    if (settings_.Format == format) {
      const std::string extension = FormatExtension(format);
      Bitmap& work = state_.WorkImage;
      // Names the file in an error message: the source while the output path is still unknown, the
      // full destination path once it is settled.
      std::string target = state_.SourceName;
      try {
        // Preparation comes before naming: the JPEG compression, the GIF colour
        // reduction and the icon are made even if the user then declines.
        std::vector<uint8_t> bytes;
        bool prepared = true;
        switch (format) {
          // For BMP only the depth conversion happens before the question; its encoding, like that
          // of TIFF, PNG and PCX, waits for the answer.
          case OutputFormat::Bmp: ConvertLayout(work, LayoutForDepth(settings_.BmpDepth)); prepared = false; break;
          case OutputFormat::Jpg: bytes = EncodeJpeg(work, settings_.JpegQuality); break;
          case OutputFormat::Gif:
            TakeGifChoices(settings_, state_.GifInForce);
            bytes = EncodeGif(work, state_.GifInForce.palette, state_.GifInForce.dither,
                              state_.GifInForce.compression);
            break;
          case OutputFormat::Tga: bytes = EncodeTga(work); break;
          case OutputFormat::Ico: bytes = EncodeIco(work); break;
          case OutputFormat::Wmf: bytes = EncodeWmf(work); break;
          default: prepared = false; break;
        }
        const std::string name = OutputFileName(extension);
        const std::string fileName = ChangeExtension(name, extension);
        // Checks the finished name, whatever naming mode built it, before the disk is looked at or
        // written to.
        if (!IsSafeOutputName(fileName)) throw UnsafeNameError(fileName);
        if (ConfirmOverwrite(name, extension)) {
          target = settings_.DestinationFolder + "/" + fileName;
          if (!prepared) {
            switch (format) {
              case OutputFormat::Bmp: bytes = EncodeBmp(work); break;
              case OutputFormat::Tif: bytes = EncodeTiff(work); break;
              case OutputFormat::Png: bytes = EncodePng(work, settings_.PngCompression); break;
              case OutputFormat::Pcx: bytes = EncodePcx(work); break;
              default: break;
            }
          }
          WriteOutputFile(target, bytes);
          state_.Written = true;
          state_.WrittenPath = target;
        }
      } catch (const UnsafeNameError&) {
        // Passed on unwrapped, since the general handler below would turn it into a write error
        // and FlatButtonGoClick would show the wrong message.
        throw;
      } catch (const OutputWriteError&) {
        throw;
      } catch (const std::exception& e) {
        throw OutputWriteError(target, e.what());
      }
    }
    // None after the last block, because ProcessFile returns right then and ResizeImage handles
    // pending messages itself.
    if (block < 8) host_.ProcessPendingMessages();
  }
}

}  // namespace dravonel
