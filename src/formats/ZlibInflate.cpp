/*
 * Drives zlib's inflate in a loop until the output buffer is full or the stream stops.
 */
#include "formats/ZlibInflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace dravonel {

bool InflateExactly(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  size_t done = 0;
  int rc = Z_OK;
  while (done < outSize && rc == Z_OK) {
    // zlib counts in uInt, which may be narrower than size_t, so larger buffers are passed in
    // pieces and advanced by what was consumed.
    const size_t inChunk = std::min<size_t>(inSize, std::numeric_limits<uInt>::max());
    const size_t outChunk = std::min<size_t>(outSize - done, std::numeric_limits<uInt>::max());
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(inChunk);
    z.next_out = out + done;
    z.avail_out = static_cast<uInt>(outChunk);
    rc = inflate(&z, Z_NO_FLUSH);
    const size_t used = inChunk - z.avail_in;
    in += used;
    inSize -= used;
    done += outChunk - z.avail_out;
    if (rc == Z_BUF_ERROR && inSize == 0) break;
    // Z_BUF_ERROR isn't fatal in zlib, but a round that moved neither input nor output would
    // repeat forever.
    if (rc == Z_BUF_ERROR && used == 0 && z.avail_out == outChunk) break;
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  inflateEnd(&z);
  // A stream that ends early leaves the loop with Z_STREAM_END and fails here.
  return done == outSize;
}

}  // namespace dravonel
