/*
 * Carries one file from its bytes on disk to encoded output bytes, taking its settings as input
 * structs. ReadSource fetches the bytes, PlanLoad decides whether a JPEG may be decoded smaller,
 * and DecodeSource makes the picture. ProcessPicture then prepares it, FinishPicture resizes it,
 * and ProcessResizedPicture draws the logos and encodes. Loading reports failure by throwing
 * LoadError, while the processing steps return a PictureWork that names the failed step. The text
 * logo is rendered beforehand, through TextLogoCache or RenderTextLogo, and passed in as an image
 * or a stored exception.
 */
#include "batch/FileSteps.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <filesystem>

#include "batch/LogoPlacement.h"
#include "batch/OutputNaming.h"
#include "batch/PhotoSteps.h"
#include "batch/TargetSize.h"
#include "formats/AvifWriter.h"
#include "formats/GifWriter.h"
#include "formats/IcoWriter.h"
#include "formats/ImageDispatch.h"
#include "formats/JpegReader.h"
#include "formats/JpegWriter.h"
#include "formats/PcxWriter.h"
#include "formats/PngWriter.h"
#include "formats/TgaWriter.h"
#include "formats/TiffWriter.h"
#include "formats/WebpWriter.h"
#include "imaging/ColourManagement.h"
#include "imaging/Flatten.h"
#include "imaging/FrameFit.h"
#include "imaging/Kernels.h"
#include "imaging/Resample.h"
#include "imaging/Sharpen.h"
#include "platform/BmpCodec.h"
#include "platform/FileIO.h"
#include "platform/IcoCodec.h"
#include "platform/WmfWriter.h"
#include "settings/ValueChecks.h"

