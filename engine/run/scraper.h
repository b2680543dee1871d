#pragma once
// The crawl run: one run thread per run, over the lines of a RunRequest. Created by a front end,
// started, and read once it has ended.
//
// The run thread hands the sites to up to parallelSites fetching threads (SiteWorkers) and
// commits every line in list order, so that whatever the number of sites at once, the rows and
// the log equal those of the one-at-a-time run. It owns the log and the result rows, and writes
// the log file itself. What it commits is news for the front end, which takes everything that
// came meanwhile (TakeNews) a few times a second: the run never waits for it, and nothing goes
// from the run thread to the front end's but through the lock of the news. Pause, stop and the
// page limit reach the run through its RunController.

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>
#include <mutex>
#include <optional>

#include "fetch/page_fetch.h"
#include "harvest/phone_search.h"
#include "run/result_table.h"
#include "run/run_controller.h"
#include "run/run_journal.h"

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

// What a run starts from.
struct RunRequest {
  QStringList lines;  // the URL list, one entry per line, as entered
  int pageLimit = 5;  // pages per site, 1 to 99; the controller may change it during the run
  ScraperSettings settings;
  // The run journal in the program folder, which identifies its run with the program's version.
  bool keepJournal = true;
  QString programVersion;
  // A journal of this list, page limit and number search that an earlier run left unfinished:
  // its rows are taken as they are, its log comes first, and only the lines it has no row for
  // are loaded; the run goes on writing into it.
  std::optional<JournalContents> resumeFrom;
  // Asked to go on from such a journal: without one, a log line says the run starts anew.
  bool resumeAsked = false;
};

// The identity of the run a request starts, which a journal must match to be taken up again.
RunIdentity IdentityOf(const RunRequest& request);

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
  QStringList logLines;  // whole lines, time stamps made
  QList<SiteRecord> rows;
  std::optional<RunProgress> progress;  // where it stands now, when that moved
  std::optional<RunOutcome> ended;      // how it ended: the last news of a run
};

// The key under which a site is remembered in a run: the URL with every "=" replaced by
// "!!!equals!!!", so that "key=value" always splits at the right place.
QString SiteKey(const QString& url);

class TScraper : public QThread {
  Q_OBJECT

 public:
  explicit TScraper(RunRequest request);
  ~TScraper() override;

  const RunRequest& Request() const { return request_; }
  RunController& Control() { return control_; }
  const RunController& Control() const { return control_; }

  // Everything the run has told since the last take; callable from any thread.
  RunNews TakeNews();

  // Read once the news told the run's end.
  const ResultTable& Results() const { return table_; }
  const QStringList& Log() const { return log_; }
  const RunOutcome& Outcome() const { return outcome_; }
  bool CompletedNormally() const { return outcome_.end == RunOutcome::End::kCompleted; }

 signals:
  // There is news to take. Emitted on the run thread, once until the news is taken: a listener
  // connected directly (a test, a benchmark) takes it at once, before the run goes on.
  void NewsReady();

 protected:
  void run() override;  // the run itself

 private:
  class Run;
  // Adds to the news under its lock and signals it when it was taken since.
  template <typename Change>
  void Tell(const Change& change) {
    bool signal = false;
    {
      std::lock_guard lock(newsMutex_);
      change(news_);
      signal = !newsSignalled_;
      newsSignalled_ = true;
    }
    if (signal) emit NewsReady();
  }

  const RunRequest request_;
  RunController control_;
  ResultTable table_;
  QStringList log_;
  RunOutcome outcome_;
  std::mutex newsMutex_;
  RunNews news_;
  bool newsSignalled_ = false;
};
