/*
 * Converts pictures to sRGB through LittleCMS transforms built from their ICC profile.
 * SrgbConversion does the deciding in its constructor: it prepares a pixel transform or an already
 * converted palette, plus the converted transparency mark, and keeps no state when there is
 * nothing to do. Apply then only uses that state, which is how ConvertToSrgb handles a whole
 * picture and how a caller can handle bands. CmykToSrgb works apart from this, row by row, and
 * falls back to plain arithmetic when it has no usable profile.
 */
#include "imaging/ColourManagement.h"

#include <lcms2.h>

#include <cmath>
#include <optional>
#include <vector>

#include "imaging/Parallel.h"

namespace dravonel {
namespace {

// LittleCMS handles are untyped pointers, so these deleters let unique_ptr own them; a null handle
// never reaches the deleter.
struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
struct TransformDeleter {
  void operator()(void* t) const { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t)); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// A profile's size field and a few header checks are all LittleCMS needs to
// refuse garbage; anything shorter than the header is not a profile.
constexpr size_t kIccHeaderSize = 128;

Profile OpenProfile(std::span<const uint8_t> icc) {
  // LittleCMS takes the length as 32 bits, so a longer span is refused instead of being cut by the
  // cast.
  if (icc.size() < kIccHeaderSize || icc.size() > UINT32_MAX) return nullptr;
  return Profile(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
}

Profile Srgb() { return Profile(cmsCreate_sRGBProfile()); }

// Pixels are converted one by one (no one-pixel cache shared between threads).
Transform MakeTransform(void* from, cmsUInt32Number inFormat, cmsUInt32Number outFormat, cmsUInt32Number flags = 0) {
  // Needed only while the transform is being created; LittleCMS lets profiles be closed
  // afterwards, so it may end with this function. The same holds for the source profile the
  // callers pass in.
  const Profile srgb = Srgb();
  if (!srgb) return nullptr;
  return Transform(cmsCreateTransform(static_cast<cmsHPROFILE>(from), inFormat, srgb.get(), outFormat,
                                      INTENT_PERCEPTUAL, flags | cmsFLAGS_NOCACHE));
}

// A missing tag arrives as null and counts as different, so an incomplete profile isn't taken for
// sRGB.
bool SameXyz(const cmsCIEXYZ* a, const cmsCIEXYZ* b) {
  constexpr double kTolerance = 0.002;
  return a && b && std::fabs(a->X - b->X) < kTolerance && std::fabs(a->Y - b->Y) < kTolerance &&
         std::fabs(a->Z - b->Z) < kTolerance;
}

// Compares the curves at 65 evenly spaced points from 0 to 1. The tolerance is half an 8-bit
// level, about 0.00196.
bool SameCurve(const cmsToneCurve* a, const cmsToneCurve* b) {
  if (!a || !b) return false;
  for (int i = 0; i <= 64; ++i) {
    const float v = static_cast<float>(i) / 64.0f;
    if (std::fabs(cmsEvalToneCurveFloat(a, v) - cmsEvalToneCurveFloat(b, v)) > 0.5f / 255.0f) return false;
  }
  return true;
}

bool IsSrgb(void* profile) {
  auto* p = static_cast<cmsHPROFILE>(profile);
  // Colourants and tone curves describe a profile fully only if it is a matrix-shaper RGB one; a
  // profile based on lookup tables is ruled out before its tags are compared.
  if (cmsGetColorSpace(p) != cmsSigRgbData || !cmsIsMatrixShaper(p)) return false;
  // Must outlive both loops, since cmsReadTag returns pointers into memory the profile owns.
  const Profile srgb = Srgb();
  if (!srgb) return false;
  for (cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
    if (!SameXyz(static_cast<const cmsCIEXYZ*>(cmsReadTag(p, tag)),
                 static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), tag)))) {
      return false;
    }
  }
  for (cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
    if (!SameCurve(static_cast<const cmsToneCurve*>(cmsReadTag(p, tag)),
                   static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), tag)))) {
      return false;
    }
  }
  return true;
}

// Works in place, which requires a transform with the same pixel size and byte order on both
// sides. The threads share the transform but work on separate rows.
void ConvertPixels(Bitmap& picture, void* transform) {
  const int width = picture.width();
  ParallelRanges(picture.height(), 0, [&](int, int begin, int end) {
    for (int y = begin; y < end; ++y) {
      cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), picture.row(y), picture.row(y),
                     static_cast<cmsUInt32Number>(width));
    }
  });
}

Rgb ConvertOne(void* transform, Rgb c, bool grey) {
  uint8_t in[3] = {c.r, c.g, c.b}, out[3] = {};
  // A grey transform reads a single byte. Any component would do for a grey palette entry; green
  // is the one used.
  if (grey) in[0] = c.g;
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), in, out, 1);
  return Rgb{out[0], out[1], out[2]};
}

}  // namespace

bool IsSrgbProfile(std::span<const uint8_t> iccProfile) {
  const Profile profile = OpenProfile(iccProfile);
  return profile && IsSrgb(profile.get());
}

// What the constructor worked out for Apply. Palette and pixels aren't both set: a palette picture
// needs only new colours, its indices stay as they are.
struct SrgbConversion::State {
  Transform pixels;                   // 24- and 32-bit rows
  std::optional<std::vector<Rgb>> palette;  // the converted palette
  std::optional<Rgb> mark;            // the converted transparency mark
};

