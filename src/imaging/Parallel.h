#pragma once
// Worker threads of the pixel operations.

#include <functional>

namespace dravonel {

// Threads the resampler and sharpening use when a call does not say; 0 means
// one per hardware thread.  A batch that runs one file per thread sets 1.
void SetImagingThreadCount(int threads);
int ImagingThreadCount();

// Splits [0, count) into at most `threads` contiguous ranges and runs
// work(thread, begin, end) for each, the first range on the calling thread.
// `work` must not throw.  threads <= 0 means ImagingThreadCount().
void ParallelRanges(int count, int threads, const std::function<void(int, int, int)>& work);

// The number of ranges ParallelRanges uses for these arguments.
int ParallelRangeCount(int count, int threads);

}  // namespace dravonel
