#include "support/heap_settings.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heap_settings {

void KeepPageMemoryForReuse() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
  });
#endif
}

}  // namespace heap_settings
