#pragma once
// ThreadSanitizer cannot see the locks inside Qt, which is not built for it. Where a Qt call
// hands work to another thread and waits for it (a blocking queued call), the hand-off is
// declared here: a release on the side that hands over, an acquire on the side that takes over.
// Without ThreadSanitizer all of this is a plain pointer.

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

// A pointer carried by a functor that Qt makes on one thread, runs on another and destroys on
// the first again. Copied in (as the functor is made): release. Take (first on the running
// side): acquire. Done (last on the running side): release. Destroyed: acquire, before the
// functor's memory goes. Its own address is the mark, so no mark is read before it is acquired.
// Carry it as the functor's only capture: the order of a closure's members is unspecified.
template <typename T>
class HandOff {
 public:
  explicit HandOff(T* payload) : payload_(payload) {}
  HandOff(const HandOff& other) : payload_(other.payload_) { Release(this); }
  HandOff& operator=(const HandOff&) = delete;
  ~HandOff() { Acquire(this); }

  T* Take() {
    Acquire(this);
    return payload_;
  }
  void Done() { Release(this); }

 private:
  T* payload_;
};

}  // namespace tsan
