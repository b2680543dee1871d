/*
 * Front-end requests change the atomic pause flag or the stop source, queue a RunEvent for the
 * run's log, and wake changed_. The run side waits in HoldWhilePaused and collects the queued
 * events with TakeFrontEndEvents.
 */
#include "run/run_controller.h"

void RunController::Pause() {
  // exchange returns the old value, so a second Pause in a row tells no event.
  if (pause_.exchange(true)) return;
  Changed(RunEvent::Kind::kPaused);
}

void RunController::Resume() {
  if (!pause_.exchange(false)) return;
  Changed(RunEvent::Kind::kResumed);
}

void RunController::Stop() {
  // Stop first, then release the pause: a thread released sees the stop at once.
  {
    std::lock_guard lock(mutex_);
    stop_.request_stop();
    pause_.store(false);
  }
  Changed(RunEvent::Kind::kStopping);
}

void RunController::EndWaits() {
  std::lock_guard lock(mutex_);
  stop_.request_stop();
  changed_.notify_all();
}

void RunController::Changed(RunEvent::Kind told) {
  {
    std::lock_guard lock(mutex_);
    frontEndEvents_.append(RunEvent::Now(told));
    changed_.notify_all();
  }
  // Called outside the lock, so the listener may call TakeFrontEndEvents, which takes mutex_
  // again.
  if (listener_) listener_();
}

bool RunController::HoldWhilePaused() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, stop_.get_token(), [this] { return !pause_.load(); });
  return !stop_.stop_requested();
}

QList<RunEvent> RunController::TakeFrontEndEvents() {
  std::lock_guard lock(mutex_);
  return std::exchange(frontEndEvents_, {});
}
