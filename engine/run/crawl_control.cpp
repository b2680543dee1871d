/*
 * Stop and pause requests set their flag under the mutex, then bump the news count and wake the
 * run thread and every subscribed condition variable.
 */
#include "run/crawl_control.h"

#include <algorithm>

void CrawlControl::RequestStop() {
  std::lock_guard lock(mutex_);
  stop_.store(true);
  NotifyAllLocked();
}

void CrawlControl::SetPauseRequested(bool paused) {
  std::lock_guard lock(mutex_);
  pause_.store(paused);
  NotifyAllLocked();
}

void CrawlControl::NotifyRunThread() {
  ++news_;
  runThread_.notify_one();
}

// Waiting on the counter, not a flag, means news sent after NewsCount was read still ends the
// wait.
void CrawlControl::WaitForNewsSince(std::unique_lock<std::mutex>& lock, std::uint64_t seen) {
  runThread_.wait(lock, [&] { return news_ != seen; });
}

void CrawlControl::Subscribe(std::condition_variable* cv) { subscribers_.push_back(cv); }

void CrawlControl::Unsubscribe(std::condition_variable* cv) {
  subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), cv), subscribers_.end());
}

void CrawlControl::NotifyAllLocked() {
  NotifyRunThread();
  for (std::condition_variable* cv : subscribers_) cv->notify_all();
}
