#include "formats/PackBits.h"

#include <algorithm>
#include <cstring>

namespace dravonel {

bool UnpackBits(const uint8_t*& in, const uint8_t* end, uint8_t* out, size_t outSize) {
  size_t done = 0;
  while (done < outSize) {
    if (in >= end) return false;
    const int header = static_cast<int8_t>(*in++);
    if (header >= 0) {
      const size_t count = static_cast<size_t>(header) + 1;
      const size_t available = static_cast<size_t>(end - in);
      const size_t take = std::min({count, outSize - done, available});
      std::memcpy(out + done, in, take);
      done += take;
      if (available < count) {
        in = end;
        return done == outSize;
      }
      in += count;
    } else if (header != -128) {
      if (in >= end) return false;
      const size_t count = static_cast<size_t>(1 - header);
      const size_t take = std::min(count, outSize - done);
      std::memset(out + done, *in++, take);
      done += take;
    }
  }
  return true;
}

}  // namespace dravonel
