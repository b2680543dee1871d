#pragma once
// ThreadSanitizer cannot see the locks inside Qt, which is not built for it. Where a Qt call
// hands work to another thread and waits for it (a blocking queued call), the hand-off is
// declared here: a release on the side that hands over, an acquire on the side that takes over.
// Without ThreadSanitizer these are empty.

#if defined(__SANITIZE_THREAD__)
#define PHONE_HARVESTER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PHONE_HARVESTER_TSAN 1
#endif
#endif

#ifdef PHONE_HARVESTER_TSAN
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace tsan {

inline void Acquire([[maybe_unused]] void* address) {
#ifdef PHONE_HARVESTER_TSAN
  __tsan_acquire(address);
#endif
}

inline void Release([[maybe_unused]] void* address) {
#ifdef PHONE_HARVESTER_TSAN
  __tsan_release(address);
#endif
}

}  // namespace tsan