namespace dravonel {

namespace fs = std::filesystem;

namespace {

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

std::vector<uint8_t> EncodeWindowFormat(const EncodeInputs& in, const Bitmap& work) {
  // Transparency the output cannot keep was composited away before resizing,
  // so an alpha channel still here is one the user asked to keep.
  const bool alpha = work.hasAlpha();
  // A target with no window format would come out as JPEG here, so EncodeOnce must deal with WebP
  // and AVIF before calling this.
  switch (WindowFormatOf(in.target).value_or(OutputFormat::Jpg)) {
    case OutputFormat::Bmp: return EncodeBmp(work, alpha);
    case OutputFormat::Jpg: return EncodeJpeg(work, in.quality);
    case OutputFormat::Gif: return EncodeGif(work, in.gif.palette, in.gif.dither, in.gif.compression);
    case OutputFormat::Tga: return EncodeTga(work, alpha);
    case OutputFormat::Tif: return EncodeTiff(work, alpha);
    case OutputFormat::Png: return EncodePng(work, in.pngLevel, alpha);
    case OutputFormat::Pcx: return EncodePcx(work);
    case OutputFormat::Ico: return EncodeIcoFile(work, alpha);
    case OutputFormat::Wmf: return EncodeWmf(work);
  }
  return {};
}

// BMP is the one target whose pixels are converted before encoding. ProcessResizedPicture asks
// this to know when it has to work on a copy.
bool NeedsPreparation(const EncodeInputs& in) {
  return in.target == OutputTarget::Bmp;
}

// Shared by the whole process and atomic, so that counting from several threads loses nothing.
// Both count attempts: they go up before the read or decode that may throw.
std::atomic<uint64_t> sourcesRead{0};
std::atomic<uint64_t> sourcesDecoded{0};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

}  // namespace

std::vector<std::string> MakeFontList(const std::vector<std::string>& families) {
  std::vector<std::string> list{"Default"};
  list.insert(list.end(), families.begin(), families.end());
  return list;
}

// The bytes are held through a shared pointer that must not be null, since metadata() dereferences
// it unchecked.
LoadedSource::LoadedSource(std::string extension, std::shared_ptr<const std::vector<uint8_t>> bytes)
    : extension_(std::move(extension)), bytes_(std::move(bytes)) {}

// The metadata is parsed on the first request and kept. That first call fills the cache without a
// lock, so threads sharing one source must not make it at the same time.
const PhotoMetadata& LoadedSource::metadata() const {
  if (!metadata_) metadata_ = ReadPhotoMetadata(*bytes_);
  return *metadata_;
}

SourceCounts SourceCountsSoFar() { return {sourcesRead.load(), sourcesDecoded.load()}; }
void CountSourceDecode() { ++sourcesDecoded; }

LoadedSource ReadSource(const std::string& path, const std::string& extension) {
  // Refused before the disk is touched, so an unsupported file is not counted as read.
  if (!ReaderForExtension(extension)) throw LoadError("No reader for files of type \"" + extension + "\"");
  ++sourcesRead;
  try {
    return LoadedSource(extension, std::make_shared<const std::vector<uint8_t>>(ReadWholeFile(path)));
  } catch (const std::exception& e) {
    // Any failure to read becomes a LoadError with the same text, which leaves callers one type to
    // catch.
    throw LoadError(e.what());
  }
}

// Looks the reader up again because a LoadedSource can also be constructed without ReadSource.
// What the decoder throws is turned into LoadError with its text kept.
Bitmap DecodeSource(const LoadedSource& source, std::string* damage, const DecodeOptions& options) {
  const auto kind = ReaderForExtension(source.extension());
  if (!kind) throw LoadError("No reader for files of type \"" + source.extension() + "\"");
  CountSourceDecode();
  Bitmap picture;
  try {
    picture = DecodeImage(*kind, source.bytes(), {}, damage, options);
  } catch (const std::exception& e) {
    throw LoadError(e.what());
  }
  // A decoder may return an empty picture without throwing; treating that as a failure spares the
  // later steps a picture without pixels.
  if (picture.empty()) throw LoadError("The file holds no picture");
  return picture;
}

namespace {

// `source` scaled to width x height with the chosen kernel, or copied pixel by
// pixel without one (the plain stretch).  The source may be changed.
Bitmap ScalePicture(Bitmap& source, int width, int height, const Kernel* kernel, int threads) {
  // Pixels are copied, not blended, so the layout can stay. Palette, alpha flag and transparent
  // colour must go along for the copied values to keep their meaning.
  if (!kernel) {
    Bitmap out(width, height, source.layout());
    out.setPalette(source.palette());
    out.setHasAlpha(source.hasAlpha());
    out.setTransparent(source.transparent(), source.transparentColour());
    StretchCopy(source, out, Rect{0, 0, width, height});
    return out;
  }
  // Blended colours might not be in a palette, hence 24 bit. The memory is uninitialized and
  // relies on ResampleImage filling all of it.
  Bitmap out(width, height, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
  out.setTransparent(source.transparent(), source.transparentColour());
  ResampleOptions options;
  options.threads = threads;
  // Transparency the output cannot keep was composited away before this
  // step; an alpha channel still here is carried through.
  options.keepAlpha = source.hasAlpha();
  ResampleImage(source, out, *kernel, options);
  return out;
}

// Refuses text that is no number as well as zero and negative values, and quotes the text as the
// user typed it.
int WholeFrameSide(const std::string& text) {
  const std::optional<int32_t> v = ReadSizeValue(text).number;
  if (!v || *v <= 0) throw ResizeError("'" + text + "' is not a valid integer value");
  return *v;
}

}  // namespace

// Works out how far a JPEG can be shrunk while decoding without falling below what the resize
// needs. Each early return leaves a plan for a full-size decode, so giving up here costs only
// time.
LoadPlan PlanLoad(const FileInputs& in, const LoadedSource& source, int threads) {
  LoadPlan plan;
  plan.decode.threads = std::max(1, threads);
  const ResizeInputs& size = in.resize;
  if (!size.shrinkOnLoad || !size.applies() || ReaderForExtension(source.extension()) != ImageKind::Jpeg) return plan;
  try {
    const PhotoMetadata& meta = source.metadata();
    // Ink through a profile is decoded again at full size.
    if (in.photo.colourToSrgb && IsCmykProfile(meta.iccProfile)) return plan;
    const JpegFrameSize stored = ReadJpegFrameSize(source.bytes());
    // Orientations 5 to 8 include a quarter turn, so width and height change places: a file stored
    // as 4000 x 3000 is 3000 x 4000 upright. The size rules are applied to the upright size.
    const bool turned = in.photo.autoOrient && meta.orientation >= 5 && meta.orientation <= 8;
    const FrameSize upright = turned ? FrameSize{stored.height, stored.width} : FrameSize{stored.width, stored.height};
    FrameSize target;
    if (size.rule == SizeMode::Custom && size.fit != FitMode::Stretch) {
      // An unreadable frame side becomes 0 here without complaint; WholeFrameSide refuses it later
      // with a proper message.
      const int frameW = ReadSizeValue(size.value).number.value_or(0);
      const int frameH = ReadSizeValue(size.height).number.value_or(0);
      // Pad is measured like Fit, because its border is added only after scaling.
      target = FrameResampleSize(size.fit == FitMode::Fill ? FrameMode::Fill : FrameMode::Fit, upright.width,
                                 upright.height, frameW, frameH);
    } else {
      const TargetSize t = ComputeTargetSize(size, upright.width, upright.height);
      // A picture that keeps its size needs all its pixels, so it must not be decoded smaller.
      if (t.kept) return plan;
      target = {t.width, t.height};
    }
    // The decoder works on the picture as stored, so the upright target is turned back before the
    // two are compared.
    if (turned) std::swap(target.width, target.height);
    plan.decode.scaleDenominator = JpegShrinkDenominator(stored.width, stored.height, target.width, target.height);
    // Recorded only for a shrunk decode, whose rounded size would mislead the size rules: 4001
    // pixels at a quarter become 1001, and four times that is 4004. ShapeResize measures by this
    // size instead.
    if (plan.decode.scaleDenominator > 1) plan.uprightSize = upright;
  } catch (const std::exception&) {
    // A header or size value that cannot be read: the full decode says why.
    plan.decode.scaleDenominator = 1;
    plan.uprightSize = {};
  }
  return plan;
}

namespace {

// Reads from the highest byte down, so the bytes 34 12 (hex) give 0x1234. There is no bounds
// check: callers test the length first.
uint32_t Little(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}
uint32_t Big(const std::vector<uint8_t>& b, size_t at) {
  // Widened before shifting, since a byte of 128 or more shifted by 24 would overflow an int.
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
// False when the data ends before the text would, so it needs no length check of its own.
bool Starts(const std::vector<uint8_t>& b, size_t at, std::string_view text) {
  return b.size() >= at + text.size() && std::equal(text.begin(), text.end(), b.begin() + static_cast<ptrdiff_t>(at));
}

// The picture's size as its header states it, without decoding; 0 x 0 when unknown.
FrameSize HeaderSize(const LoadedSource& source) {
  const std::vector<uint8_t>& b = source.bytes();
  switch (ReaderForExtension(source.extension()).value_or(ImageKind::Bmp)) {
    case ImageKind::Jpeg:
      try {
        const JpegFrameSize s = ReadJpegFrameSize(b);
        return {s.width, s.height};
      } catch (const std::exception&) {
        return {};
      }
    case ImageKind::Png:
      if (b.size() >= 24 && Starts(b, 12, "IHDR")) {
        // Each side is capped at 2^30, so that it fits an int and the estimate, at most 2^60 times
        // 12, still fits 64 bits.
        return {static_cast<int>(std::min<uint32_t>(Big(b, 16), 1u << 30)),
                static_cast<int>(std::min<uint32_t>(Big(b, 20), 1u << 30))};
      }
      return {};
    case ImageKind::Gif:
      if (b.size() >= 10 && Starts(b, 0, "GIF")) return {static_cast<int>(Little(b, 6, 2)), static_cast<int>(Little(b, 8, 2))};
      return {};
    case ImageKind::Bmp:
      if (b.size() >= 26 && Starts(b, 0, "BM")) {
        // A negative height marks a picture stored from the top row down and is made positive.
        // INT32_MIN has no positive counterpart, so it is turned away first.
        const auto w = static_cast<int32_t>(Little(b, 18, 4)), h = static_cast<int32_t>(Little(b, 22, 4));
        if (w <= 0 || h == INT32_MIN) return {};
        return {w, h < 0 ? -h : h};
      }
      return {};
    case ImageKind::Webp:
      if (b.size() >= 30 && Starts(b, 0, "RIFF") && Starts(b, 8, "WEBP")) {
        // This header stores each side less one in three bytes: 799 stands for 800.
        if (Starts(b, 12, "VP8X")) return {static_cast<int>(Little(b, 24, 3)) + 1, static_cast<int>(Little(b, 27, 3)) + 1};
        // The size takes the low 14 bits of each field; the two bits above hold a scaling hint and
        // are masked off.
        if (Starts(b, 12, "VP8 ")) return {static_cast<int>(Little(b, 26, 2) & 0x3fff), static_cast<int>(Little(b, 28, 2) & 0x3fff)};
        if (Starts(b, 12, "VP8L")) {
          // Both sides are packed into one 32 bit value, each less one: width in the low 14 bits,
          // height in the next 14.
          const uint32_t bits = Little(b, 21, 4);
          return {static_cast<int>(bits & 0x3fff) + 1, static_cast<int>(bits >> 14 & 0x3fff) + 1};
        }
      }
      return {};
    default: return {};
  }
}

// The decoded picture, a converted or turned copy of it, and the resampler's rows.
constexpr uint64_t kWorkCopies = 3;

}  // namespace

// Returns 0 when the size is unknown, not when no memory is needed. Sides are rounded up as the
// shrunk decode does: 4001 x 3000 at a quarter is 1001 x 750, and 750750 pixels times 4 bytes
// times 3 copies make 9009000.
uint64_t EstimateWorkBytes(const LoadedSource& source, const LoadPlan& plan) {
  const FrameSize size = HeaderSize(source);
  if (size.width <= 0 || size.height <= 0) return 0;
  const uint64_t d = static_cast<uint64_t>(std::max(1, plan.decode.scaleDenominator));
  const uint64_t pixels = ((static_cast<uint64_t>(size.width) + d - 1) / d) * ((static_cast<uint64_t>(size.height) + d - 1) / d);
  return pixels * 4 * kWorkCopies;
}

// The same reckoning from the real picture, for use once it is decoded and its bytes per pixel are
// known.
uint64_t PictureWorkBytes(const Bitmap& decoded) { return static_cast<uint64_t>(decoded.byteSize()) * kWorkCopies; }

// Decides the geometry and touches no pixels. The window is always in pixels of the decoded
// picture, while measuredAs, when given, replaces its size in the ratio and size rules, so a
// shrunk decode still gets the full picture's target.
ResizeShape ShapeResize(const ResizeInputs& size, int width, int height, FrameSize measuredAs) {
  const bool measured = measuredAs.width > 0 && measuredAs.height > 0;
  ResizeShape shape;
  shape.window = Rect{0, 0, width, height};
  if (size.rule == SizeMode::Custom && size.fit != FitMode::Stretch) {
    // The custom size's fit, fill and pad: the picture framed to exactly the
    // custom width and height (fit: inside them).
    const int frameW = WholeFrameSide(size.value), frameH = WholeFrameSide(size.height);
    // An empty picture has no ratio to fit, so it is refused before the framing divides by its
    // sides.
    if (width == 0 || height == 0) throw ResizeError("Division by zero");
    shape.scaled = FrameSize{frameW, frameH};
    if (size.fit == FitMode::Fill) {
      // Cut the frame's shape out of the source first: the covering picture
      // of a source of extreme ratio would be far larger than either.
      const FrameSize window = FillSourceSize(width, height, frameW, frameH);
      shape.window = CentreCrop(width, height, window.width, window.height);
      // The centred window gives the size only; for a smart crop ResizePicture finds the position,
      // as that takes the pixels.
      shape.smartWindow = size.crop == CropMode::Smart;
    } else {
      shape.scaled = FrameResampleSize(FrameMode::Fit, measured ? measuredAs.width : width,
                                       measured ? measuredAs.height : height, frameW, frameH);
      // The picture itself is only fitted: 400 x 200 in a 100 x 100 frame is scaled to 100 x 50,
      // and FinishResize adds the rest.
      if (size.fit == FitMode::Pad) shape.padded = FrameSize{frameW, frameH};
    }
    return shape;
  }
  const TargetSize target =
      ComputeTargetSize(size, measured ? measuredAs.width : width, measured ? measuredAs.height : height);
  shape.kept = target.kept;
  shape.scaled = FrameSize{target.width, target.height};
  return shape;
}

// Called for a kept picture too, so one that was already small enough is still sharpened. A padded
// width of 0 means no border. Padding goes first, so the edge between picture and border is
// sharpened with the rest.
void FinishResize(const ResizeInputs& size, const ResizeShape& shape, Bitmap& work, bool alpha, int threads) {
  if (shape.padded.width > 0) work = PadTo(work, shape.padded.width, shape.padded.height, size.background);
  if (size.sharpness > 1) {
    const Bitmap copy = work;
    Sharpen(copy, work, static_cast<float>(size.sharpness), threads, alpha);
  }
}

// Replaces the picture in place. The original is moved out at once, so if a later check throws,
// the caller is left with an empty picture.
void ResizePicture(const ResizeInputs& size, Bitmap& work, int threads, FrameSize measuredAs) {
  // The source copy: the work picture itself, since it is replaced whole.
  Bitmap source = std::move(work);
  work = Bitmap();
  const auto filter = ValueAt(kResampleFilterList, size.filter);
  if (!filter) throw ResizeError("No filter chosen");
  const auto kernel = KernelFor(*filter);
  // Points into the local optional above, which lives until the end of this function; no kernel is
  // passed on as null.
  const Kernel* chosen = kernel ? &*kernel : nullptr;
  // Noted now, because the source is moved away or emptied before FinishResize needs the answer.
  const bool alpha = source.hasAlpha();
  const ResizeShape shape = ShapeResize(size, source.width(), source.height(), measuredAs);
  const Rect& window = shape.window;
  if (shape.kept) {
    work = std::move(source);  // shrink-only: already small enough, pixels untouched
  } else if (shape.smartWindow || window.width != source.width() || window.height != source.height()) {
    const Rect place =
        shape.smartWindow ? PlaceCrop(source, window.width, window.height, CropPlace::Smart) : window;
    Bitmap cut = CropTo(source, place);
    // Frees the full source before scaling, so that only the cut and the result are held together.
    source = Bitmap();
    work = ScalePicture(cut, shape.scaled.width, shape.scaled.height, chosen, threads);
  } else {
    work = ScalePicture(source, shape.scaled.width, shape.scaled.height, chosen, threads);
  }
  FinishResize(size, shape, work, alpha, threads);
}

// Wraps a failed load in LogoLoadError, by which ProcessResizedPicture tells it from other faults
// and reports it as a refusal. A bad percentage stays an ordinary error.
void DrawPictureLogo(const PictureLogoInputs& settings, Bitmap& work) {
  Bitmap logo;
  try {
    logo = LoadImageFile(settings.file, ReaderUse::Logo);
  } catch (const std::exception& e) {
    throw LogoLoadError(e.what());
  }
  bool scaled = false;
  if (settings.scaled) {
    int32_t percent = 0;
    if (!ParseWholeNumber(settings.percent, percent)) {
      throw std::runtime_error("'" + settings.percent + "' is not a valid logo percentage");
    }
    if (logo.empty()) return;  // nothing to scale by, nothing to draw
    logo = ScaleLogo(logo, work.width(), work.height(), percent);
    scaled = true;
  }
  if (logo.empty()) return;
  // Taken after scaling, because the key must match the pixels that are about to be drawn.
  const Rgb key = LogoKeyColour(logo, scaled);
  const LogoOrigin at = PlaceLogo(settings.place, work.width(), work.height(), logo.width(), logo.height());
  // On a picture that keeps its alpha channel the logo is stamped opaque.
  DrawKeyed(logo, work, at.x, at.y, key, work.hasAlpha());
}

std::shared_ptr<const TextLogoImage> RenderTextLogo(const TextLogoInputs& settings, const TextLogoResources& resources) {
  if (!resources.rasterizer) throw std::runtime_error("Text rendering is not available");
  const auto points = ValueAt(kFontSizeList, settings.fontSize);
  if (!points) throw std::runtime_error("No font size chosen for the text logo");
  // Points are 1/72 inch and the screen is taken at 96 pixels an inch: 14 points give 18.67, so 19
  // pixels.
  const int pixelHeight = static_cast<int>(std::nearbyint(*points * 96.0 / 72.0));
  const int32_t fontPos = settings.fontName;
  // A position outside the list, negative ones included, falls back to "Default" instead of
  // failing.
  const std::string family = fontPos >= 0 && static_cast<size_t>(fontPos) < resources.fontList.size()
                                 ? resources.fontList[static_cast<size_t>(fontPos)]
                                 : std::string("Default");
  const TextStyle style = ValueAt(kFontStyleList, settings.fontStyle).value_or(TextStyle::Regular);
  const Rgb* entry = ListEntryAt(resources.colourList, settings.colour);
  const Rgb color = entry ? *entry : Rgb{0, 0, 0};
  // White text on the white ground would be keyed out whole; give it a black ground instead.
  const Rgb ground = color == kWhite ? kBlack : kWhite;
  auto out = std::make_shared<TextLogoImage>();
  out->text = resources.rasterizer->Render(settings.text, family, pixelHeight, style, color, ground);
  // The first pixel of the last row is taken as the ground colour. An empty rendering has no pixel
  // to read, and DrawTextLogo returns before it would use the key.
  if (!out->text.empty()) out->key = out->text.pixel(0, out->text.height() - 1);
  return out;
}

// Keeps the latest rendering, so files with the same text settings share one image. A failure is
// kept too and handed out again without another try. There is no lock, so calls on one cache must
// not overlap.
void TextLogoCache::Take(const TextLogoInputs& logo, const TextLogoResources& resources,
                         std::shared_ptr<const TextLogoImage>& image, std::exception_ptr& error) {
  image.reset();
  error = nullptr;
  if (!logo.applies) return;
  if (!last_ || !last_->SameRendering(logo)) {
    // Set before rendering, so that a failed attempt also counts as the last one.
    last_ = logo;
    image_.reset();
    error_ = nullptr;
    try {
      image_ = RenderTextLogo(logo, resources);
    } catch (...) {
      error_ = std::current_exception();
    }
  }
  image = image_;
  error = error_;
}

void DrawTextLogo(const TextLogoInputs& settings, const TextLogoImage& text, Bitmap& work) {
  if (text.text.empty()) return;
  // The place is worked out for each picture, which lets one rendered image serve pictures of
  // different sizes.
  const LogoOrigin at =
      PlaceLogo(settings.place, work.width(), work.height(), text.text.width(), text.text.height());
  DrawKeyed(text.text, work, at.x, at.y, text.key, work.hasAlpha());
}

// The same five formats that BatchRun::SaveResizeFiles encodes before it asks about overwriting.
bool EncodedBeforeNaming(OutputTarget target) {
  switch (target) {
    case OutputTarget::Jpg:
    case OutputTarget::Gif:
    case OutputTarget::Tga:
    case OutputTarget::Ico:
    case OutputTarget::Wmf: return true;
    default: return false;
  }
}

void PrepareForEncoding(const EncodeInputs& encode, Bitmap& work) {
  if (NeedsPreparation(encode)) {
    ConvertLayout(work, LayoutForDepth(encode.bmpDepth));
  }
}

namespace {

// WebP and AVIF return directly, without FinishOutput. For the others the bytes are finished
// before they are returned, so EncodePicture compares the final size with the limit.
std::vector<uint8_t> EncodeOnce(const EncodeInputs& in, const Bitmap& work, const LoadedSource& source) {
  switch (in.target) {
    case OutputTarget::Webp: return EncodeWebp(work, in.quality, false);
    case OutputTarget::WebpLossless: return EncodeWebp(work, in.quality, true);
    case OutputTarget::Avif: return EncodeAvif(work, in.quality);
    default: break;
  }
  std::vector<uint8_t> bytes = EncodeWindowFormat(in, work);
  FinishOutput(bytes, in, source, work.width(), work.height());
  return bytes;
}

}  // namespace

// Finds a high quality whose file stays within maxBytes, where a limit of 0 or less means none.
// The wanted quality is tried first and quality 0 next; if even that is too large it throws,
// otherwise the range between them is halved.
std::vector<uint8_t> EncodePicture(const EncodeInputs& in, const Bitmap& work, const LoadedSource& source) {
  std::vector<uint8_t> best = EncodeOnce(in, work, source);
  const auto fits = [&](const std::vector<uint8_t>& bytes) { return static_cast<int64_t>(bytes.size()) <= in.maxBytes; };
  if (in.maxBytes <= 0 || fits(best)) return best;
  // Sizes do not always fall with the quality, so the search keeps a quality
  // that fits below one that does not and ends where they are neighbours.
  EncodeInputs at = in;
  at.quality = 0;
  best = EncodeOnce(at, work, source);
  if (!fits(best)) {
    throw TooLargeError("Even at quality 0 the file takes " + std::to_string(best.size()) + " bytes, more than the " +
                        std::to_string(in.maxBytes) + " allowed");
  }
  int low = 0, high = in.quality;  // low fits, high does not
  // With a wanted quality of 80 the first try is 40; if that fits, the next is 60. The middle
  // value lies strictly between the two ends, so the range shrinks each time. At a wanted quality
  // of 1 nothing lies between and the bytes of quality 0 are returned.
  while (high - low > 1) {
    at.quality = low + (high - low) / 2;
    std::vector<uint8_t> bytes = EncodeOnce(at, work, source);
    if (fits(bytes)) {
      low = at.quality;
      // Always the bytes made at `low`, so nothing has to be encoded again at the end.
      best = std::move(bytes);
    } else {
      high = at.quality;
    }
  }
  return best;
}

void PreparePicture(Bitmap& picture, const LoadedSource& source, const PhotoInputs& photo) {
  // Before anything measures the picture: the size rules apply to the upright picture.
  PreparePhoto(picture, source, photo);
  // Must come before resizing: ScalePicture and EncodeWindowFormat treat any alpha channel still
  // present as one to keep.
  FlattenForOutput(picture, photo);
}

PictureWork ProcessPicture(Bitmap picture, const LoadedSource& source, const FileInputs& in, const TextLogoImage* text,
                           std::exception_ptr textError, int threads, FrameSize measuredAs) {
  try {
    PreparePicture(picture, source, in.photo);
  } catch (...) {
    // The preparation works in place, so the picture handed back may be partly changed.
    return PictureFailed(FileStep::Photo, std::move(picture));
  }
  return FinishPicture(std::move(picture), source, in, text, textError, threads, measuredAs);
}

// May only be called while an exception is being handled: the bare throw below raises it again to
// learn its type, and without one the program would terminate. The exception itself is stored as
// well, so a caller can throw it on.
PictureWork PictureFailed(FileStep step, Bitmap picture) {
  PictureWork work;
  try {
    throw;
  } catch (const std::exception& e) {
    work.failure = {StepFailure::Kind::Error, step, e.what(), std::current_exception()};
  } catch (...) {
    work.failure = {StepFailure::Kind::Error, step, "unknown error", std::current_exception()};
  }
  work.picture = std::move(picture);
  return work;
}

PictureWork FinishPicture(Bitmap picture, const LoadedSource& source, const FileInputs& in, const TextLogoImage* text,
                          std::exception_ptr textError, int threads, FrameSize measuredAs) {
  if (in.resize.applies()) {
    try {
      ResizePicture(in.resize, picture, threads, measuredAs);
    } catch (const std::exception& e) {
      PictureWork work;
      // A standard exception from resizing counts as a refusal, with its text but no stored
      // exception. No picture is returned, as ResizePicture had already taken it.
      work.failure = {StepFailure::Kind::Refused, FileStep::Resize, e.what(), nullptr};
      return work;
    } catch (...) {
      return PictureFailed(FileStep::Resize, std::move(picture));
    }
  }
  return ProcessResizedPicture(std::move(picture), source, in, text, std::move(textError));
}

PictureWork ProcessResizedPicture(Bitmap picture, const LoadedSource& source, const FileInputs& in,
                                  const TextLogoImage* text, std::exception_ptr textError) {
  PictureWork work;
  // Tells the handler at the end which step was running, so it has to be moved on before each step
  // starts.
  FileStep step = FileStep::PictureLogo;
  try {
    if (in.pictureLogo.applies) {
      try {
        DrawPictureLogo(in.pictureLogo, picture);
      } catch (const LogoLoadError& e) {
        // Returned without picture or bytes, unlike the errors caught below, which hand the
        // picture back.
        work.failure = {StepFailure::Kind::Refused, FileStep::PictureLogo, e.what(), nullptr};
        return work;
      }
    }
    step = FileStep::TextLogo;
    if (in.textLogo.applies) {
      // A rendering that failed earlier is raised only now, so it counts against the text logo
      // step, and only for a file that uses the text logo. If both logos apply, the text lies on
      // top.
      if (textError) std::rethrow_exception(textError);
      if (text) DrawTextLogo(in.textLogo, *text, picture);
    }
    step = FileStep::Prepare;
    if (NeedsPreparation(in.encode)) {
      // On a copy: should the format change before the turn, the picture is encoded again.
      Bitmap prepared = picture;
      PrepareForEncoding(in.encode, prepared);
      step = FileStep::Encode;
      work.encoded = EncodePicture(in.encode, prepared, source);
    } else {
      step = FileStep::Encode;
      work.encoded = EncodePicture(in.encode, picture, source);
    }
  } catch (...) {
    // The picture goes back as far as it got, with any logo already drawn on it.
    PictureWork failed = PictureFailed(step, std::move(picture));
    failed.encoded = std::move(work.encoded);
    return failed;
  }
  // For BMP this is still the unconverted picture, since the depth change was made on the copy.
  work.picture = std::move(picture);
  return work;
}

}  // namespace dravonel
