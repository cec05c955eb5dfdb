#include "batch/StepInputs.h"

#include <filesystem>

#include "batch/PhotoSteps.h"

namespace dravonel {

PhotoInputs PhotoInputsFrom(const JobSettings& s) {
  const PhotoOptions& photo = s.Photo;
  // WebP and AVIF are written opaque, as JPEG is.
  const OutputFormat format = WindowFormatOf(s.Target()).value_or(OutputFormat::Jpg);
  PhotoInputs in;
  in.autoOrient = photo.AutoOrient;
  in.colourToSrgb = photo.ColourToSrgb;
  in.background = photo.Background;
  in.keepAlpha = photo.KeepAlpha && OutputKeepsAlpha(format, s.BmpDepth);
  in.keepTransparentColour = OutputKeepsTransparentColour(format);
  return in;
}

ResizeInputs ResizeInputsFrom(const JobSettings& s) {
  ResizeInputs in;
  in.rule = s.SizeRule;
  switch (s.SizeRule) {
    case SizeMode::NoResize: return in;
    case SizeMode::PixelsKeepAspect: in.value = s.SizePixels; break;
    case SizeMode::PercentKeepAspect: in.value = s.SizePercent; break;
    case SizeMode::CentimetresKeepAspect: in.value = s.SizeCentimetres; break;
    case SizeMode::MillimetresKeepAspect: in.value = s.SizeMillimetres; break;
    case SizeMode::Custom:
      in.value = s.CustomWidth;
      in.height = s.CustomHeight;
      in.fit = s.Batch.CustomFit;
      if (in.fit == FitMode::Fill) in.crop = s.Batch.Crop;
      if (in.fit == FitMode::Pad) in.background = s.Photo.Background;
      break;
  }
  in.filter = s.Filter;
  in.sharpness = s.Sharpness;
  // A custom size is always given, whatever shrink-only says.
  in.shrinkOnly = s.SizeRule != SizeMode::Custom && s.Batch.ShrinkOnly;
  in.shrinkOnLoad = s.Batch.ShrinkOnLoad;
  return in;
}

PictureLogoInputs PictureLogoInputsFrom(const JobSettings& s) {
  PictureLogoInputs in;
  std::error_code ec;
  in.applies = s.PictureLogoOn && s.PictureLogoPicked && !s.TextLogoOn && std::filesystem::exists(s.PictureLogoFile, ec);
  if (!in.applies) return in;
  in.file = s.PictureLogoFile;
  in.scaled = s.PictureLogoScaled;
  if (in.scaled) in.percent = s.PictureLogoPercent;
  in.place = s.LogoPlace;
  return in;
}

TextLogoInputs TextLogoInputsFrom(const JobSettings& s) {
  TextLogoInputs in;
  in.applies = !s.PictureLogoOn && s.TextLogoOn && !s.TextLogoText.empty();
  if (!in.applies) return in;
  in.text = s.TextLogoText;
  in.fontSize = s.TextLogoFontSize;
  in.fontName = s.TextLogoFontName;
  in.fontStyle = s.TextLogoFontStyle;
  in.colour = s.TextLogoColor;
  in.place = s.LogoPlace;
  return in;
}

EncodeInputs EncodeInputsFrom(const JobSettings& s, GifChoices gifInForce) {
  return EncodeInputsFrom(s, gifInForce, s.Target());
}

EncodeInputs EncodeInputsFrom(const JobSettings& s, GifChoices gifInForce, OutputTarget target) {
  const PhotoOptions& photo = s.Photo;
  EncodeInputs in;
  in.target = target;
  const std::optional<OutputFormat> windowFormat = WindowFormatOf(target);
  if (!windowFormat) {  // WebP and AVIF: a quality, and nothing else
    in.quality = s.Quality;
    in.maxBytes = s.Batch.MaxFileBytes;
    return in;
  }
  const OutputFormat format = *windowFormat;
  switch (format) {
    case OutputFormat::Bmp: in.bmpDepth = s.BmpDepth; break;
    case OutputFormat::Jpg:
      in.quality = s.Quality;
      in.maxBytes = s.Batch.MaxFileBytes;
      break;
    case OutputFormat::Png: in.pngLevel = s.PngCompression; break;
    case OutputFormat::Gif:
      TakeGifChoices(s, gifInForce);
      in.gif = gifInForce;
      break;
    default: break;
  }
  const bool carriesMetadata = format == OutputFormat::Jpg || format == OutputFormat::Png || format == OutputFormat::Tif;
  if (photo.KeepMetadata && carriesMetadata) {
    in.keepMetadata = true;
    in.keepGps = photo.KeepGps;
    in.pixelsUpright = photo.AutoOrient;
    in.embedProfile = !photo.ColourToSrgb;
  }
  return in;
}

FileInputs FileInputsFrom(const JobSettings& s, GifChoices gifInForce) {
  return FileInputs{PhotoInputsFrom(s), ResizeInputsFrom(s), PictureLogoInputsFrom(s), TextLogoInputsFrom(s),
                    EncodeInputsFrom(s, gifInForce)};
}

}  // namespace dravonel
