#include "support/TestSupport.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace dravonel::test {

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() / ("dravonel-test-" + std::to_string(rd()));
    if (fs::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

fs::path TestDataDir() {
  fs::path p = DRAVONEL_TESTDATA_DIR;
  std::error_code ec;
  if (!fs::is_directory(p, ec)) return {};
  return fs::weakly_canonical(p, ec);
}

fs::path FixturesDir() { return fs::path(DRAVONEL_FIXTURES_DIR); }
fs::path SourceDir() { return fs::path(DRAVONEL_SOURCE_DIR); }

std::string ErrorOf(Reader read, std::span<const uint8_t> data, ImageErrorKind* kind) {
  try {
    read(data, DecodeLimits{});
  } catch (const ImageError& e) {
    if (kind) *kind = e.kind();
    return e.what();
  }
  return "";
}

std::string ErrorOf(WarningReader read, std::span<const uint8_t> data, ImageErrorKind* kind) {
  try {
    read(data, DecodeLimits{}, nullptr);
  } catch (const ImageError& e) {
    if (kind) *kind = e.kind();
    return e.what();
  }
  return "";
}

bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + ShellQuote(name) + " >/dev/null 2>&1").c_str()) == 0;
}

int RunCommand(const std::string& command) {
  const int rc = std::system(command.c_str());
  if (rc == -1) return -1;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

std::string CommandOutput(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  const int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
  return out;
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

namespace {
int ReadPnmNumber(std::istream& in) {
  int c = in.get();
  while (c != EOF) {
    if (c == '#') {
      while (c != EOF && c != '\n') c = in.get();
    } else if (!std::isspace(c)) {
      break;
    }
    c = in.get();
  }
  int v = 0;
  bool any = false;
  while (c != EOF && std::isdigit(c)) {
    v = v * 10 + (c - '0');
    any = true;
    c = in.get();
  }
  if (!any) throw std::runtime_error("bad PNM header");
  return v;
}
}  // namespace

Bitmap ReadPnm(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  char magic[2];
  in.read(magic, 2);
  if (magic[0] != 'P' || (magic[1] != '6' && magic[1] != '5')) throw std::runtime_error("not a binary PPM/PGM");
  const bool grey = magic[1] == '5';
  const int w = ReadPnmNumber(in), h = ReadPnmNumber(in), maxv = ReadPnmNumber(in);
  if (maxv != 255) throw std::runtime_error("PNM depth must be 255");
  Bitmap bmp(w, h, PixelLayout::Bits24);
  std::vector<uint8_t> line(static_cast<size_t>(w) * (grey ? 1 : 3));
  for (int y = 0; y < h; ++y) {
    in.read(reinterpret_cast<char*>(line.data()), static_cast<std::streamsize>(line.size()));
    if (!in) throw std::runtime_error("short PNM");
    uint8_t* row = bmp.row(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t r = grey ? line[x] : line[3 * x], g = grey ? line[x] : line[3 * x + 1],
                    b = grey ? line[x] : line[3 * x + 2];
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
  return bmp;
}

void WritePpm(const Bitmap& bitmap, const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << bitmap.width() << " " << bitmap.height() << "\n255\n";
  std::vector<uint8_t> bgr(static_cast<size_t>(bitmap.width()) * 3), rgb(bgr.size());
  for (int y = 0; y < bitmap.height(); ++y) {
    RowToBgr24(bitmap, y, bgr.data());
    for (int x = 0; x < bitmap.width(); ++x) {
      rgb[3 * x] = bgr[3 * x + 2];
      rgb[3 * x + 1] = bgr[3 * x + 1];
      rgb[3 * x + 2] = bgr[3 * x];
    }
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  }
}

Bitmap DecodeWithImageMagick(const fs::path& path) {
  TempDir tmp;
  const fs::path out = tmp / "ref.ppm";
  const std::string cmd = "convert " + ShellQuote(path.string() + "[0]") +
                          " -alpha off -depth 8 " + ShellQuote("ppm:" + out.string()) + " 2>/dev/null";
  if (RunCommand(cmd) != 0) throw std::runtime_error("ImageMagick could not decode " + path.string());
  return ReadPnm(out);
}

::testing::AssertionResult SamePixels(const Bitmap& expected, const Bitmap& actual, int tolerance) {
  if (expected.width() != actual.width() || expected.height() != actual.height()) {
    return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << ", expected "
                                         << expected.width() << "x" << expected.height();
  }
  int reported = 0;
  long mismatches = 0;
  std::ostringstream msg;
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      const Rgb e = expected.pixel(x, y), a = actual.pixel(x, y);
      if (std::abs(e.r - a.r) > tolerance || std::abs(e.g - a.g) > tolerance || std::abs(e.b - a.b) > tolerance) {
        ++mismatches;
        if (reported++ < 5) {
          msg << " (" << x << "," << y << "): got " << int{a.r} << "," << int{a.g} << "," << int{a.b} << " expected "
              << int{e.r} << "," << int{e.g} << "," << int{e.b} << ";";
        }
      }
    }
  }
  if (mismatches) return ::testing::AssertionFailure() << mismatches << " pixels differ:" << msg.str();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameBitmap(const Bitmap& expected, const Bitmap& actual) {
  if (expected.width() != actual.width() || expected.height() != actual.height() ||
      expected.layout() != actual.layout()) {
    return ::testing::AssertionFailure() << actual.width() << "x" << actual.height() << " layout "
                                         << static_cast<int>(actual.layout()) << ", expected " << expected.width()
                                         << "x" << expected.height() << " layout "
                                         << static_cast<int>(expected.layout());
  }
  if (expected.palette() != actual.palette()) return ::testing::AssertionFailure() << "palettes differ";
  if (expected.hasAlpha() != actual.hasAlpha()) return ::testing::AssertionFailure() << "alpha flags differ";
  if (expected.transparent() != actual.transparent() ||
      (expected.transparent() && expected.transparentColour() != actual.transparentColour())) {
    return ::testing::AssertionFailure() << "transparency marks differ";
  }
  for (int y = 0; y < expected.height(); ++y) {
    const uint8_t* e = expected.row(y);
    const uint8_t* a = actual.row(y);
    for (size_t i = 0; i < expected.stride(); ++i) {
      if (e[i] != a[i]) {
        return ::testing::AssertionFailure() << "row " << y << " byte " << i << ": " << int{a[i]} << ", expected "
                                             << int{e[i]};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace dravonel::test

// ---- Pillow as a reference decoder (added with the BMP/ICO/WMF codecs) ----
namespace dravonel::test {

std::string PillowPython() {
  static const std::string found = [] {
    // The system interpreter first: a python3 shim earlier on PATH may lack Pillow and be slow to say so.
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      if (RunCommand(std::string(candidate) + " -c 'import PIL.Image' >/dev/null 2>&1") == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return found;
}

Bitmap DecodeWithPillow(const fs::path& path, bool overWhite) {
  const std::string python = PillowPython();
  if (python.empty()) throw std::runtime_error("Pillow is not installed");
  TempDir tmp;
  const fs::path out = tmp / "ref.ppm";
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.load()\n"
      "if sys.argv[3] == '1':\n"
      "    im = im.convert('RGBA')\n"
      "    bg = Image.new('RGBA', im.size, (255, 255, 255, 255))\n"
      "    im = Image.alpha_composite(bg, im)\n"
      "im.convert('RGB').save(sys.argv[2], 'PPM')\n";
  const fs::path scriptPath = tmp / "decode.py";
  WriteFileBytes(scriptPath, std::vector<uint8_t>(script.begin(), script.end()));
  const std::string cmd = python + " " + ShellQuote(scriptPath.string()) + " " + ShellQuote(path.string()) + " " +
                          ShellQuote(out.string()) + (overWhite ? " 1" : " 0") + " 2>/dev/null";
  if (RunCommand(cmd) != 0) throw std::runtime_error("Pillow could not decode " + path.string());
  return ReadPnm(out);
}

}  // namespace dravonel::test
