#pragma once
// What each step of a file's turn reads, as plain values.  Each struct is
// built from the settings by one function and holds only what changes that
// step's result: fields a step ignores under the current choices stay at
// their defaults, so two inputs compare equal exactly when the step would
// give the same result.  Work done ahead of a file's turn is kept when the
// inputs it was made from equal those the live settings give at the turn.
//
// Adding an option: add a field to the struct of the step that reads it and
// set it in that struct's builder; nothing else decides whether work counts.

#include <cstdint>
#include <string>

#include "platform/Bitmap.h"
#include "platform/ListChoices.h"
#include "settings/JobSettings.h"

namespace dravonel {

// Turning upright, colour conversion and the transparency the output cannot hold.
struct PhotoInputs {
  bool autoOrient = false;
  bool colourToSrgb = false;
  Rgb background{255, 255, 255};
  bool keepAlpha = false;             // the output keeps an alpha channel
  bool keepTransparentColour = false; // the output keeps a transparency mark
  friend bool operator==(const PhotoInputs&, const PhotoInputs&) = default;
};
PhotoInputs PhotoInputsFrom(const JobSettings& settings);

// The size rule with the values it reads, the filter and the sharpening.
struct ResizeInputs {
  SizeMode rule = SizeMode::NoResize;
  std::string value;   // the rule's own value (the custom width for Custom)
  std::string height;  // Custom only
  int32_t filter = kNoListEntry;
  int32_t sharpness = 1;
  bool shrinkOnly = false;
  FitMode fit = FitMode::Stretch;  // Custom only
  CropMode crop = CropMode::Centre;  // Fill only
  Rgb background{255, 255, 255};   // Pad only
  bool shrinkOnLoad = false;       // a JPEG may be decoded at a smaller scale
  bool applies() const { return rule != SizeMode::NoResize; }
  friend bool operator==(const ResizeInputs&, const ResizeInputs&) = default;
};
ResizeInputs ResizeInputsFrom(const JobSettings& settings);

struct PictureLogoInputs {
  bool applies = false;  // on, picked, its file present, and no text logo
  std::string file;
  bool scaled = false;
  std::string percent;   // when scaled
  LogoPosition place = LogoPosition::BottomLeft;
  friend bool operator==(const PictureLogoInputs&, const PictureLogoInputs&) = default;
};
PictureLogoInputs PictureLogoInputsFrom(const JobSettings& settings);

struct TextLogoInputs {
  bool applies = false;  // on, with text, and no picture logo
  std::string text;
  int32_t fontSize = kNoListEntry;
  int32_t fontName = kNoListEntry;
  int32_t fontStyle = kNoListEntry;
  int32_t colour = kNoListEntry;
  LogoPosition place = LogoPosition::BottomLeft;
  // What the rendered text depends on (the place only decides where it goes).
  bool SameRendering(const TextLogoInputs& other) const {
    return applies == other.applies && text == other.text && fontSize == other.fontSize &&
           fontName == other.fontName && fontStyle == other.fontStyle && colour == other.colour;
  }
  friend bool operator==(const TextLogoInputs&, const TextLogoInputs&) = default;
};
TextLogoInputs TextLogoInputsFrom(const JobSettings& settings);

// What is written: the format with its options and the metadata carried over.
struct EncodeInputs {
  OutputTarget target = OutputTarget::Jpg;
  BmpBitDepth bmpDepth = BmpBitDepth::Bits24;         // BMP
  int32_t quality = 0;                                // JPEG, WebP, AVIF
  int64_t maxBytes = 0;                               // JPEG, WebP, AVIF: the file size limit (0: none)
  int32_t pngLevel = 0;                               // PNG
  GifChoices gif{};                                   // GIF, as resolved for this file
  bool keepMetadata = false;                          // JPEG, PNG, TIFF
  bool keepGps = false;                               // with keepMetadata
  bool pixelsUpright = false;                         // with keepMetadata: orientation reset to 1
  bool embedProfile = false;                          // with keepMetadata: colours were not converted
  friend bool operator==(const EncodeInputs&, const EncodeInputs&) = default;
};
// `gifInForce` are the GIF choices before this file (a list with no
// selection keeps the previous file's choice).
EncodeInputs EncodeInputsFrom(const JobSettings& settings, GifChoices gifInForce);
// The same for a given output in place of the settings' own choice.
EncodeInputs EncodeInputsFrom(const JobSettings& settings, GifChoices gifInForce, OutputTarget target);

// Every step's inputs for one file.
struct FileInputs {
  PhotoInputs photo;
  ResizeInputs resize;
  PictureLogoInputs pictureLogo;
  TextLogoInputs textLogo;
  EncodeInputs encode;
  friend bool operator==(const FileInputs&, const FileInputs&) = default;
};
FileInputs FileInputsFrom(const JobSettings& settings, GifChoices gifInForce);

}  // namespace dravonel
