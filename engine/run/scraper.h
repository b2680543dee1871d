#pragma once
// The crawl run: one run thread per run, over the URL list of a RunView, filling a ResultTable.
// Created by a front end, started, and left to free itself when it ends.
//
// The run thread reads the list, hands the sites to up to parallelSites fetching threads
// (SiteWorkers) and commits every line in list order through the UI steps, so that whatever
// the number of sites at once, the views and files equal those of the one-at-a-time run.

#include <QString>
#include <QThread>
#include <atomic>

#include "fetch/page_fetch.h"
#include "harvest/phone_search.h"
#include "run/crawl_control.h"
#include "run/result_table.h"
#include "run/run_view.h"

// How many sites a run loads at once: 1 is the one-at-a-time run.
constexpr int kMinParallelSites = 1;
constexpr int kMaxParallelSites = 64;
constexpr int kDefaultParallelSites = 8;

struct ScraperSettings {
  QString programFolder;   // log files and prioritymarkers.txt; without a final "/"
  FetchSettings fetch;     // the client and TLS context of every fetching thread
  int errorWaitMs = 1000;  // after a failed page, time for the client to tear its connection down
  int parallelSites = kDefaultParallelSites;  // held within the bounds above
  NumberSearch numberSearch = NumberSearch::kPatterns;  // the finders of every page's numbers
};

// The key under which a site is remembered in a run: the URL with every "=" replaced by
// "!!!equals!!!", so that "key=value" always splits at the right place.
QString SiteKey(const QString& url);

class TScraper : public QThread {
 public:
  // view must live on the UI thread and outlive the run; table is written only by the run.
  TScraper(RunView* view, ResultTable* table, ScraperSettings settings);
  ~TScraper() override;

  // Stop: requests in flight are aborted and the run ends at its next stop checkpoint. Also
  // ends a pause wait, so a stop button calls it before it clears the pause.
  void Terminate();
  bool Terminated() const { return isInterruptionRequested(); }

  // Pause: the run holds at its next pause point until cleared or stopped.
  void SetPauseRequested(bool paused);
  bool PauseRequested() const { return control_.PauseRequested(); }

  // True once the run has reached its normal end ("Сбор данных завершен"); read after it ended.
  bool CompletedNormally() const { return completed_.load(); }

  // True once the run's finishing step has written the log file; read after the run ended.
  bool LogFileWritten() const { return logFileWritten_.load(); }

 protected:
  void run() override;  // the run itself

 private:
  class Run;
  RunView* view_;
  ResultTable* table_;
  ScraperSettings settings_;
  CrawlControl control_;
  std::atomic<bool> completed_{false};
  std::atomic<bool> logFileWritten_{false};
};
