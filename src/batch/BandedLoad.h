#pragma once
// Loading a picture the size rule makes smaller without ever holding it
// whole: its rows are decoded a band at a time and go through the photo
// steps into the banded resampler as they come, so the memory a file needs
// depends on the output and the filter, not on the source.

#include <optional>
#include <string>
#include <vector>

#include "batch/FileSteps.h"
#include "batch/StepInputs.h"
#include "platform/Bitmap.h"

namespace dravonel {

// The picture ProcessPicture has right after its resize step (sharpened and
// padded as ResizePicture leaves it), byte for byte, for a source the size
// rule scales down with a resampling filter; continue with
// ProcessResizedPicture.  Nothing when the banded load would not give that
// very picture or does not apply: a reader without bands (formats other than
// PNG and JPEG, interlaced PNG, PNG whose layout depends on every pixel), a
// picture mirrored or turned half-way by its orientation (a quarter turn is
// made on the way), a turned one with an alpha channel, a resize that keeps,
// stretches plainly, enlarges or crops by content, outputs that would decode
// at different scales (shrink-on-load), a header the reader refuses, sizes
// the whole path refuses.  The caller then goes the whole way (DecodeSource,
// ProcessPicture), which also gives the refusal's reason.
// Once the rows are being read, a damaged file throws LoadError with the
// reader's text, as DecodeSource does, and `damage` gets the reader's
// warning as DecodeSource gives it.  `threads` as for ProcessPicture;
// `bandRows` the rows of a band, 0 for about a megabyte's worth.
std::optional<Bitmap> LoadShrunk(const LoadedSource& source, const FileInputs& inputs, int threads,
                                 std::string* damage = nullptr, int bandRows = 0);

// The same for several outputs of one file from one reading of its rows:
// each output's picture, in their order, or none at all when any of them
// would not be given exactly (they must also agree on the photo steps).
std::vector<Bitmap> LoadShrunkEach(const LoadedSource& source, const std::vector<const FileInputs*>& inputs,
                                   int threads, std::string* damage = nullptr, int bandRows = 0);

}  // namespace dravonel