// Each early return leaves state_ null, which is what converts() reports as nothing to convert.
// state_ is assigned only once the needed transform exists, so a half-built state is never
// visible.
SrgbConversion::SrgbConversion(std::span<const uint8_t> iccProfile, const Bitmap& picture) {
  if (iccProfile.empty()) return;
  const Profile profile = OpenProfile(iccProfile);
  if (!profile) return;
  // The header's colour space as a number: a damaged profile may hold a value
  // outside the enumeration, which the enum type must never carry.
  const uint32_t space = cmsGetColorSpace(static_cast<cmsHPROFILE>(profile.get()));
  const bool palette = IsPaletteLayout(picture.layout());
  auto state = std::make_unique<State>();

  if (space == static_cast<uint32_t>(cmsSigRgbData)) {
    if (IsSrgb(profile.get())) return;
    if (palette) {
      // Local to this branch: the entries are converted at once and only the resulting colours are
      // kept.
      const Transform t = MakeTransform(profile.get(), TYPE_RGB_8, TYPE_RGB_8);
      if (!t) return;
      state->palette = picture.palette();
      for (Rgb& entry : *state->palette) entry = ConvertOne(t.get(), entry, false);
      // The mark goes through the same transform as the palette, so it still equals the entry it
      // stood for after the conversion.
      if (picture.transparent()) state->mark = ConvertOne(t.get(), picture.transparentColour(), false);
      state_ = std::move(state);
      return;
    }
    const PixelLayout layout = picture.layout();
    if (layout != PixelLayout::Bits24 && layout != PixelLayout::Bits32) return;
    const bool four = layout == PixelLayout::Bits32;
    // Bitmap rows are stored blue first, hence the BGR formats. The flag has LittleCMS carry the
    // fourth byte across, since it is no colour channel.
    state->pixels = MakeTransform(profile.get(), four ? TYPE_BGRA_8 : TYPE_BGR_8, four ? TYPE_BGRA_8 : TYPE_BGR_8,
                                  four ? cmsFLAGS_COPY_ALPHA : 0);
    if (!state->pixels) return;
    if (picture.transparent()) {
      // The mark is an Rgb in red, green, blue order without a fourth byte, so the pixel transform
      // above can't be used for it.
      const Transform one = MakeTransform(profile.get(), TYPE_RGB_8, TYPE_RGB_8);
      if (one) state->mark = ConvertOne(one.get(), picture.transparentColour(), false);
    }
    state_ = std::move(state);
    return;
  }

  if (space == static_cast<uint32_t>(cmsSigGrayData) && palette) {
    for (const Rgb& entry : picture.palette()) {
      // One coloured entry is enough to give up: a grey transform sees a single component and
      // would lose the colour.
      if (entry.r != entry.g || entry.g != entry.b) return;
    }
    const Transform t = MakeTransform(profile.get(), TYPE_GRAY_8, TYPE_RGB_8);
    if (!t) return;
    state->palette = picture.palette();
    for (Rgb& entry : *state->palette) entry = ConvertOne(t.get(), entry, true);
    if (picture.transparent()) state->mark = ConvertOne(t.get(), picture.transparentColour(), true);
    state_ = std::move(state);
  }
}

SrgbConversion::~SrgbConversion() = default;

// Leaves the state unchanged, so one object serves many bands. Give each band to it once only: the
// pixels are converted in place, and a second call would convert them again.
void SrgbConversion::Apply(Bitmap& picture) const {
  if (!state_) return;
  if (state_->palette) picture.setPalette(*state_->palette);
  if (state_->pixels) ConvertPixels(picture, state_->pixels.get());
  if (state_->mark) picture.setTransparent(true, *state_->mark);
}

bool ConvertToSrgb(Bitmap& picture, std::span<const uint8_t> iccProfile) {
  if (iccProfile.empty() || picture.empty()) return false;
  const SrgbConversion conversion(iccProfile, picture);
  if (!conversion.converts()) return false;
  conversion.Apply(picture);
  return true;
}

CmykToSrgb::CmykToSrgb(std::span<const uint8_t> iccProfile, bool adobeInverted) : inverted_(adobeInverted) {
  const Profile profile = OpenProfile(iccProfile);
  if (!profile || cmsGetColorSpace(static_cast<cmsHPROFILE>(profile.get())) != cmsSigCmykData) return;
  // Inverted samples are dealt with by the _REV input format, so rows need no separate pass.
  // release() hands the transform to the raw member, and the destructor then deletes it.
  transform_ = MakeTransform(profile.get(), adobeInverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_BGR_8).release();
}

CmykToSrgb::~CmykToSrgb() {
  if (transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

void CmykToSrgb::ConvertRow(const uint8_t* cmyk, uint8_t* bgr, int width) const {
  // A negative width would turn into a huge count in the unsigned cast below.
  if (width <= 0) return;
  if (transform_) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), cmyk, bgr, static_cast<cmsUInt32Number>(width));
    return;
  }
  // inverted_ is passed only here, as the transform has the sample direction built in.
  CmykRowToBgr(cmyk, bgr, width, inverted_);
}

bool IsCmykProfile(std::span<const uint8_t> iccProfile) {
  const Profile profile = OpenProfile(iccProfile);
  return profile && cmsGetColorSpace(static_cast<cmsHPROFILE>(profile.get())) == cmsSigCmykData;
}

}  // namespace dravonel
