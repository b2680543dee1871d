#pragma once
// How the front end steers a run — pause, stop, the page limit — and the one stop of a run.
//
// A stop is one std::stop_source: every wait of the run and its fetching threads either takes
// its token or asks StopRequested, so that a stop ends each of them at once. Pause and the
// front end's log lines are the controller's own state; the run thread learns of every change
// through the listener it sets.

#include <QList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

#include "run/run_event.h"

class RunController {
 public:
  explicit RunController(int pageLimit) : pageLimit_(pageLimit) {}

  // The front end's requests; callable from any thread, at any time. Each tells its event
  // (kPaused, kResumed, kStopping), which the run puts into its log where it falls among the
  // events it commits.
  void Pause();
  void Resume();
  // The run ends at its next stop checkpoint; a paused run is released to get there.
  void Stop();
  // Applies to the sites that start after the change.
  void SetPageLimit(int pageLimit) { pageLimit_.store(pageLimit); }

  bool StopRequested() const { return stop_.stop_requested(); }
  bool PauseRequested() const { return pause_.load(); }
  int PageLimit() const { return pageLimit_.load(); }
  std::stop_token StopToken() const { return stop_.get_token(); }

  // The run's own end, when an error ended it: every wait ends as at a stop, and no line is
  // told.
  void EndWaits();

  // Holds the calling thread while the run is paused. False when a stop came (before or
  // during the wait): the caller ends its work there.
  bool HoldWhilePaused();

  // The front end's events since the last call.
  QList<RunEvent> TakeFrontEndEvents();
  // Called after every change (on the changing thread); set before the run starts.
  void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

 private:
  void Changed(RunEvent::Kind told);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::stop_source stop_;
  std::atomic<bool> pause_{false};
  std::atomic<int> pageLimit_;
  QList<RunEvent> frontEndEvents_;
  std::function<void()> listener_;
};
