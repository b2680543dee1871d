#include "run/scraper.h"

#include <QHash>
#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>

#include "errors.h"
#include "fetch/client_pair_files.h"
#include "fetch/tls_thread.h"
#include "harvest/priority_markers.h"
#include "run/line_commit.h"
#include "run/run_recorder.h"
#include "run/site_scheduler.h"
#include "support/heap_settings.h"
#include "text/text_search.h"

RunIdentity IdentityOf(const RunRequest& request) {
  return IdentityOf(request.lines, request.pageLimit, request.settings.numberSearch,
                    request.programVersion, request.settings.findContacts);
}

qint64 SteadyClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One run, on the run thread. Everything a run creates lives here and is released when the
// run ends, before the log file is closed.
class TScraper::Run {
 public:
  explicit Run(TScraper& owner)
      : owner_(owner),
        control_(owner.control_),
        inbox_(owner.inbox_),
        request_(owner.request_),
        parallelSites_(qBound(kMinParallelSites, owner.request_.settings.parallelSites,
                              kMaxParallelSites)),
        lineCount_(owner.request_.lines.size()),
        recorder_(owner.request_.settings.programFolder, owner.news_),
        commit_(recorder_) {}

  void Execute();

 private:
  enum class Ending { kCompleted, kStopped };

  void SetUp();
  bool HoldWhilePausedAtStart();
  Ending CrawlLines();
  Ending CommitAfterStop();
  bool ReceivePosts();
  void TellFrontEndEvents();
  void Tell(RunEvent::Kind kind, const QString& text = QString()) {
    recorder_.Tell(RunEvent::Now(kind, text));
  }
  RunProgress CurrentProgress() const;
  void PublishProgress() { recorder_.TellProgress(CurrentProgress()); }

  TScraper& owner_;
  RunController& control_;
  VisitInbox& inbox_;
  const RunRequest& request_;
  const int parallelSites_;
  const qsizetype lineCount_;
  RunRecorder recorder_;
  LineCommit commit_;
  // Of a resumed run: the rows of the journal by line number.
  QHash<qsizetype, const SiteRecord*> resumedRows_;
  std::unique_ptr<SiteScheduler> scheduler_;
  int sitesToLoad_ = 0;
  bool sitesCounted_ = false;
  int sitesLoaded_ = 0;
};

TScraper::TScraper(RunRequest request)
    : request_(std::move(request)),
      control_(request_.pageLimit),
      news_([this] { emit NewsReady(); }) {
  control_.SetListener([this] { inbox_.Wake(); });
}

// The owner destroys the run once its thread has ended (QThread::wait). That wait is ordered by
// Qt's own locks, which ThreadSanitizer cannot see; the run's last steps are ordered for it too,
// by a lock of our own that they hold and that the destructor takes.
TScraper::~TScraper() { std::lock_guard lastSteps(lastSteps_); }

void TScraper::run() {
  heap_settings::KeepPageMemoryForReuse();
  Run(*this).Execute();
  ReleaseTlsThreadState();
  std::lock_guard lastSteps(lastSteps_);
  news_.Tell([this](RunNews& news) { news.ended = outcome_; });
}

void TScraper::Run::Execute() {
  RunOutcome& outcome = owner_.outcome_;
  if (request_.resumeFrom) {
    // The earlier run's log first, as it was; its rows come at their lines.
    QStringList earlierLog;
    const std::vector<JournalEntry>& entries = request_.resumeFrom->entries;
    resumedRows_.reserve(qsizetype(entries.size()));
    commit_.Reserve(lineCount_);
    for (const JournalEntry& entry : entries) {
      earlierLog.append(entry.logLines);
      if (entry.kind == JournalEntry::Kind::kCommit) {
        resumedRows_.insert(entry.lineNumber, &entry.record);
      }
    }
    recorder_.TellEarlierLog(earlierLog);
  }
  if (request_.keepJournal) recorder_.KeepJournalFromNow();
  Tell(RunEvent::Kind::kRunStarted);
  try {
    SetUp();
  } catch (const std::exception& error) {
    // A run that cannot be set up reports why and ends like any run that failed.
    outcome.end = RunOutcome::End::kFailed;
    outcome.error = MessageOf(error);
    Tell(RunEvent::Kind::kRunFailed, outcome.error);
    scheduler_.reset();
    TellFrontEndEvents();
    outcome.logFileWritten = recorder_.CloseLogFile();
    return;
  }
  for (const PassedOverJournal& journal : request_.journalsPassedOver) {
    RunEvent event = PassedOverEvent(journal);
    event.time = QDateTime::currentDateTime();
    recorder_.Tell(event);
  }
  if (request_.resumeAsked && !request_.resumeFrom) Tell(RunEvent::Kind::kNoJournal);
  if (request_.keepJournal) {
    recorder_.OpenJournal(IdentityOf(request_), request_.lines, parallelSites_,
                          request_.resumeFrom);
  }

  if (!HoldWhilePausedAtStart()) {
    outcome.end = RunOutcome::End::kStopped;
  } else {
    try {
      Tell(RunEvent::Kind::kSearchStarted);
      PublishProgress();
      const Ending ending = CrawlLines();
      scheduler_->Close();
      if (ending == Ending::kCompleted) {
        outcome.end = RunOutcome::End::kCompleted;
        Tell(RunEvent::Kind::kCompleted);
      } else {
        outcome.end = RunOutcome::End::kStopped;
      }
    } catch (const std::exception& error) {
      control_.EndWaits();
      scheduler_->Close();
      outcome.end = RunOutcome::End::kFailed;
      outcome.error = MessageOf(error);
      Tell(RunEvent::Kind::kRunFailed, outcome.error);
    }
    // A stop leaves the bar where it stands; any other end takes it back to the start.
    if (outcome.end != RunOutcome::End::kStopped) {
      RunProgress reset = CurrentProgress();
      reset.finished = 0;
      reset.waitingFor.clear();
      recorder_.TellProgress(reset);
    }
  }
  // The fetching threads end first, then everything else the run holds.
  scheduler_.reset();
  owner_.table_ = commit_.TakeTable();
  TellFrontEndEvents();
  recorder_.CloseJournal(outcome.end);
  outcome.journalWritten = recorder_.JournalWritten();
  TellFrontEndEvents();
  outcome.logFileWritten = recorder_.CloseLogFile();
}

