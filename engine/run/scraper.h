#pragma once
// The crawl run: one run thread per run, over the lines of a RunRequest. Created by a front end,
// started, and read once it has ended.
//
// The run thread reads the list ahead (SiteScheduler), hands the sites to up to parallelSites
// fetching threads, and commits every line in list order (LineCommit), so that whatever the
// number of sites at once, the rows and the log equal those of the one-at-a-time run. What it
// commits is kept and told by its RunRecorder: the log, the log file, the journal, page.html
// and the news, which a front end takes (TakeNews) a few times a second. Pause, stop and the
// page limit reach the run through its RunController.
//
// A list line's way to its row: the scheduler reads it (trimmed, "https://" in front, its site
// key) and, when it is the first of its site, queues its visit; a fetching thread makes the
// visit and posts its events and outcome to the run thread's inbox; the commit takes the posts,
// and when the line is at the head of the list, tells its events and commits its row; the
// recorder writes both to the log, the log file, the journal and the news.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QThread>
#include <mutex>
#include <optional>

#include "fetch/page_fetch.h"
#include "harvest/phone_search.h"
#include "run/result_table.h"
#include "run/run_controller.h"
#include "run/run_journal.h"
#include "run/run_news.h"
#include "run/site_visit.h"

// How many sites a run loads at once: 1 is the one-at-a-time run.
constexpr int kMinParallelSites = 1;
constexpr int kMaxParallelSites = 64;
constexpr int kDefaultParallelSites = 8;

struct ScraperSettings {
  QString programFolder;   // log files and prioritymarkers.txt; without a final "/"
  FetchSettings fetch;     // the client and TLS context of every fetching thread
  int parallelSites = kDefaultParallelSites;  // held within the bounds above
  NumberSearch numberSearch = NumberSearch::kPatterns;  // the finders of every page's numbers
  // Whether each page is also searched for e-mail addresses and profiles, and each home page for
  // the site's contacts page (harvest/contacts.h).
  bool findContacts = false;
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
  // Files of a journal's name that the search for such a journal passed over (damaged, or no
  // file): the run names each in its log.
  QList<PassedOverJournal> journalsPassedOver;
};

// The identity of the run a request starts, which a journal must match to be taken up again.
RunIdentity IdentityOf(const RunRequest& request);

class TScraper : public QThread {
  Q_OBJECT

 public:
  explicit TScraper(RunRequest request);
  ~TScraper() override;

  const RunRequest& Request() const { return request_; }
  RunController& Control() { return control_; }
  const RunController& Control() const { return control_; }

  // Everything the run has told since the last take; callable from any thread.
  RunNews TakeNews() { return news_.Take(); }

  // Read once the news told the run's end.
  const ResultTable& Results() const { return table_; }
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

  const RunRequest request_;
  RunController control_;
  VisitInbox inbox_;  // the run thread's: the fetching threads and the controller wake it
  NewsBox news_;
  ResultTable table_;
  RunOutcome outcome_;
  std::mutex lastSteps_;  // held by the run's last steps, taken by the destructor
};
