#include "batch/BandedLoad.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "batch/PhotoSteps.h"
#include "formats/ContentSniffer.h"
#include "formats/ImageDispatch.h"
#include "formats/JpegReader.h"
#include "formats/PngReader.h"
#include "formats/RowSource.h"
#include "imaging/ColourManagement.h"
#include "imaging/Kernels.h"
#include "imaging/Resample.h"
#include "settings/ChoiceLists.h"

namespace dravonel {

namespace {

// `scale`: a JPEG's shrink-on-load denominator (DecodeOptions).
std::unique_ptr<RowSource> OpenRows(ImageKind kind, const LoadedSource& source, const CmykConverterFactory& ink,
                                    std::string* warning, int scale) {
  if (kind == ImageKind::Jpeg) return OpenJpegRows(source.bytes(), {}, ink, warning, {.scaleDenominator = scale});
  return OpenPngRows(source.bytes(), {}, warning);
}

// The stored size (at the scale it is decoded at) from the header alone, or
// nothing when the reader refuses it (the whole path then says why).  A JPEG
// is not started yet: a progressive one reads all its scans when it starts.
std::optional<FrameSize> StoredSize(ImageKind kind, const LoadedSource& source, std::unique_ptr<RowSource>& pngRows,
                                    std::string* warning, int scale) {
  try {
    if (kind == ImageKind::Jpeg) {
      const JpegFrameSize size = ReadJpegFrameSize(source.bytes());
      return FrameSize{(size.width + scale - 1) / scale, (size.height + scale - 1) / scale};
    }
    pngRows = OpenPngRows(source.bytes(), {}, warning);
    if (!pngRows) return std::nullopt;
    return FrameSize{pngRows->width(), pngRows->height()};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Row y of `band` in the resampler's layout, the window's columns only.
void CopyWindowRow(const Bitmap& band, int y, const Rect& window, PixelLayout layout, std::vector<uint8_t>& bgr,
                   uint8_t* out) {
  if (layout == PixelLayout::Bits32) {
    std::memcpy(out, band.row(y) + static_cast<size_t>(window.left) * 4, static_cast<size_t>(window.width) * 4);
    return;
  }
  if (band.layout() == PixelLayout::Bits24) {
    std::memcpy(out, band.row(y) + static_cast<size_t>(window.left) * 3, static_cast<size_t>(window.width) * 3);
    return;
  }
  RowToBgr24(band, y, bgr.data());
  std::memcpy(out, bgr.data() + static_cast<size_t>(window.left) * 3, static_cast<size_t>(window.width) * 3);
}

}  // namespace

namespace {

// What one output's size rule does with the bands: its window of the source,
// its resampler and its picture.
struct BandedOutput {
  const ResizeInputs* size = nullptr;
  ResizeShape shape;
  Rect stored;  // the window in the stored rows (mirrored by the orientation)
  std::optional<Kernel> kernel;
  std::unique_ptr<BandResampler> resampler;
  std::unique_ptr<TurnedBandResampler> turned;  // a photo turned a quarter or transposed
  Bitmap picture;
  Bitmap feed;
  int filled = 0;
  bool direct = false;
};

// Whether the output's size rule takes a banded load, and its shape then;
// `measuredAs` as for ResizePicture.
bool ShapeBanded(const ResizeInputs& size, const FrameSize& upright, const FrameSize& measuredAs, BandedOutput& out) {
  out.size = &size;
  const auto filter = ValueAt(kResampleFilterList, size.filter);
  if (!filter) return false;
  out.kernel = KernelFor(*filter);
  if (!out.kernel) return false;  // the plain stretch
  try {
    out.shape = ShapeResize(size, upright.width, upright.height, measuredAs);
  } catch (const std::exception&) {
    return false;
  }
  const Rect window = out.shape.window;
  out.stored = window;
  return !out.shape.kept && !out.shape.smartWindow &&
         int64_t{out.shape.scaled.width} * out.shape.scaled.height < int64_t{window.width} * window.height;
}

}  // namespace

std::optional<Bitmap> LoadShrunk(const LoadedSource& source, const FileInputs& in, int threads, std::string* damage,
                                 int bandRows) {
  std::vector<Bitmap> pictures = LoadShrunkEach(source, {&in}, threads, damage, bandRows);
  if (pictures.empty()) return std::nullopt;
  return std::move(pictures.front());
}

std::vector<Bitmap> LoadShrunkEach(const LoadedSource& source, const std::vector<const FileInputs*>& inputs,
                                   int threads, std::string* damage, int bandRows) {
  if (inputs.empty()) return {};
  const PhotoInputs& photo = inputs.front()->photo;
  const LoadPlan plan = PlanLoad(*inputs.front(), source, threads);
  const int scale = plan.decode.scaleDenominator;
  for (const FileInputs* in : inputs) {
    // One band read for all: each output must take the same photo steps and decode at the same scale.
    if (!(in->photo == photo) || !in->resize.applies()) return {};
    if (in != inputs.front() && PlanLoad(*in, source, threads).decode.scaleDenominator != scale) return {};
  }
  const auto kind = ReaderForExtension(source.extension());
  if (!kind || (*kind != ImageKind::Jpeg && *kind != ImageKind::Png)) return {};
  // Data of another format goes to that format's reader on the whole path.
  if (SniffImageKind(source.bytes()) != kind) return {};

  // The photo steps as PreparePhoto takes them: nothing at all when the
  // metadata cannot be read.
  const PhotoMetadata* meta = nullptr;
  if (photo.autoOrient || photo.colourToSrgb) {
    try {
      meta = &source.metadata();
    } catch (const std::exception&) {
    }
  }
  // The photo is turned upright in the resampler: a mirror or the half turn
  // by where its lists find their pixels, a quarter turn or a transposition
  // by a first pass down the stored rows (the upright columns).
  const int orientation = meta && photo.autoOrient && meta->orientation >= 2 && meta->orientation <= 8
                              ? meta->orientation
                              : 1;
  const bool turn = orientation >= 5;
  const SourceMirror mirror{orientation == 2 || orientation == 3, orientation == 3 || orientation == 4};
  const bool convert = meta && photo.colourToSrgb;
  // Ink through its profile: what PreparePhoto decodes the JPEG again for.
  CmykConverterFactory ink;
  if (convert && IsCmykProfile(meta->iccProfile)) {
    const std::vector<uint8_t>& profile = meta->iccProfile;
    ink = [&profile](bool adobeInverted) { return std::make_unique<CmykToSrgb>(profile, adobeInverted); };
  }

  std::string warning;
  std::unique_ptr<RowSource> rows;
  const std::optional<FrameSize> stored = StoredSize(*kind, source, rows, &warning, scale);
  if (!stored) return {};
  const FrameSize upright = turn ? FrameSize{stored->height, stored->width} : *stored;
  std::vector<BandedOutput> outputs(inputs.size());
  for (size_t k = 0; k < inputs.size(); ++k) {
    if (!ShapeBanded(inputs[k]->resize, upright, plan.uprightSize, outputs[k])) return {};
  }
  if (!rows) {
    try {
      rows = OpenRows(*kind, source, ink, &warning, scale);
    } catch (const std::exception&) {
      return {};
    }
    if (!rows || rows->width() != stored->width || rows->height() != stored->height) return {};
  }

  // The picture's form after the photo steps: each band takes the same steps.
  const Bitmap& blank = rows->blank();
  // A turned copy past the size limit leaves the whole path's picture as
  // loaded, neither turned nor converted.
  if (turn && !Bitmap::SizeFits(upright.width, upright.height, blank.layout())) return {};
  std::optional<SrgbConversion> conversion;
  if (convert) conversion.emplace(meta->iccProfile, blank);
  Bitmap form = blank;
  if (conversion) conversion->Apply(form);
  // The whole picture made 32-bit for a mark kept as alpha: past the size
  // limit the whole path fails there.
  if (photo.keepAlpha && form.transparent() && !Bitmap::SizeFits(upright.width, upright.height, PixelLayout::Bits32)) {
    return {};
  }
  FlattenForOutput(form, photo);
  const bool alpha = form.hasAlpha();
  if (turn && alpha) return {};  // the turned resampler keeps no alpha
  const PixelLayout layout = alpha ? PixelLayout::Bits32 : PixelLayout::Bits24;
  for (BandedOutput& out : outputs) {
    const Rect window = out.shape.window;
    try {
      CheckResampleSizes(window.width, window.height, out.shape.scaled.width, out.shape.scaled.height, alpha);
    } catch (const std::exception&) {
      return {};
    }
    if (out.shape.padded.width > 0 && !Bitmap::SizeFits(out.shape.padded.width, out.shape.padded.height, layout)) {
      return {};
    }
  }

  ResampleOptions options;
  options.threads = threads;
  options.keepAlpha = alpha;
  for (BandedOutput& out : outputs) {
    const Rect window = out.shape.window;
    if (turn) {
      try {
        out.turned = std::make_unique<TurnedBandResampler>(stored->width, stored->height, orientation, window,
                                                           out.shape.scaled.width, out.shape.scaled.height,
                                                           *out.kernel, options, bandRows);
      } catch (const std::exception&) {
        return {};
      }
      continue;
    }
    out.resampler = std::make_unique<BandResampler>(window.width, window.height, layout, out.shape.scaled.width,
                                                    out.shape.scaled.height, *out.kernel, options, bandRows, mirror);
    // The upright window's place among the stored rows.
    if (mirror.columns) out.stored.left = stored->width - window.left - window.width;
    if (mirror.rows) out.stored.top = stored->height - window.top - window.height;
    out.picture = Bitmap(out.shape.scaled.width, out.shape.scaled.height, layout, Bitmap::Fill::Uninitialized);
    out.picture.setHasAlpha(alpha);
    out.picture.setTransparent(form.transparent(), form.transparentColour());
    // The reader's bands go to the resampler as they are when nothing is cut
    // and the layouts agree; otherwise their rows are copied into its bands.
    out.direct = window.width == rows->width() && window.height == rows->height() && blank.layout() == layout &&
                 form.layout() == layout;
  }
  // The bands are read at the first output's height; they go to another
  // output's resampler whole only when that is its own height too.
  const int readRows = turn ? outputs.front().turned->bandRows() : outputs.front().resampler->bandRows();
  for (BandedOutput& out : outputs) out.direct = out.direct && out.resampler->bandRows() == readRows;
  CountSourceDecode();
  try {
    Bitmap band;
    std::vector<uint8_t> bgr(static_cast<size_t>(rows->width()) * 3);
    while (rows->rowsRead() < rows->height()) {
      const int top = rows->rowsRead();
      const int count = std::min(readRows, rows->height() - top);
      if (band.height() != count || band.layout() != blank.layout()) {
        band = rows->MakeBand(count);
      } else {
        band.setPalette(blank.palette());
        band.setHasAlpha(blank.hasAlpha());
        band.setTransparent(blank.transparent(), blank.transparentColour());
      }
      rows->Read(band);
      if (conversion) conversion->Apply(band);
      FlattenForOutput(band, photo);
      for (BandedOutput& out : outputs) {
        if (out.turned) {
          // Its rows are the whole stored width, in any layout.
          out.turned->Push(band);
          continue;
        }
        if (out.direct) {
          out.resampler->Push(band, out.picture);
          continue;
        }
        const Rect& window = out.stored;
        const int outRows = out.resampler->bandRows();
        for (int y = 0; y < count; ++y) {
          const int sourceRow = top + y;
          if (sourceRow < window.top || sourceRow >= window.top + window.height) continue;
          if (out.filled == 0) {
            const int want = std::min(outRows, window.height - out.resampler->rowsTaken());
            if (out.feed.height() != want) out.feed = Bitmap(window.width, want, layout, Bitmap::Fill::Uninitialized);
          }
          CopyWindowRow(band, y, window, layout, bgr, out.feed.row(out.filled));
          if (++out.filled == out.feed.height()) {
            out.resampler->Push(out.feed, out.picture);
            out.filled = 0;
          }
        }
      }
    }
    rows->Finish();
  } catch (const std::exception& e) {
    throw LoadError(e.what());
  }
  if (damage) *damage = warning;
  std::vector<Bitmap> pictures;
  for (BandedOutput& out : outputs) {
    if (out.turned) {
      Bitmap made = out.turned->Finish();
      made.setTransparent(form.transparent(), form.transparentColour());
      out.picture = std::move(made);
    } else if (out.resampler->rowsMade() != out.picture.height()) {
      throw std::logic_error("Rows of the picture were not made");
    }
    FinishResize(*out.size, out.shape, out.picture, alpha, threads);
    pictures.emplace_back(std::move(out.picture));
  }
  return pictures;
}

}  // namespace dravonel
