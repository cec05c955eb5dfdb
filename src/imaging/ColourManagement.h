#pragma once
// Colour management with LittleCMS 2: pictures carrying an ICC profile are
// converted to sRGB, the colour space every output of the program is read in.

#include <cstdint>
#include <memory>
#include <span>

#include "formats/JpegReader.h"
#include "platform/Bitmap.h"

namespace dravonel {

// True when the profile can be read and describes CMYK colours.
bool IsCmykProfile(std::span<const uint8_t> iccProfile);

// True when the profile describes sRGB (matrix and tone curves within half a
// level of the standard's), so that pictures tagged with it need no work.
bool IsSrgbProfile(std::span<const uint8_t> iccProfile);

// Converts the picture from its embedded profile to sRGB, perceptual intent,
// in place.  24- and 32-bit pictures are converted pixel by pixel (the fourth
// byte is kept); palette pictures have their palette converted.  An RGB profile
// converts RGB pictures and a grey profile grey palettes.  No profile, an sRGB
// profile, a profile that cannot be read or one of another colour space leave
// the picture untouched.  Returns true when the pixels were converted.
bool ConvertToSrgb(Bitmap& picture, std::span<const uint8_t> iccProfile);

// ConvertToSrgb for a picture met a band of rows at a time.  Made once from
// the picture's layout, palette and transparency mark (a bitmap of the
// picture without rows will do), it gives each band what ConvertToSrgb gives
// those rows of the whole picture.
class SrgbConversion {
 public:
  SrgbConversion(std::span<const uint8_t> iccProfile, const Bitmap& picture);
  ~SrgbConversion();
  SrgbConversion(const SrgbConversion&) = delete;
  SrgbConversion& operator=(const SrgbConversion&) = delete;

  // Whether ConvertToSrgb converts such a picture.
  bool converts() const { return state_ != nullptr; }
  // Converts the pixels of `picture` (the picture, a band of it or its
  // rowless bitmap) and gives it the converted palette and mark.
  void Apply(Bitmap& picture) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Converts CMYK rows (as libjpeg gives CMYK and YCCK files) to 24-bit sRGB
// rows, one row at a time so that a reader needs no CMYK copy of the picture.
// `adobeInverted`: the samples store 255 for no ink, as Adobe applications
// write CMYK JPEGs (an Adobe APP14 marker).  With a CMYK profile the
// conversion goes through it (perceptual intent); without one, or with a
// profile that cannot be used, each ink takes away its share of the light:
// red = (255 - C) * (255 - K) / 255, and likewise green with M, blue with Y.
class CmykToSrgb final : public CmykRowConverter {
 public:
  CmykToSrgb(std::span<const uint8_t> iccProfile, bool adobeInverted);
  ~CmykToSrgb();
  CmykToSrgb(const CmykToSrgb&) = delete;
  CmykToSrgb& operator=(const CmykToSrgb&) = delete;

  // True when the profile is used.
  bool usesProfile() const { return transform_ != nullptr; }
  // `cmyk` holds 4 bytes per pixel, `bgr` receives blue, green, red.
  void ConvertRow(const uint8_t* cmyk, uint8_t* bgr, int width) const override;

 private:
  void* transform_ = nullptr;  // cmsHTRANSFORM
  bool inverted_;
};

}  // namespace dravonel
