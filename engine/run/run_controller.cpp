#include "run/run_controller.h"

#include <algorithm>
#include <chrono>

#include "run/log_line.h"

void RunController::Pause() {
  std::lock_guard lock(mutex_);
  if (pause_.load()) return;
  pause_.store(true);
  AddFrontEndLineLocked(QStringLiteral("Включаем паузу"));
  NotifyAllLocked();
}

void RunController::Resume() {
  std::lock_guard lock(mutex_);
  if (!pause_.load()) return;
  pause_.store(false);
  AddFrontEndLineLocked(QStringLiteral("Отключаем паузу, продолжаем работу"));
  NotifyAllLocked();
}

void RunController::Stop() {
  std::lock_guard lock(mutex_);
  // Stop first, then release the pause: a worker woken by the release sees the stop at once.
  stop_.store(true);
  pause_.store(false);
  AddFrontEndLineLocked(QStringLiteral("Останавливаем работу"));
  NotifyAllLocked();
}

QStringList RunController::TakeFrontEndLines() { return std::exchange(frontEndLines_, {}); }

void RunController::AddFrontEndLineLocked(const QString& text) {
  frontEndLines_.append(log_line::Stamped(text));
}

void RunController::NotifyRunThread() {
  ++news_;
  runThread_.notify_one();
}

void RunController::WaitForNewsSince(std::unique_lock<std::mutex>& lock, std::uint64_t seen) {
  runThread_.wait(lock, [&] { return news_ != seen; });
}

void RunController::WaitForNewsSince(std::unique_lock<std::mutex>& lock, std::uint64_t seen,
                                     int maxMs) {
  runThread_.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return news_ != seen; });
}

void RunController::Subscribe(std::condition_variable* cv) { subscribers_.push_back(cv); }

void RunController::Unsubscribe(std::condition_variable* cv) {
  subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), cv), subscribers_.end());
}

void RunController::NotifyAllLocked() {
  NotifyRunThread();
  for (std::condition_variable* cv : subscribers_) cv->notify_all();
}
