#pragma once
// The stop and pause requests of a run, and the one lock under which the run thread and its
// workers share the sites in flight. Every wait of a run is a wait under this lock: the run
// thread waits for news, a worker for work, for the commit or for the end of a pause. A stop or
// a change of the pause is news, and wakes every waiter that subscribed to it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class CrawlControl {
 public:
  // The front end's requests; callable from any thread, at any time.
  void RequestStop();
  void SetPauseRequested(bool paused);
  bool StopRequested() const { return stop_.load(); }
  bool PauseRequested() const { return pause_.load(); }

  std::mutex& mutex() { return mutex_; }

  // Under the lock: wakes the run thread.
  void NotifyRunThread();
  // Under the lock: the number of notices so far; WaitForNewsSince returns once it moved on.
  std::uint64_t NewsCount() const { return news_; }
  void WaitForNewsSince(std::unique_lock<std::mutex>& lock, std::uint64_t seen);

  // Under the lock: cv is notified with every stop and every change of the pause.
  void Subscribe(std::condition_variable* cv);
  void Unsubscribe(std::condition_variable* cv);

 private:
  void NotifyAllLocked();

  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> pause_{false};
  std::uint64_t news_ = 0;
  std::condition_variable runThread_;
  std::vector<std::condition_variable*> subscribers_;
};
