/*
 * Keeps a run's stop and pause requests and wakes whoever waits on them. Each change is stored
 * under mutex_, counted in news_ for the run thread, and passed on to every subscribed condition
 * variable.
 */
#include "run/run_control.h"

#include <algorithm>

void RunControl::RequestStop() {
  std::lock_guard lock(mutex_);
  stop_.store(true);
  NotifyAllLocked();
}

void RunControl::SetPauseRequested(bool paused) {
  std::lock_guard lock(mutex_);
  pause_.store(paused);
  NotifyAllLocked();
}

void RunControl::NotifyRunThread() {
  ++news_;
  runThread_.notify_one();
}

void RunControl::WaitForNewsSince(std::unique_lock<std::mutex>& lock, std::uint64_t seen) {
  // Waiting on a count rather than a flag means a change that came after seen was taken ends the
  // wait at once.
  runThread_.wait(lock, [&] { return news_ != seen; });
}

void RunControl::Subscribe(std::condition_variable* cv) { subscribers_.push_back(cv); }

void RunControl::Unsubscribe(std::condition_variable* cv) {
  subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), cv), subscribers_.end());
}

void RunControl::NotifyAllLocked() {
  NotifyRunThread();
  for (std::condition_variable* cv : subscribers_) cv->notify_all();
}
