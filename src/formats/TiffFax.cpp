#include "formats/TiffFax.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace dravonel::tiff {
namespace {

struct Code {
  const char* bits;
  int run;
};

// ITU-T T.4 tables 2 and 3: terminating codes (runs 0-63), make-up codes
// (64-1728) and the extended make-up codes shared by both colours (1792-2560).
constexpr Code kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr Code kBlackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

constexpr Code kExtendedMakeup[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// Binary decoding tree of one colour's run-length codes.
class RunTree {
 public:
  RunTree(const Code* codes, size_t count) {
    nodes_.push_back(Node{});
    auto add = [this](const Code& c) {
      int n = 0;
      for (const char* p = c.bits; *p; ++p) {
        const int bit = *p - '0';
        if (nodes_[n].child[bit] == 0) {
          nodes_[n].child[bit] = static_cast<int>(nodes_.size());
          nodes_.push_back(Node{});
        }
        n = nodes_[n].child[bit];
      }
      nodes_[n].run = c.run;
    };
    for (size_t i = 0; i < count; ++i) add(codes[i]);
    for (const Code& c : kExtendedMakeup) add(c);
  }
  struct Node {
    int child[2] = {0, 0};
    int run = -1;
  };
  const Node& node(int i) const { return nodes_[static_cast<size_t>(i)]; }

 private:
  std::vector<Node> nodes_;
};

const RunTree& WhiteTree() {
  static const RunTree tree(kWhiteCodes, std::size(kWhiteCodes));
  return tree;
}
const RunTree& BlackTree() {
  static const RunTree tree(kBlackCodes, std::size(kBlackCodes));
  return tree;
}

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size, bool reversed) : data_(data), bits_(size * 8), reversed_(reversed) {}
  // 0 or 1; -1 past the end.
  int bit() {
    if (pos_ >= bits_) return -1;
    const uint8_t byte = data_[pos_ >> 3];
    const unsigned shift = reversed_ ? (pos_ & 7) : 7 - (pos_ & 7);
    ++pos_;
    return (byte >> shift) & 1;
  }
  bool atEnd() const { return pos_ >= bits_; }
  size_t position() const { return pos_; }
  void seek(size_t pos) { pos_ = pos; }
  void align(size_t bits) { pos_ = (pos_ + bits - 1) / bits * bits; }

 private:
  const uint8_t* data_;
  size_t bits_;
  size_t pos_ = 0;
  bool reversed_;
};

// One run of a colour: make-up codes followed by a terminating code.  -1 on error.
long ReadRun(BitReader& in, bool black) {
  const RunTree& tree = black ? BlackTree() : WhiteTree();
  long total = 0;
  for (;;) {
    int n = 0;
    while (tree.node(n).run < 0) {
      const int b = in.bit();
      if (b < 0) return -1;
      n = tree.node(n).child[b];
      if (n == 0) return -1;  // no such code
    }
    const int run = tree.node(n).run;
    total += run;
    if (total > (1L << 30)) return -1;
    if (run < 64) return total;
  }
}

// Consumes an EOL (at least 11 zero bits, then a one) if one starts here.
bool SkipEol(BitReader& in) {
  const size_t start = in.position();
  int zeros = 0;
  int b;
  while ((b = in.bit()) == 0) ++zeros;
  if (b == 1 && zeros >= 11) return true;
  in.seek(start);
  return false;
}

// Positions where the colour changes, with the first change being white to black.
using Changes = std::vector<uint32_t>;

void RenderRow(const Changes& changes, uint32_t width, uint8_t* row) {
  std::memset(row, 0, (width + 7) / 8);
  uint32_t pos = 0;
  bool black = false;
  auto fill = [&](uint32_t from, uint32_t to) {
    for (uint32_t x = from; x < to; ++x) row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
  };
  for (uint32_t c : changes) {
    c = std::min(c, width);
    if (black) fill(pos, c);
    pos = std::max(pos, c);
    black = !black;
  }
  if (black) fill(pos, width);
}

bool Decode1D(BitReader& in, uint32_t width, Changes& out) {
  out.clear();
  uint64_t pos = 0;
  bool black = false;
  while (pos < width) {
    const long run = ReadRun(in, black);
    if (run < 0) return false;
    pos += static_cast<uint64_t>(run);
    if (pos < width) out.push_back(static_cast<uint32_t>(pos));
    black = !black;
  }
  return true;
}

enum class Mode { Pass, Horizontal, Vertical, Error };

