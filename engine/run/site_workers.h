#pragma once
// The fetching threads of a run. Up to a limit of threads, made as the sites need them, each with
// its own PageFetcher, each making one visit at a time with every rule of the one-at-a-time
// run: the home page, the link collection, the sub-pages in queue order, the phone search. A
// failed page goes on at once: the one-at-a-time client waited up to a second after a failure
// for its pending network events, and ours has none (a request does all its work, its
// connection's tear-down included, inside PageFetcher::Get). What a visit tells goes to the
// run thread's inbox as it happens; the thread never waits for the run thread. Every request,
// each hop of a redirect included, passes the gate it is given, so that no two requests of a run
// go to one server at once and the earlier lines' requests go first.

#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "fetch/page_fetch.h"
#include "harvest/phone_search.h"
#include "run/run_controller.h"
#include "run/site_visit.h"

struct VisitSettings {
  FetchSettings fetch;
  QStringList priorityMarkers;
  NumberSearch numberSearch = NumberSearch::kPatterns;
  bool findContacts = false;  // e-mail addresses, profiles and the contacts page too
};

class SiteWorkers {
 public:
  SiteWorkers(RunController& control, VisitInbox& inbox, SharedLimits limits,
              VisitSettings settings, int limit);
  ~SiteWorkers();  // closes the pool
  SiteWorkers(const SiteWorkers&) = delete;
  SiteWorkers& operator=(const SiteWorkers&) = delete;

  // How many visits could start now (threads idle, and threads not yet made).
  int FreeWorkers() const;
  // Hands a visit to a free thread.
  void Start(VisitTask task);
  // Ends every thread once it has no visit; a visit under way ends at once when the run's stop
  // was requested. Returns once every thread has ended.
  void Close();

 private:
  class Worker;

  RunController& control_;
  VisitInbox& inbox_;
  const SharedLimits limits_;
  const VisitSettings settings_;
  const int limit_;
  mutable std::mutex mutex_;  // the threads' tasks
  std::condition_variable work_;
  bool closing_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::thread preparation_;  // readies the number search while the first pages load
};
