#pragma once
// The fetching threads of a run. Up to a limit of threads, made as the sites need them, each with
// its own PageFetcher, each making one SiteVisit at a time with every rule of the one-at-a-time
// run: the home page, the link collection, the sub-pages in queue order, the error wait after a
// failed page (which holds only that thread), the phone search. Every request, each hop of a
// redirect included, passes the run's ServerGate, so that no two requests of a run go to one
// server at once and the earlier lines' requests go first.
//
// The pool lives on the run thread; Start and FreeWorkers are called under RunController's lock.

#include <QStringList>
#include <memory>
#include <vector>

#include "fetch/page_fetch.h"
#include "fetch/server_gate.h"
#include "harvest/phone_search.h"
#include "run/run_controller.h"
#include "run/site_visit.h"

struct VisitSettings {
  FetchSettings fetch;
  int errorWaitMs = 1000;
  QStringList priorityMarkers;
  NumberSearch numberSearch = NumberSearch::kPatterns;
};

class SiteWorkers {
 public:
  SiteWorkers(RunController& control, VisitSettings settings, int limit);
  ~SiteWorkers();  // closes the pool
  SiteWorkers(const SiteWorkers&) = delete;
  SiteWorkers& operator=(const SiteWorkers&) = delete;

  // Under the lock: how many visits could start now (threads idle, and threads not yet made).
  int FreeWorkers() const;
  // Under the lock: hands a queued visit to a free thread.
  void Start(const std::shared_ptr<SiteVisit>& visit);
  // Without the lock: ends every thread. Requests in flight are aborted, waits are cut short,
  // visits not finished end as stopped. Returns once every thread has ended.
  void Close();

 private:
  class Worker;
  friend class Worker;

  bool Closing() const { return closing_.load(); }

  RunController& control_;
  const VisitSettings settings_;
  const int limit_;
  std::atomic<bool> closing_{false};
  // Before the threads, which use them until they end.
  ServerGate gate_;
  BodyBudget bodyBudget_;
  std::vector<std::unique_ptr<Worker>> workers_;
};
