#pragma once
// The pixel work of one file's turn: load, size, logos, encoding.  Each step
// takes the inputs of its own (batch/StepInputs.h) and talks to no user
// interface, so a worker thread can run it ahead of the turn; the run driver
// decides when the results count and tells the user what happened.

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/StepInputs.h"
#include "formats/ImageDispatch.h"
#include "imaging/FrameFit.h"
#include "formats/PhotoMetadata.h"
#include "platform/Bitmap.h"
#include "platform/TextRasterizer.h"

namespace dravonel {

// What the text logo looks up by list position, supplied by the front end.
struct TextLogoResources {
  const TextRasterizer* rasterizer = nullptr;  // no text logo without one
  std::vector<std::string> fontList;           // "Default", then the installed families
  std::array<Rgb, 48> colourList{};             // entry 0 the custom colour
};

// The font list: "Default", then the given families.
std::vector<std::string> MakeFontList(const std::vector<std::string>& families);

// A source file that gives no picture; what() is the reader's reason.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The picture logo file cannot be read.
class LogoLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One source as read: the file's bytes, read once, and what they give.  The
// picture, the metadata and the colour profile all come from these bytes, so
// a file that changes during the run cannot mix two versions.
class LoadedSource {
 public:
  LoadedSource(std::string extension, std::shared_ptr<const std::vector<uint8_t>> bytes);
  const std::string& extension() const { return extension_; }
  const std::vector<uint8_t>& bytes() const { return *bytes_; }
  std::shared_ptr<const std::vector<uint8_t>> sharedBytes() const { return bytes_; }
  // The orientation and profile, read from the bytes when first asked for.
  const PhotoMetadata& metadata() const;

 private:
  std::string extension_;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  mutable std::optional<PhotoMetadata> metadata_;
};

// Reads the file once; throws LoadError with the reason.
LoadedSource ReadSource(const std::string& path, const std::string& extension);

// How many sources this process has tried to read and to decode so far, for the tests
// and benchmarks that show a file is read and decoded once for all its outputs.
struct SourceCounts {
  uint64_t reads = 0;
  uint64_t decodes = 0;
};
SourceCounts SourceCountsSoFar();
// A decode some other way than DecodeSource (a banded load) counts too.
void CountSourceDecode();
// Decodes the picture with the reader the extension chooses.  An extension no
// reader takes, and a picture with no pixels, are load failures too: an empty
// output must never be written for them.  A file the decoder still decodes
// though it warned (a file cut short, a damaged strip) gives the decoder's
// first warning in `damage`, empty for a whole file.
Bitmap DecodeSource(const LoadedSource& source, std::string* damage = nullptr, const DecodeOptions& options = {});

// How the run decodes a source for the steps that follow: shrink-on-load's
// scale (1 but for a JPEG the size rule makes at most half as large, with the
// option on) and the threads a JPEG XL or HEIF/AVIF decoder may use.
// `uprightSize` is the full picture's size as the size rule measures it (after
// turning upright), which a scaled decode no longer shows.
struct LoadPlan {
  DecodeOptions decode;
  FrameSize uprightSize;  // 0 x 0 unless scaled
};
LoadPlan PlanLoad(const FileInputs& inputs, const LoadedSource& source, int threads);

// Roughly the memory a picture's steps hold at their peak (the decoded
// picture, its converted copy, the resampler's rows), from the size its
// header gives for JPEG, PNG, GIF, BMP and WebP at the plan's scale; 0 when
// the header gives none.  PictureWorkBytes gives it for a decoded picture.
uint64_t EstimateWorkBytes(const LoadedSource& source, const LoadPlan& plan);
uint64_t PictureWorkBytes(const Bitmap& decoded);

// Resizes (and sharpens) the picture by the size rule; throws with the reason.
// The resampler gives a 24-bit picture and the plain stretch keeps the
// source's layout; a picture with an alpha channel (Bitmap::hasAlpha) keeps it either way,
// resampled with premultiplied alpha, and comes out 32-bit.
// `measuredAs`, when not 0 x 0, is the size the rule measures in place of the
// picture's own (a picture decoded at a smaller scale).
void ResizePicture(const ResizeInputs& size, Bitmap& work, int threads, FrameSize measuredAs = {});

// What the size rule makes of a width x height picture, decided before a
// pixel is read: the part of it that is scaled, the size that part is scaled
// to and the canvas it is padded to.  Throws the reason (ResizeError,
// std::invalid_argument) for a size the rule cannot make; `measuredAs` as for
// ResizePicture.
struct ResizeShape {
  bool kept = false;         // shrink-only: the picture stays as it is
  Rect window;               // the part scaled: the whole picture but for fill
  bool smartWindow = false;  // fill's smart crop: PlaceCrop moves the window to the detail
  FrameSize scaled;          // the window's size once scaled
  FrameSize padded;          // pad: the canvas; 0 x 0 otherwise
};
ResizeShape ShapeResize(const ResizeInputs& size, int width, int height, FrameSize measuredAs = {});
// The resize's steps after the scaling: the pad canvas and the sharpening.
// `alpha`: the picture kept an alpha channel when it was resized.
void FinishResize(const ResizeInputs& size, const ResizeShape& shape, Bitmap& work, bool alpha, int threads);

// Draws the picture logo; throws LogoLoadError when its file cannot be read.
void DrawPictureLogo(const PictureLogoInputs& logo, Bitmap& work);

// The rendered text of the text logo and the colour left out when it is drawn.
struct TextLogoImage {
  Bitmap text;
  Rgb key{255, 255, 255};
};
// Renders the text logo.  Uses the toolkit, so it runs on the host's thread.
std::shared_ptr<const TextLogoImage> RenderTextLogo(const TextLogoInputs& logo, const TextLogoResources& resources);

// The last text logo rendered, reused while what its rendering reads stays the
// same (so a run renders it once, not once a file).  Runs on the host's thread.
class TextLogoCache {
 public:
  // The rendered text for `logo` (or the error its rendering raised); both
  // empty when the text logo does not apply.
  void Take(const TextLogoInputs& logo, const TextLogoResources& resources, std::shared_ptr<const TextLogoImage>& image,
            std::exception_ptr& error);