void TScraper::Run::SetUp() {
  const ScraperSettings& settings = request_.settings;
  VisitSettings visits;
  visits.fetch = settings.fetch;
  const QString pairProblem = PrepareClientPairFiles(visits.fetch, settings.programFolder);
  if (!pairProblem.isEmpty()) {
    Tell(RunEvent::Kind::kFileProblem, QStringLiteral("клиентский сертификат не создан: ") +
                                           pairProblem +
                                           QStringLiteral("; сайты https загружаться не будут"));
  }
  // A program folder without a marker file gets the default one, so that contact pages come
  // first; a file the user emptied is kept, and turns the order off.
  const QString markersProblem = WriteDefaultPriorityMarkers(settings.programFolder);
  if (!markersProblem.isEmpty()) {
    Tell(RunEvent::Kind::kFileProblem,
         QStringLiteral("файл prioritymarkers.txt не создан: ") + markersProblem +
             QStringLiteral("; страницы сайтов загружаются в порядке ссылок"));
  }
  visits.priorityMarkers = LoadPriorityMarkers(settings.programFolder);
  visits.numberSearch = settings.numberSearch;
  visits.findContacts = settings.findContacts;
  scheduler_ = std::make_unique<SiteScheduler>(request_.lines, resumedRows_, control_, inbox_,
                                               std::move(visits), parallelSites_);
  commit_.SetLoader([this](const ListLine& line) { scheduler_->LoadNow(line); });
}

// The pause point before the first log line of the crawl: holds while paused. False when a
// stop came first.
bool TScraper::Run::HoldWhilePausedAtStart() {
  for (;;) {
    inbox_.Take();
    TellFrontEndEvents();
    if (control_.StopRequested()) return false;
    if (!control_.PauseRequested()) return true;
    inbox_.Wait();
  }
}

// Commits, reads ahead and starts sites until every line is committed or a stop ends the run.
// Every wait is for the inbox: an event or the end of a visit, a stop, a change of the pause or
// a line of the front end.
TScraper::Run::Ending TScraper::Run::CrawlLines() {
  for (;;) {
    TellFrontEndEvents();
    if (control_.StopRequested()) return CommitAfterStop();
    bool progressed = ReceivePosts();
    progressed |= commit_.CommitReady([this] { return control_.PauseRequested(); },
                                      [this] { return control_.StopRequested(); });
    if (commit_.AllCommitted(lineCount_)) {
      PublishProgress();
      return Ending::kCompleted;
    }
    progressed |= scheduler_->ReadAhead(commit_);
    inbox_.SetHead(commit_.HeadNumber());
    scheduler_->StartVisits();
    if (!sitesCounted_) {
      // Counted once the first visits are under way: reading a long list takes a while.
      sitesToLoad_ = static_cast<int>(qMin<qsizetype>(scheduler_->SitesToLoad(), INT_MAX));
      sitesCounted_ = true;
    }
    if (progressed) {
      PublishProgress();
    } else {
      inbox_.Wait();
    }
  }
}

// At a stop: requests in flight end, and every line whose outcome is known is committed in list
// order — the sites done, the blank lines, the lines of sites done before. A line whose site
// was still loading, or had not started, gets no row.
TScraper::Run::Ending TScraper::Run::CommitAfterStop() {
  scheduler_->Close();  // every visit not done ends as stopped
  ReceivePosts();
  TellFrontEndEvents();
  commit_.CommitAfterStop([this] { return scheduler_->ReadNext(); });
  PublishProgress();
  return commit_.AllCommitted(lineCount_) ? Ending::kCompleted : Ending::kStopped;
}

bool TScraper::Run::ReceivePosts() {
  std::vector<VisitPost> posts = inbox_.Take();
  for (VisitPost& post : posts) {
    if (post.end != VisitPost::End::kNone) scheduler_->VisitEnded(post.line);
    if (post.end == VisitPost::End::kDone) ++sitesLoaded_;
    commit_.Receive(std::move(post));
  }
  return !posts.empty();
}

// The front end's lines (pause, resume, stop) where they fall among the run's own.
void TScraper::Run::TellFrontEndEvents() {
  const QList<RunEvent> events = control_.TakeFrontEndEvents();
  if (!events.isEmpty()) recorder_.Tell(events);
}

RunProgress TScraper::Run::CurrentProgress() const {
  RunProgress progress;
  const qsizetype rows = commit_.Table().rowCount();
  progress.total = static_cast<int>(qMin<qsizetype>(lineCount_, INT_MAX));
  progress.committed = static_cast<int>(qMin<qsizetype>(rows, INT_MAX));
  progress.finished =
      static_cast<int>(qMin<qsizetype>(rows + commit_.SitesDoneAhead(), INT_MAX));
  progress.sitesToLoad = sitesToLoad_;
  // A line at the head whose site loads on its own after all can take the count past the sites
  // counted at the start.
  progress.sitesLoaded = std::min(sitesLoaded_, sitesToLoad_);
  if (const ListLine* head = commit_.WaitingFor()) {
    progress.waitingFor = head->url;
    progress.waitingSinceMs = commit_.HeadSinceMs();
  }
  return progress;
}
