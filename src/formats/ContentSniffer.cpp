/*
 * Compares the opening bytes of a file with known signatures and names the first picture kind that
 * matches. SniffImageKind tries the fixed prefixes in turn, hands ISO media files to SniffFtyp,
 * and leaves the two-letter BMP mark to the end. Lengths are checked before bytes are read, so
 * short or empty data simply gives no kind.
 */
#include "formats/ContentSniffer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace dravonel {

namespace {

bool StartsWith(std::span<const uint8_t> data, std::string_view prefix, size_t at = 0) {
  return data.size() >= at + prefix.size() && std::memcmp(data.data() + at, prefix.data(), prefix.size()) == 0;
}

bool StartsWithIgnoringCase(std::span<const uint8_t> data, std::string_view prefix) {
  if (data.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Folds ASCII letters only, whatever the locale.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    if (lower(data[i]) != lower(static_cast<unsigned char>(prefix[i]))) return false;
  }
  return true;
}

// An ISO base media file: the brands of its leading "ftyp" box tell HEIF
// stills from AVIF.
std::optional<ImageKind> SniffFtyp(std::span<const uint8_t> data) {
  if (!StartsWith(data, "ftyp", 4) || data.size() < 16) return std::nullopt;
  const uint64_t boxSize = (uint64_t{data[0]} << 24) | (uint64_t{data[1]} << 16) | (uint64_t{data[2]} << 8) | data[3];
  // Fewer than 16 bytes cannot hold the box header, major brand and minor version; sizes 0 and 1
  // end here too.
  if (boxSize < 16) return std::nullopt;
  const size_t end = static_cast<size_t>(std::min<uint64_t>(boxSize, data.size()));
  bool heif = false;
  // A 24-byte box has its brands at 8, 16 and 20.
  for (size_t at = 8; at + 4 <= end; at += 4) {
    if (at == 12) continue;  // minor version, not a brand
    const std::string_view brand(reinterpret_cast<const char*>(data.data() + at), 4);
    // Wins at once, while a HEIF brand is only noted: a file that lists mif1 first and avif later
    // is still AVIF.
    if (brand == "avif" || brand == "avis") return ImageKind::Avif;
    if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc" ||
        brand == "hevx" || brand == "mif1" || brand == "msf1") {
      heif = true;
    }
  }
  if (heif) return ImageKind::Heif;
  return std::nullopt;
}

}  // namespace

std::optional<ImageKind> SniffImageKind(std::span<const uint8_t> data) {
  if (StartsWith(data, "\x89PNG\r\n\x1a\n")) return ImageKind::Png;
  if (StartsWith(data, "\xFF\xD8\xFF")) return ImageKind::Jpeg;
  if (StartsWith(data, "GIF87a") || StartsWith(data, "GIF89a")) return ImageKind::Gif;
  // The explicit length keeps the zero byte: a bare literal MM\0* would shrink to MM.
  if (StartsWith(data, std::string_view("II*\0", 4)) || StartsWith(data, std::string_view("MM\0*", 4))) {
    return ImageKind::Tiff;
  }
  if (StartsWith(data, "8BPS")) return ImageKind::Psd;
  if (StartsWithIgnoringCase(data, "Paint Shop Pro Image File")) return ImageKind::Psp;
  // Bytes 4 to 7 hold the RIFF length and are not compared.
  if (StartsWith(data, "RIFF") && StartsWith(data, "WEBP", 8)) return ImageKind::Webp;
  if (StartsWith(data, "\xFF\x0A") ||
      StartsWith(data, std::string_view("\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12))) {
    return ImageKind::Jxl;
  }
  if (const auto kind = SniffFtyp(data)) return kind;
  // Two letters only: checked last, and the BMP reader still decides.
  if (StartsWith(data, "BM") && data.size() >= 26) return ImageKind::Bmp;
  return std::nullopt;
}

}  // namespace dravonel
