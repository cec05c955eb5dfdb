// Peak memory and time of turning a huge PNG into a thumbnail: the whole path
// (DecodeSource, then ProcessPicture) against the banded one (LoadShrunk,
// then ProcessResizedPicture).  Each run forks a child of its own, so that
// its peak resident size (from wait4) is that path's alone; the children
// also report a hash of the output, which must be the same for both paths.
//
//   banded_load_bench                          a 30000 x 20000 RGB PNG made once
//                                              in out/banded/ beside the program, to 1000 px
//   banded_load_bench --write-png FILE W H     the test PNG alone (banded_load_compare.sh)
//
// DRAVONEL_BENCH_BANDED_FILE names another PNG or JPEG to use; the output is
// 1000 px on the longer side, Mitchell, JPEG quality 80.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "batch/BandedLoad.h"
#include "batch/FileSteps.h"
#include "formats/ImageDispatch.h"

namespace {

using namespace dravonel;
namespace fs = std::filesystem;

void PutBe32(std::ofstream& out, uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  out.write(b, 4);
}

void WriteChunk(std::ofstream& out, const char* type, const uint8_t* body, size_t size) {
  PutBe32(out, static_cast<uint32_t>(size));
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (size) crc = crc32(crc, body, static_cast<uInt>(size));
  out.write(type, 4);
  out.write(reinterpret_cast<const char*>(body), static_cast<std::streamsize>(size));
  PutBe32(out, static_cast<uint32_t>(crc));
}

// A photo-like RGB PNG written row by row, never whole in memory: smooth
// colour fields, with grain on a sixteenth of the rows so that it compresses
// to about a tenth (some 180 MB at 30000 x 20000) rather than to nothing.
int WritePng(const std::string& path, int width, int height) {
  if (width < 1 || height < 1) return 2;
  std::ofstream out(path, std::ios::binary);
  if (!out) return 1;
  out.write("\x89PNG\r\n\x1a\n", 8);
  uint8_t ihdr[13] = {};
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (24 - 8 * i));
  }
  ihdr[8] = 8;  // depth
  ihdr[9] = 2;  // RGB
  WriteChunk(out, "IHDR", ihdr, sizeof ihdr);

  std::vector<std::array<int, 3>> across(static_cast<size_t>(width)), down(static_cast<size_t>(height));
  for (size_t x = 0; x < across.size(); ++x) {
    across[x] = {static_cast<int>(70 * std::sin(x * 0.0009)), static_cast<int>(60 * std::cos(x * 0.0013)),
                 static_cast<int>(50 * std::sin(x * 0.0021 + 1))};
  }
  for (size_t y = 0; y < down.size(); ++y) {
    down[y] = {static_cast<int>(50 * std::cos(y * 0.0011)), static_cast<int>(60 * std::sin(y * 0.0017)),
               static_cast<int>(70 * std::cos(y * 0.0007 + 2))};
  }
  z_stream zs{};
  if (deflateInit(&zs, 3) != Z_OK) return 1;
  std::vector<uint8_t> row(1 + static_cast<size_t>(width) * 3), compressed(1 << 20);
  std::mt19937 rng(7);
  for (int y = 0; y < height; ++y) {
    row[0] = 1;  // Sub: each byte less its left neighbour
    const bool grain = (y / 32) % 16 == 0;
    int previous[3] = {0, 0, 0};
    for (size_t x = 0; x < across.size(); ++x) {
      const uint32_t noise = grain ? rng() : 0;
      for (size_t c = 0; c < 3; ++c) {
        int v = 128 + across[x][c] + down[static_cast<size_t>(y)][c] + static_cast<int>((noise >> (8 * c)) & 3);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        row[1 + 3 * x + c] = static_cast<uint8_t>(v - previous[c]);
        previous[c] = v;
      }
    }
    zs.next_in = row.data();
    zs.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      zs.next_out = compressed.data();
      zs.avail_out = static_cast<uInt>(compressed.size());
      rc = deflate(&zs, flush);
      const size_t produced = compressed.size() - zs.avail_out;
      if (produced) WriteChunk(out, "IDAT", compressed.data(), produced);
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }
  deflateEnd(&zs);
  WriteChunk(out, "IEND", nullptr, 0);
  return out ? 0 : 1;
}

std::string TestFile() {
  if (const char* named = std::getenv("DRAVONEL_BENCH_BANDED_FILE")) return named;
  // Beside the program, in the build tree, wherever it is run from.
  const fs::path folder = fs::canonical("/proc/self/exe").parent_path() / "out" / "banded";
  const fs::path file = folder / "huge-30000x20000.png";
  if (!fs::exists(file)) {
    fs::create_directories(folder);
    std::fprintf(stderr, "making %s\n", file.c_str());
    if (WritePng(file.string() + ".part", 30000, 20000) != 0) return {};
    fs::rename(file.string() + ".part", file);
  }
  return file.string();
}

FileInputs Thumbnail() {
  FileInputs in;
  in.resize.rule = SizeMode::PixelsKeepAspect;
  in.resize.value = "1000";
  in.resize.filter = static_cast<int32_t>(ResampleFilter::Mitchell);
  in.encode.target = OutputTarget::Jpg;
  in.encode.quality = 80;
  return in;
}

uint64_t Fnv(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// One path in the child: the output's hash, or 0 on failure.
uint64_t RunPath(const std::string& file, bool banded, int threads) {
  const FileInputs in = Thumbnail();
  const LoadedSource source = ReadSource(file, PathExtension(file));
  std::string damage;
  if (banded) {
    std::optional<Bitmap> shrunk = LoadShrunk(source, in, threads, &damage);
    if (!shrunk) return 0;
    return Fnv(ProcessResizedPicture(std::move(*shrunk), source, in, nullptr, nullptr).encoded);
  }
  const LoadPlan plan = PlanLoad(in, source, threads);
  Bitmap picture = DecodeSource(source, &damage, plan.decode);
  return Fnv(ProcessPicture(std::move(picture), source, in, nullptr, nullptr, threads, plan.uprightSize).encoded);
}

void BM_ThumbnailOfHugePicture(benchmark::State& state) {
  const std::string file = TestFile();
  if (file.empty()) return state.SkipWithError("cannot make the test picture");
  const bool banded = state.range(0) != 0;
  const int threads = static_cast<int>(state.range(1));
  for (auto _ : state) {
    int link[2];
    if (pipe(link) != 0) return state.SkipWithError("pipe");
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
      close(link[0]);
      uint64_t hash = 0;
      try {
        hash = RunPath(file, banded, threads);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
      }
      const ssize_t written = write(link[1], &hash, sizeof hash);
      _exit(written == sizeof hash ? 0 : 1);
    }
    close(link[1]);
    uint64_t hash = 0;
    const ssize_t got = read(link[0], &hash, sizeof hash);
    close(link[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (got != sizeof hash || hash == 0 || status != 0) return state.SkipWithError("the path failed or fell back");
    state.SetIterationTime(static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
    state.counters["cpu_s"] = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    state.counters["output_hash_low"] = static_cast<double>(hash & 0xFFFFFF);
  }
}
// {banded, threads}
BENCHMARK(BM_ThumbnailOfHugePicture)
    ->ArgNames({"banded", "threads"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--write-png") == 0) {
    return WritePng(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
