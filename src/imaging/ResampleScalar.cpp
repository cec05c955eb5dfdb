// The resampler's scalar loops: the colour passes and the alpha path.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/ResampleRows.h"

// Contraction would fuse products the weights round on their own.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace dravonel::resample {


// Computes the resampler's weighted sums one value at a time, for 24-bit colour and for 32-bit
// pictures with alpha. The colour passes round to bytes after each direction, while the alpha
// passes hand premultiplied floats from the first to the second and round only at the end. In both
// pairs the horizontal pass must already have filled the intermediate rows that the vertical table
// names.
void HorizontalScalar(const Bitmap& source, Intermediate& mid, const ContributorTable& table, int y0, int y1) {
  const int destWidth = mid.width;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* in = source.row(y);
    uint8_t* out = mid.row(y);
    for (int i = 0; i < destWidth; ++i) {
      float b = 0.0f, g = 0.0f, r = 0.0f;
      for (int k = table.start[i]; k < table.start[i + 1]; ++k) {
        const uint8_t* p = in + static_cast<size_t>(table.index[k]) * 3;
        const float w = table.weight[k];
        b = std::fmaf(w, static_cast<float>(p[0]), b);
        g = std::fmaf(w, static_cast<float>(p[1]), g);
        r = std::fmaf(w, static_cast<float>(p[2]), r);
      }
      // Overshoot is cut here, before the vertical pass sees it: a sum of 280.5 goes on as 255. An
      // empty list leaves the sums at 0, which is black.
      out[3 * i] = ClampRound(b);
      out[3 * i + 1] = ClampRound(g);
      out[3 * i + 2] = ClampRound(r);
    }
  }
}

void VerticalScalar(const Intermediate& mid, const RowsOut& dest, const ContributorTable& table, int r0, int r1) {
  // Only the picture's own bytes are made; the padding of the intermediate rows is not copied to
  // the destination.
  const size_t rowBytes = static_cast<size_t>(mid.width) * 3;
  for (int r = r0; r < r1; ++r) {
    uint8_t* out = dest.row(r);
    const int first = table.start[r];
    const int last = table.start[r + 1];
    for (size_t x = 0; x < rowBytes; ++x) {
      float acc = 0.0f;
      for (int k = first; k < last; ++k) {
        acc = std::fmaf(table.weight[k], static_cast<float>(mid.row(table.index[k])[x]), acc);
      }
      out[x] = ClampRound(acc);
    }
  }
}

// Each list's weights scaled to sum 1: the colour resampler's unnormalised
// weights would leave stripes of partial transparency in opaque areas.
ContributorTable AlphaWeights(ContributorTable table) {
  // `start` has one entry more than there are lists; writing the test as i + 1 also keeps an empty
  // `start` from wrapping around.
  for (size_t i = 0; i + 1 < table.start.size(); ++i) {
    double sum = 0.0;
    for (int32_t k = table.start[i]; k < table.start[i + 1]; ++k) sum += table.weight[static_cast<size_t>(k)];
    // An empty list, or one whose weights cancel out, has no scale to divide by and stays as it
    // is.
    if (sum == 0.0) continue;
    for (int32_t k = table.start[i]; k < table.start[i + 1]; ++k) {
      // Weights 0.5, 0.5 and 0.25 sum to 1.25 and become 0.4, 0.4 and 0.2.
      table.weight[static_cast<size_t>(k)] = static_cast<float>(table.weight[static_cast<size_t>(k)] / sum);
    }
  }
  return table;
}

void AlphaHorizontal(const Bitmap& source, AlphaIntermediate& mid, const ContributorTable& columns, int y0, int y1) {
  const int sourceWidth = source.width();
  const int destWidth = mid.width;
  // One row of scratch, overwritten in full for each source row.
  std::vector<float> premultiplied(static_cast<size_t>(sourceWidth) * 4);
  for (int y = y0; y < y1; ++y) {
    const uint8_t* in = source.row(y);
    for (size_t x = 0; x < static_cast<size_t>(sourceWidth); ++x) {
      const float a = static_cast<float>(in[4 * x + 3]);
      // Colour 200 at alpha 128 becomes about 100.4. Multiplying before dividing gives an opaque
      // pixel its colour back exactly.
      for (size_t c = 0; c < 3; ++c) premultiplied[4 * x + c] = static_cast<float>(in[4 * x + c]) * a / 255.0f;
      premultiplied[4 * x + 3] = a;
    }
    float* out = mid.row(y);
    for (int i = 0; i < destWidth; ++i) {
      float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int k = columns.start[i]; k < columns.start[i + 1]; ++k) {
        const float* p = premultiplied.data() + static_cast<size_t>(columns.index[k]) * 4;
        const float w = columns.weight[k];
        for (int c = 0; c < 4; ++c) acc[c] = std::fmaf(w, p[c], acc[c]);
      }
      // Stored without clamping or rounding, so values may lie below 0 or above 255 until
      // AlphaVertical.
      std::memcpy(out + 4 * static_cast<size_t>(i), acc, sizeof acc);
    }
  }
}

void AlphaVertical(const AlphaIntermediate& mid, const RowsOut& dest, const ContributorTable& rows, int r0, int r1) {
  const int destWidth = mid.width;
  for (int r = r0; r < r1; ++r) {
    uint8_t* out = dest.row(r);
    for (size_t x = 0; x < static_cast<size_t>(destWidth); ++x) {
      float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int k = rows.start[r]; k < rows.start[r + 1]; ++k) {
        const float* p = mid.row(rows.index[k]) + 4 * x;
        const float w = rows.weight[k];
        for (int c = 0; c < 4; ++c) acc[c] = std::fmaf(w, p[c], acc[c]);
      }
      // Ringing filters can overshoot: alpha is clamped first, and a colour
      // brighter than its alpha allows is clamped by ClampRound.
      const uint8_t alpha = ClampRound(acc[3]);
      out[4 * x + 3] = alpha;
      const float coverage = std::clamp(acc[3], 0.0f, 255.0f);
      for (int c = 0; c < 3; ++c) {
        // Undoes the premultiplication with the unrounded alpha: a sum of 64 at coverage 128 gives
        // 127.5, stored as 128. Testing the rounded alpha first avoids dividing by zero and makes
        // pixels whose alpha rounds to 0 black.
        out[4 * x + c] = alpha == 0 ? 0 : ClampRound(acc[c] * 255.0f / coverage);
      }
    }
  }
}

}  // namespace dravonel::resample
