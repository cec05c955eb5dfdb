#pragma once
// Step inputs and sources for tests that call one step on its own.

#include <filesystem>
#include <memory>
#include <vector>

#include "batch/FileSteps.h"
#include "batch/StepInputs.h"
#include "formats/ImageDispatch.h"

namespace dravonel::test {

inline JobSettings SettingsFor(const PhotoOptions& ext, OutputFormat format = OutputFormat::Jpg,
                               BmpBitDepth depth = BmpBitDepth::Bits24) {
  JobSettings s;
  s.Photo = ext;
  s.Format = format;
  s.BmpDepth = depth;
  return s;
}

inline PhotoInputs PhotoOf(const PhotoOptions& ext, OutputFormat format = OutputFormat::Jpg,
                           BmpBitDepth depth = BmpBitDepth::Bits24) {
  return PhotoInputsFrom(SettingsFor(ext, format, depth));
}

inline EncodeInputs EncodeOf(const PhotoOptions& ext, OutputFormat format) {
  return EncodeInputsFrom(SettingsFor(ext, format), GifChoices{});
}

// A file read as the run reads it.
inline LoadedSource SourceOf(const std::filesystem::path& path) {
  return ReadSource(path.string(), PathExtension(path.string()));
}
// A file's picture as the run decodes it.
inline Bitmap LoadPicture(const std::filesystem::path& path) { return DecodeSource(SourceOf(path)); }
// A picture made in memory: no bytes, so no metadata.
inline LoadedSource NoSource() { return LoadedSource(".bmp", std::make_shared<const std::vector<uint8_t>>()); }

// Load-to-bytes as a run does it, after the picture has loaded, with the
// GIF writer's own default choices.
inline std::vector<uint8_t> EncodedThroughSteps(Bitmap picture, JobSettings s, const PhotoOptions& ext) {
  s.Photo = ext;
  FileInputs in = FileInputsFrom(s, GifChoices{});
  in.encode.gif = GifChoices{};
  PictureWork work = ProcessPicture(std::move(picture), NoSource(), in, nullptr, nullptr, 1);
  if (work.failure.error) std::rethrow_exception(work.failure.error);
  return work.encoded;
}

}  // namespace dravonel::test
