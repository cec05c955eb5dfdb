#pragma once
// One-shot zlib inflation into a buffer of known size.

#include <cstddef>
#include <cstdint>

namespace dravonel {

// Inflates the zlib stream in[0..inSize) into out until outSize bytes are
// produced.  Returns true when exactly outSize bytes came out; false when the
// stream is damaged or ends (or its input runs out) before that.  Data past
// outSize is left unread.
bool InflateExactly(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

}  // namespace dravonel