 private:
  std::optional<TextLogoInputs> last_;
  std::shared_ptr<const TextLogoImage> image_;
  std::exception_ptr error_;
};
void DrawTextLogo(const TextLogoInputs& logo, const TextLogoImage& text, Bitmap& work);

// Formats whose encoding is done before the output is named (so its failure
// comes before the overwrite question); the others encode after the decision.
bool EncodedBeforeNaming(OutputTarget target);
// What a format needs done to the picture before naming: BMP converts it to
// the chosen depth, in place.
void PrepareForEncoding(const EncodeInputs& encode, Bitmap& work);
// The output's bytes, with the source's metadata where asked for.  WebP and
// AVIF are written opaque and carry no metadata.
// With a file size limit, the file of the highest quality not above the set
// one that fits (a bisection over the quality); throws TooLargeError when
// even quality 0 does not fit.
std::vector<uint8_t> EncodePicture(const EncodeInputs& encode, const Bitmap& work, const LoadedSource& source);

class TooLargeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The steps of a turn, in their order.
enum class FileStep { Load, Photo, Resize, PictureLogo, TextLogo, Prepare, Encode };

// How the steps ended for one file: nothing failed, a step refused the file
// with a reason (an unreadable source, a size that cannot be made, an
// unreadable logo file), or an error that ends the run was raised.
struct StepFailure {
  enum class Kind { None, Refused, Error };
  Kind kind = Kind::None;
  FileStep step = FileStep::Load;
  std::string reason;
  std::exception_ptr error;  // Kind::Error
  bool At(FileStep s) const { return kind != Kind::None && step == s; }
};

// What the steps after loading made of one picture.
struct PictureWork {
  std::string damage;            // the decoder's warning for a file it decoded though damaged
  Bitmap picture;                // after the logos
  std::vector<uint8_t> encoded;  // the output's bytes when no step failed
  StepFailure failure;
};

// The steps every output of a picture shares: upright and colour, and
// transparency the output cannot hold.  Throws what the steps raise.
void PreparePicture(Bitmap& picture, const LoadedSource& source, const PhotoInputs& photo);

// Takes a decoded picture through the steps: upright and colour, transparency
// the output cannot hold, size, logos, encoding.  The run, its tests and the
// benchmarks all go through here.  `text` is the rendered text logo (or the
// error its rendering raised) when inputs.textLogo applies.
PictureWork ProcessPicture(Bitmap picture, const LoadedSource& source, const FileInputs& inputs,
                           const TextLogoImage* text, std::exception_ptr textError, int threads,
                           FrameSize measuredAs = {});
// The steps after PreparePicture: size, logos, encoding.
PictureWork FinishPicture(Bitmap picture, const LoadedSource& source, const FileInputs& inputs,
                          const TextLogoImage* text, std::exception_ptr textError, int threads,
                          FrameSize measuredAs = {});
// Inside a catch block: the work of a picture whose `step` raised the error being handled.
PictureWork PictureFailed(FileStep step, Bitmap picture);
// The steps after the resize (logos, encoding), for a picture that was
// loaded resized already (LoadShrunk, batch/BandedLoad.h).  ProcessPicture
// ends with these.
PictureWork ProcessResizedPicture(Bitmap picture, const LoadedSource& source, const FileInputs& inputs,
                                  const TextLogoImage* text, std::exception_ptr textError);

}  // namespace dravonel
