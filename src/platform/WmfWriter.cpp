/*
 * Builds a placeable metafile in one byte vector, front to back. EncodeWmf first turns the pixel
 * sides into box sides through MetafileFrameSize and PlaceableBoxSize, then works out the lengths,
 * because the metafile header states the file's total and its largest record ahead of the records
 * themselves. The size sums and the append calls describe the same bytes and must change together.
 */
#include "platform/WmfWriter.h"

#include "platform/ImageError.h"
#include "platform/ByteOrder.h"

namespace dravonel {

namespace {

// num / den rounded to nearest, halves to the even neighbour (num >= 0, den > 0).
int64_t RoundDivEven(int64_t num, int64_t den) {
  const int64_t q = num / den, r = num % den;
  // A remainder of exactly half goes up only from an odd quotient: 12 pixels give 30480 / 96 =
  // 317.5 and so 318, while 36 pixels give 952.5 and stay at 952.
  if (2 * r > den || (2 * r == den && (q & 1))) return q + 1;
  return q;
}

constexpr int64_t kScreenDpi = 96;
constexpr int64_t kHundredthsMmPerInch = 2540;

// Record functions and constants of the Windows metafile format.
constexpr uint16_t kMetaEof = 0x0000;
constexpr uint16_t kMetaSetMapMode = 0x0103;
constexpr uint16_t kMetaSetWindowOrg = 0x020B;
constexpr uint16_t kMetaSetWindowExt = 0x020C;
constexpr uint16_t kMetaStretchDib = 0x0F43;
constexpr uint16_t kMmAnisotropic = 8;
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint16_t kDibRgbColors = 0;

}  // namespace

int64_t MetafileFrameSize(int64_t pixels) { return RoundDivEven(pixels * kHundredthsMmPerInch, kScreenDpi); }

int64_t PlaceableBoxSize(int64_t frame) { return RoundDivEven(frame * kScreenDpi, kHundredthsMmPerInch); }

std::vector<uint8_t> EncodeWmf(const Bitmap& bitmap) {
  const int w = bitmap.width(), h = bitmap.height();
  // The trip through hundredths of a millimetre rounds twice: 16 pixels become 423, which comes
  // back as 40608 / 2540 = 15.99, so 16.
  const int64_t right = PlaceableBoxSize(MetafileFrameSize(w));
  const int64_t bottom = PlaceableBoxSize(MetafileFrameSize(h));
  if (w > 32767 || h > 32767 || right > 32767 || bottom > 32767)
    throw ImageError("Picture too large for a metafile");

  std::vector<uint8_t> out;
  // Placeable header.
  AppendLe32(out, 0x9AC6CDD7u);
  AppendLe16(out, 0);
  AppendLe16(out, 0);
  AppendLe16(out, 0);
  AppendLe16(out, static_cast<uint32_t>(right));
  AppendLe16(out, static_cast<uint32_t>(bottom));
  AppendLe16(out, static_cast<uint32_t>(kScreenDpi));
  AppendLe32(out, 0);
  uint16_t checksum = 0;
  // XOR of the ten 16-bit words written so far, so it must run after the other placeable fields
  // and before the checksum itself is appended.
  for (size_t k = 0; k < 20; k += 2) checksum ^= static_cast<uint16_t>(out[k] | (out[k + 1] << 8));
  AppendLe16(out, checksum);

  // The picture as a 24-bit bottom-up DIB.
  const bool drawPicture = !bitmap.empty();
  // Rows are padded to whole 4-byte units: 5 pixels need 15 bytes and take 16.
  const uint64_t dibStride = ((uint64_t(w) * 24 + 31) / 32) * 4;
  const uint64_t dibBytes = drawPicture ? 40 + dibStride * uint64_t(h) : 0;
  // Record size and function (6 bytes), raster operation and colour use (6),
  // eight coordinates (16), then the DIB.
  const uint64_t stretchWords = (28 + dibBytes) / 2;
  // Lengths are in 16-bit words: three set-up records, the picture, the end record. A 1 x 1
  // picture has a 4-byte row, so its record takes (28 + 44) / 2 = 36 words and the file 9 + 53 =
  // 62, the placeable header not counted.
  const uint64_t recordWords = 4 + 5 + 5 + (drawPicture ? stretchWords : 0) + 3;
  const uint64_t fileWords = 9 + recordWords;
  if (fileWords > 0xFFFFFFFFu) throw ImageError("Picture too large for a metafile");
  const uint64_t maxRecord = drawPicture ? stretchWords : 5;
  out.reserve(size_t(22 + 2 * fileWords));

  // Metafile header: in memory, 9-word header, version 3.0.
  AppendLe16(out, 1);
  AppendLe16(out, 9);
  AppendLe16(out, 0x0300);
  AppendLe32(out, static_cast<uint32_t>(fileWords));
  AppendLe16(out, 0);
  AppendLe32(out, static_cast<uint32_t>(maxRecord));
  AppendLe16(out, 0);

  AppendLe32(out, 4);
  AppendLe16(out, kMetaSetMapMode);
  AppendLe16(out, kMmAnisotropic);
  AppendLe32(out, 5);
  AppendLe16(out, kMetaSetWindowOrg);
  AppendLe16(out, 0);  // y
  AppendLe16(out, 0);  // x
  AppendLe32(out, 5);
  AppendLe16(out, kMetaSetWindowExt);
  // Metafile records hold their arguments last first, hence height before width.
  AppendLe16(out, static_cast<uint32_t>(bottom));
  AppendLe16(out, static_cast<uint32_t>(right));

  if (drawPicture) {
    AppendLe32(out, static_cast<uint32_t>(stretchWords));
    AppendLe16(out, kMetaStretchDib);
    AppendLe32(out, kSrcCopy);
    AppendLe16(out, kDibRgbColors);
    AppendLe16(out, static_cast<uint32_t>(h));  // source height
    AppendLe16(out, static_cast<uint32_t>(w));  // source width
    AppendLe16(out, 0);                         // source y
    AppendLe16(out, 0);                         // source x
    AppendLe16(out, static_cast<uint32_t>(bottom));
    AppendLe16(out, static_cast<uint32_t>(right));
    AppendLe16(out, 0);  // destination y
    AppendLe16(out, 0);  // destination x
    AppendLe32(out, 40);
    AppendLe32(out, static_cast<uint32_t>(w));
    AppendLe32(out, static_cast<uint32_t>(h));
    AppendLe16(out, 1);
    AppendLe16(out, 24);
    AppendLe32(out, 0);
    AppendLe32(out, static_cast<uint32_t>(dibStride * uint64_t(h)));
    AppendLe32(out, 3780);  // 96 dpi
    AppendLe32(out, 3780);
    AppendLe32(out, 0);
    AppendLe32(out, 0);
    const size_t rowsAt = out.size();
    // Resizing zeroes the padding at the end of the rows. With three rows, picture row 0 goes to
    // slot 2, the last in the file, which gives the bottom-up order.
    out.resize(rowsAt + size_t(dibStride) * size_t(h), 0);
    for (int y = 0; y < h; ++y) RowToBgr24(bitmap, y, out.data() + rowsAt + size_t(h - 1 - y) * size_t(dibStride));
  }

  AppendLe32(out, 3);
  AppendLe16(out, kMetaEof);
  return out;
}

}  // namespace dravonel