// Two-dimensional mode codes (T.4 table 4).  For vertical modes, `delta` is a1 - b1.
Mode ReadMode(BitReader& in, int& delta) {
  // 1 = V0; 011 = VR1; 010 = VL1; 001 = H; 0001 = P; 000011 = VR2; 000010 = VL2;
  // 0000011 = VR3; 0000010 = VL3.
  int zeros = 0;
  int b;
  while ((b = in.bit()) == 0) {
    if (++zeros > 6) return Mode::Error;
  }
  if (b < 0) return Mode::Error;
  switch (zeros) {
    case 0:
      delta = 0;
      return Mode::Vertical;
    case 1: {
      const int s = in.bit();
      if (s < 0) return Mode::Error;
      delta = s ? 1 : -1;
      return Mode::Vertical;
    }
    case 2:
      return Mode::Horizontal;
    case 3:
      return Mode::Pass;
    case 4: {
      const int s = in.bit();
      if (s < 0) return Mode::Error;
      delta = s ? 2 : -2;
      return Mode::Vertical;
    }
    case 5: {
      const int s = in.bit();
      if (s < 0) return Mode::Error;
      delta = s ? 3 : -3;
      return Mode::Vertical;
    }
    default:
      return Mode::Error;  // extensions (uncompressed mode) and stray EOLs
  }
}

bool Decode2D(BitReader& in, uint32_t width, Changes& ref, Changes& out) {
  // The reference line ends with imaginary changes at `width`, removed again on return.
  const size_t realChanges = ref.size();
  ref.insert(ref.end(), 3, width);
  struct Restore {
    Changes& ref;
    size_t size;
    ~Restore() { ref.resize(size); }
  } restore{ref, realChanges};
  out.clear();
  int64_t a0 = -1;
  int colour = 0;  // 0 white, 1 black
  size_t p = 0;
  while (a0 < static_cast<int64_t>(width)) {
    while (p + 2 < ref.size() && static_cast<int64_t>(ref[p]) <= a0) ++p;
    size_t i = p;
    if ((i & 1) != static_cast<size_t>(colour)) ++i;
    const int64_t b1 = ref[std::min(i, ref.size() - 2)];
    const int64_t b2 = ref[std::min(i + 1, ref.size() - 1)];
    int delta = 0;
    switch (ReadMode(in, delta)) {
      case Mode::Pass:
        a0 = b2;
        break;
      case Mode::Horizontal: {
        const int64_t start = std::max<int64_t>(a0, 0);
        const long r1 = ReadRun(in, colour != 0);
        if (r1 < 0) return false;
        const long r2 = ReadRun(in, colour == 0);
        if (r2 < 0) return false;
        const int64_t a1 = std::min<int64_t>(start + r1, width);
        const int64_t a2 = std::min<int64_t>(a1 + r2, width);
        if (a1 < width) out.push_back(static_cast<uint32_t>(a1));
        if (a2 < width) out.push_back(static_cast<uint32_t>(a2));
        a0 = a2;
        break;
      }
      case Mode::Vertical: {
        int64_t a1 = b1 + delta;
        if (a1 < std::max<int64_t>(a0, 0)) return false;
        a1 = std::min<int64_t>(a1, width);
        if (a1 < width) out.push_back(static_cast<uint32_t>(a1));
        a0 = a1;
        colour ^= 1;
        break;
      }
      case Mode::Error:
        return false;
    }
  }
  return true;
}

}  // namespace

bool DecodeFax(const uint8_t* data, size_t size, FaxMode mode, bool twoDimensional, bool reversedBits,
               uint32_t width, uint32_t rows, uint8_t* out, size_t rowBytes) {
  BitReader in(data, size, reversedBits);
  Changes reference, current;
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* row = out + static_cast<size_t>(y) * rowBytes;
    bool ok;
    if (mode == FaxMode::T4) {
      const bool eol = SkipEol(in);
      if (eol && SkipEol(in)) {
        // Return to control: the page ends here, the remaining rows stay white.
        for (uint32_t r = y; r < rows; ++r) std::memset(out + static_cast<size_t>(r) * rowBytes, 0, (width + 7) / 8);
        return true;
      }
      bool oneD = true;
      if (twoDimensional) {
        const int tag = in.bit();
        if (tag < 0) return false;
        oneD = tag == 1;
        if (oneD && SkipEol(in)) {
          // EOL + 1 repeated: return to control of a 2-D page.
          for (uint32_t r = y; r < rows; ++r) std::memset(out + static_cast<size_t>(r) * rowBytes, 0, (width + 7) / 8);
          return true;
        }
      }
      ok = oneD ? Decode1D(in, width, current) : Decode2D(in, width, reference, current);
    } else {
      if (y > 0) in.align(mode == FaxMode::ModifiedHuffmanWord ? 16 : 8);
      ok = Decode1D(in, width, current);
    }
    if (!ok) return false;
    RenderRow(current, width, row);
    std::swap(reference, current);
  }
  return true;
}

}  // namespace dravonel::tiff
