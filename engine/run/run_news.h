#pragma once
// What a run tells its front end, gathered under one lock until the front end takes it: the
// run never waits for a reader, and nothing crosses between the threads but through this box.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

#include "run/result_table.h"
#include "run/run_event.h"

// Where a run stands. "finished" counts the lines committed and the sites loaded ahead of the
// commit; the rows follow in list order.
struct RunProgress {
  int total = 0;
  int finished = 0;
  int committed = 0;
  // The site whose line the commit waits for while later sites are loaded ("" for none), and
  // since when, on the steady clock (SteadyClockMs).
  QString waitingFor;
  qint64 waitingSinceMs = 0;
  // The sites this run loads: one per site that a line names first, counted at the start,
  // without blank lines, lines whose site an earlier line names, and the lines an earlier run's
  // journal holds; and how many of those visits have ended. What is left of the run's time goes
  // by these: the other lines cost nothing.
  int sitesToLoad = 0;
  int sitesLoaded = 0;
};

// Milliseconds on the steady clock, as RunProgress gives them.
qint64 SteadyClockMs();

struct RunOutcome {
  enum class End {
    kCompleted,  // the run reached the end of the list ("Сбор данных завершен")
    kStopped,    // a stop ended it
    kFailed,     // an error ended it; error holds its message
  };
  End end = End::kFailed;
  QString error;
  bool logFileWritten = false;
  bool journalWritten = true;  // false when the journal could not be written (or kept)
};

// What a run has told since the last take, in the order it told it.
struct RunNews {
  QList<RunEvent> events;  // every event, typed: what counters count
  QStringList logLines;    // the same events as the log shows them, rendered once
  QList<SiteRecord> rows;
  std::optional<RunProgress> progress;  // where it stands now, when that moved
  std::optional<RunOutcome> ended;      // how it ended: the last news of a run
};

class NewsBox {
 public:
  // ready is called on the telling thread when news comes after a take.
  explicit NewsBox(std::function<void()> ready) : ready_(std::move(ready)) {}

  // Adds to the news under the lock; change gets the news to add to.
  template <typename Change>
  void Tell(const Change& change) {
    bool signal = false;
    {
      std::lock_guard lock(mutex_);
      change(news_);
      signal = !signalled_;
      signalled_ = true;
    }
    if (signal && ready_) ready_();
  }

  // Everything told since the last take; callable from any thread.
  RunNews Take() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
    return std::exchange(news_, RunNews());
  }

 private:
  std::function<void()> ready_;
  std::mutex mutex_;
  RunNews news_;
  bool signalled_ = false;
};
