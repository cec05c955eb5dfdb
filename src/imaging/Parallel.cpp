/*
 * Splits a count of items into contiguous, nearly equal ranges and runs them on newly started
 * threads plus the calling one, returning once all are done; a process-wide atomic count applies
 * where a call names none.
 */
#include "imaging/Parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace dravonel {

namespace {
std::atomic<int> g_threads{0};
}

void SetImagingThreadCount(int threads) { g_threads.store(std::max(threads, 0)); }

int ImagingThreadCount() {
  const int set = g_threads.load();
  if (set > 0) return set;
  // hardware_concurrency() may return 0 when the number is unknown, hence the floor of 1.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int ParallelRangeCount(int count, int threads) {
  if (threads <= 0) threads = ImagingThreadCount();
  return std::max(1, std::min(threads, count));
}

void ParallelRanges(int count, int threads, const std::function<void(int, int, int)>& work) {
  if (count <= 0) return;
  const int parts = ParallelRangeCount(count, threads);
  // Computed in 64 bits, as count * part can exceed an int. Ten items in 4 parts start at 0, 2, 5
  // and 7, and begin_of(4) gives the end, 10.
  auto begin_of = [&](int part) { return static_cast<int>(static_cast<long long>(count) * part / parts); };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(parts - 1));
  int started = 1;
  try {
    for (; started < parts; ++started) {
      workers.emplace_back(work, started, begin_of(started), begin_of(started + 1));
    }
  } catch (...) {
    // No more threads to be had: the calling thread takes the ranges left over.
  }
  work(0, 0, begin_of(1));
  for (int part = started; part < parts; ++part) work(part, begin_of(part), begin_of(part + 1));
  // A thread still joinable when destroyed would end the program.
  for (auto& worker : workers) worker.join();
}

}  // namespace dravonel
