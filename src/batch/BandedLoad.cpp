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

std::unique_ptr<RowSource> OpenRows(ImageKind kind, const LoadedSource& source, const CmykConverterFactory& ink,
                                    std::string* warning) {
  if (kind == ImageKind::Jpeg) return OpenJpegRows(source.bytes(), {}, ink, warning);
  return OpenPngRows(source.bytes(), {}, warning);
}

// The stored size from the header alone, or nothing when the reader refuses
// it (the whole path then says why).  A JPEG is not started yet: a
// progressive one reads all its scans when it starts.
std::optional<FrameSize> StoredSize(ImageKind kind, const LoadedSource& source, std::unique_ptr<RowSource>& pngRows,
                                    std::string* warning) {
  try {
    if (kind == ImageKind::Jpeg) {
      const JpegFrameSize size = ReadJpegFrameSize(source.bytes());
      return FrameSize{size.width, size.height};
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

std::optional<Bitmap> LoadShrunk(const LoadedSource& source, const FileInputs& in, int threads, std::string* damage,
                                 int bandRows) {
  const ResizeInputs& size = in.resize;
  const PhotoInputs& photo = in.photo;
  if (!size.applies()) return std::nullopt;
  const auto kind = ReaderForExtension(source.extension());
  if (!kind || (*kind != ImageKind::Jpeg && *kind != ImageKind::Png)) return std::nullopt;
  // Data of another format goes to that format's reader on the whole path.
  if (SniffImageKind(source.bytes()) != kind) return std::nullopt;
  const auto filter = ValueAt(kResampleFilterList, size.filter);
  if (!filter) return std::nullopt;
  const std::optional<Kernel> kernel = KernelFor(*filter);
  if (!kernel) return std::nullopt;  // the plain stretch
  if (PlanLoad(in, source, threads).decode.scaleDenominator != 1) return std::nullopt;

  // The photo steps as PreparePhoto takes them: nothing at all when the
  // metadata cannot be read.
  const PhotoMetadata* meta = nullptr;
  if (photo.autoOrient || photo.colourToSrgb) {
    try {
      meta = &source.metadata();
    } catch (const std::exception&) {
    }
  }
  if (meta && photo.autoOrient && meta->orientation >= 2 && meta->orientation <= 8) return std::nullopt;
  const bool convert = meta && photo.colourToSrgb;
  // Ink through its profile: what PreparePhoto decodes the JPEG again for.
  CmykConverterFactory ink;
  if (convert && IsCmykProfile(meta->iccProfile)) {
    const std::vector<uint8_t>& profile = meta->iccProfile;
    ink = [&profile](bool adobeInverted) { return std::make_unique<CmykToSrgb>(profile, adobeInverted); };
  }

  std::string warning;
  std::unique_ptr<RowSource> rows;
  const std::optional<FrameSize> stored = StoredSize(*kind, source, rows, &warning);
  if (!stored) return std::nullopt;
  ResizeShape shape;
  try {
    shape = ShapeResize(size, stored->width, stored->height);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const Rect window = shape.window;
  if (shape.kept || shape.smartWindow ||
      int64_t{shape.scaled.width} * shape.scaled.height >= int64_t{window.width} * window.height) {
    return std::nullopt;
  }
  if (!rows) {
    try {
      rows = OpenRows(*kind, source, ink, &warning);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (!rows || rows->width() != stored->width || rows->height() != stored->height) return std::nullopt;
  }

  // The picture's form after the photo steps: each band takes the same steps.
  const Bitmap& blank = rows->blank();
  std::optional<SrgbConversion> conversion;
  if (convert) conversion.emplace(meta->iccProfile, blank);
  Bitmap form = blank;
  if (conversion) conversion->Apply(form);
  // The whole picture made 32-bit for a mark kept as alpha: past the size
  // limit the whole path fails there.
  if (photo.keepAlpha && form.transparent() && !Bitmap::SizeFits(form.width(), rows->height(), PixelLayout::Bits32)) {
    return std::nullopt;
  }
  FlattenForOutput(form, photo);
  const bool alpha = form.hasAlpha();
  const PixelLayout layout = alpha ? PixelLayout::Bits32 : PixelLayout::Bits24;
  try {
    CheckResampleSizes(window.width, window.height, shape.scaled.width, shape.scaled.height, alpha);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (shape.padded.width > 0 && !Bitmap::SizeFits(shape.padded.width, shape.padded.height, layout)) {
    return std::nullopt;
  }

  ResampleOptions options;
  options.threads = threads;
  options.keepAlpha = alpha;
  BandResampler resampler(window.width, window.height, layout, shape.scaled.width, shape.scaled.height, *kernel,
                          options, bandRows);
  Bitmap picture(shape.scaled.width, shape.scaled.height, layout, Bitmap::Fill::Uninitialized);
  picture.setHasAlpha(alpha);
  picture.setTransparent(form.transparent(), form.transparentColour());

  // The reader's bands go to the resampler as they are when nothing is cut
  // and the layouts agree; otherwise their rows are copied into its bands.
  const bool direct = window.width == rows->width() && window.height == rows->height() && blank.layout() == layout &&
                      form.layout() == layout;
  bandRows = resampler.bandRows();
  CountSourceDecode();
  try {
    Bitmap band;
    Bitmap feed;
    int filled = 0;
    std::vector<uint8_t> bgr(static_cast<size_t>(rows->width()) * 3);
    while (rows->rowsRead() < rows->height()) {
      const int top = rows->rowsRead();
      const int count = std::min(bandRows, rows->height() - top);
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
      if (direct) {
        resampler.Push(band, picture);
        continue;
      }
      for (int y = 0; y < count; ++y) {
        const int sourceRow = top + y;
        if (sourceRow < window.top || sourceRow >= window.top + window.height) continue;
        if (filled == 0) {
          const int want = std::min(bandRows, window.height - resampler.rowsTaken());
          if (feed.height() != want) feed = Bitmap(window.width, want, layout, Bitmap::Fill::Uninitialized);
        }
        CopyWindowRow(band, y, window, layout, bgr, feed.row(filled));
        if (++filled == feed.height()) {
          resampler.Push(feed, picture);
          filled = 0;
        }
      }
    }
    rows->Finish();
  } catch (const std::exception& e) {
    throw LoadError(e.what());
  }
  if (resampler.rowsMade() != picture.height()) throw std::logic_error("Rows of the picture were not made");
  if (damage) *damage = warning;
  FinishResize(size, shape, picture, alpha, threads);
  return picture;
}

}  // namespace dravonel
