#pragma once
// The crawl run: one worker thread per run, over the URL list of a RunView, filling a
// ResultTable. Created by a front end, started, and left to free itself when it ends.

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "fetch/page_fetch.h"
#include "run/result_table.h"
#include "run/run_view.h"

struct ScraperSettings {
  QString programFolder;  // log files and prioritymarkers.txt; without a final "/"
  FetchSettings fetch;    // the client and TLS context of every run
  int errorWaitMs = 1000; // after a failed page, time for the client to tear its connection down
};

// The key under which a site is remembered in a run: the URL with every "=" replaced by
// "!!!equals!!!", so that "key=value" always splits at the right place.
QString SiteKey(const QString& url);

class TScraper : public QThread {
 public:
  // view must live on the UI thread and outlive the run; table is written only by the run.
  TScraper(RunView* view, ResultTable* table, ScraperSettings settings);
  ~TScraper() override;

  // Stop: the run ends at its next stop checkpoint. Also ends a pause wait, so a stop button
  // calls it before it clears the pause.
  void Terminate();
  bool Terminated() const { return isInterruptionRequested(); }

  // Pause: the run holds at its next pause point until cleared or stopped.
  void SetPauseRequested(bool paused);
  bool PauseRequested() const { return pauseRequested_.load(); }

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
  std::atomic<bool> pauseRequested_{false};
  std::atomic<bool> completed_{false};
  std::atomic<bool> logFileWritten_{false};
  std::mutex pauseMutex_;
  std::condition_variable pauseChanged_;
};
