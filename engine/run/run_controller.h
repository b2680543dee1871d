#pragma once
// How the front end steers a run — pause, stop, the page limit — and the one lock under which
// the run thread and its workers share the sites in flight.
//
// Every wait of a run is a wait under this lock: the run thread waits for news, a worker for
// work, for the commit or for the end of a pause. A stop, a change of the pause and a front-end
// log line are news, and wake every waiter that subscribed to them.

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class RunController {
 public:
  explicit RunController(int pageLimit) : pageLimit_(pageLimit) {}

  // The front end's requests; callable from any thread, at any time. Each adds its log line
  // ("Включаем паузу", "Отключаем паузу, продолжаем работу", "Останавливаем работу") to the
  // run's log, where it falls among the lines the run commits.
  void Pause();
  void Resume();
  // The run ends at its next stop checkpoint; a paused run is released to get there.
  void Stop();
  // Applies to the sites that start after the change.
  void SetPageLimit(int pageLimit) { pageLimit_.store(pageLimit); }

  bool StopRequested() const { return stop_.load(); }
  bool PauseRequested() const { return pause_.load(); }
  int PageLimit() const { return pageLimit_.load(); }

  std::mutex& mutex() { return mutex_; }

  // Under the lock: the front end's log lines since the last call, time-stamped when asked for.
  QStringList TakeFrontEndLines();

  // Under the lock: wakes the run thread.
  void NotifyRunThread();
  // Under the lock: the number of notices so far; WaitForNewsSince returns once it moved on.
  std::uint64_t NewsCount() const { return news_; }
  void WaitForNewsSince(std::unique_lock<std::mutex>& lock, std::uint64_t seen);
  // The same, or until the time has passed.
  void WaitForNewsSince(std::unique_lock<std::mutex>& lock, std::uint64_t seen, int maxMs);

  // Under the lock: cv is notified with every stop and every change of the pause.
  void Subscribe(std::condition_variable* cv);
  void Unsubscribe(std::condition_variable* cv);

 private:
  void NotifyAllLocked();
  void AddFrontEndLineLocked(const QString& text);

  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> pause_{false};
  std::atomic<int> pageLimit_;
  QStringList frontEndLines_;
  std::uint64_t news_ = 0;
  std::condition_variable runThread_;
  std::vector<std::condition_variable*> subscribers_;
};
