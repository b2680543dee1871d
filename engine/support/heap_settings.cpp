#include "support/heap_settings.h"

#include <algorithm>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heap_settings {

void KeepPageMemoryForReuse() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    // Each arena keeps up to the trim threshold for reuse; with dozens of fetching threads the
    // default number of arenas (eight a core) would keep hundreds of megabytes. Two a core
    // spare the memory and leave the threads no lock to wait on: they spend their time on the
    // network.
    mallopt(M_ARENA_MAX, static_cast<int>(2 * std::max(1U, std::thread::hardware_concurrency())));
  });
#endif
}

}  // namespace heap_settings
