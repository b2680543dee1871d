#include "run/scraper.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <climits>
#include <deque>
#include <memory>
#include <optional>

#include "errors.h"
#include "fetch/client_pair_files.h"
#include "fetch/tls_thread.h"
#include "harvest/priority_markers.h"
#include "run/log_file.h"
#include "run/log_line.h"
#include "run/page_dump.h"
#include "run/site_visit.h"
#include "run/site_workers.h"
#include "support/heap_settings.h"
#include "text/text_search.h"
#include "text/url_encoding.h"

namespace {

// A list of name=value entries looked up without regard to letter case, where the first entry
// of a name wins, as with a list searched from the top; the hash keeps that at constant cost.
// Names come folded (text::FoldUpper), once for all the uses of a line.
template <typename Value>
class FirstEntryIgnoringCase {
 public:
  std::optional<Value> Find(const QString& foldedName) const {
    const auto it = values_.constFind(foldedName);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
  }
  void Reserve(qsizetype size) { values_.reserve(size); }
  void Append(const QString& foldedName, const Value& value) {
    if (!values_.contains(foldedName)) values_.insert(foldedName, value);  // the first one wins
  }

 private:
  QHash<QString, Value> values_;
};

// What a later line of a site done in this run takes from it: its numbers, none when it failed,
// and its failure.
struct VisitedSite {
  QString phones;  // the phone list: its numbers joined by ","
  QStringList numberPages;
  QString error;
};

// The sites done in this run, by site key.
using VisitedSites = FirstEntryIgnoringCase<VisitedSite>;

// The first row of each line (letter case ignored), which lends its title to later rows.
using FirstRowByLine = FirstEntryIgnoringCase<qsizetype>;

// A line of the list, read ahead of the commit.
struct WindowLine {
  qsizetype number = 0;              // in the list, from 0
  QString url;                       // trimmed, "https://" put in front; empty for a blank line
  QString siteKey;                   // the url's SiteKey, folded
  std::shared_ptr<SiteVisit> visit;  // on the line that first names its site, which loads it
  // The row of an earlier run that the journal keeps for this line; ownsSiteKey when the line
  // is the first to name its site, so that later lines take the site's outcome from it.
  const SiteRecord* resumed = nullptr;
  bool ownsSiteKey = false;
  bool begun = false;  // the commit has passed the pause point at its start
};

// How far the run reads ahead of the commit. With one site at a time each line is read at its
// turn, as the one-at-a-time run reads it. With more, the run reads on while fewer sites wait
// to start than four per thread, so that lines of a busy server leave no thread idle; sites
// that are done and wait for their commit hold only their log lines and numbers, and may be
// many behind a slow site, up to a memory budget.
constexpr std::size_t kWaitingSitesBudgetBytes = 64 << 20;
constexpr qsizetype kMaxLinesAhead = 200'000;
qsizetype SitesQueuedAhead(int parallelSites) { return 4 * parallelSites; }

// The log line that ends a run with an error.
QString RunFailureLine(const QString& message) {
  return QStringLiteral("Ошибка: ERROR_") + message;
}

// "5, 7-9, 12": line numbers from 1, runs of consecutive ones as ranges.
QString LineRanges(const QList<qsizetype>& numbers) {
  QStringList parts;
  for (qsizetype i = 0; i < numbers.size();) {
    qsizetype j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    parts.append(i == j ? QString::number(numbers[i] + 1)
                        : QStringLiteral("%1-%2").arg(numbers[i] + 1).arg(numbers[j] + 1));
    i = j + 1;
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace

QString SiteKey(const QString& url) {
  QString key = url;
  key.replace(QLatin1Char('='), QStringLiteral("!!!equals!!!"));
  return key;
}

RunIdentity IdentityOf(const RunRequest& request) {
  return IdentityOf(request.lines, request.pageLimit, request.settings.numberSearch,
                    request.programVersion);
}

qint64 SteadyClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One run, on the run thread. Everything a run creates lives here and is released when the
// run ends, before the log file is written.
class TScraper::Run {
 public:
  explicit Run(TScraper& owner)
      : owner_(owner),
        control_(owner.control_),
        request_(owner.request_),
        table_(owner.table_),
        parallelSites_(qBound(kMinParallelSites, owner.request_.settings.parallelSites,
                              kMaxParallelSites)),
        lineCount_(owner.request_.lines.size()) {}

  void Execute();

 private:
  enum class Ending { kCompleted, kStopped };
  enum class VisitProgress { kUnderWay, kDone, kStopped };

  void SetUp();
  Ending CrawlLines();
  Ending CommitAfterStop();
  bool ReadAhead();
  WindowLine LineOfList(qsizetype number);
  bool NoticeFinishedVisits();
  void StartVisits();
  bool CommitReady(bool& progressed);
  VisitProgress ShowVisitSteps(SiteVisit& visit, bool stopping, bool& progressed);
  bool CommitLineWithoutVisit(const WindowLine& line);
  bool CommitKnownLine(const WindowLine& line);
  void CommitResumedLine(const WindowLine& line);
  void CommitVisit(const WindowLine& line);
  void RememberSite(const QString& siteKey, bool failed, const QString& phones,
                    const QStringList& numberPages, const QString& error);
  void WritePageDump(SiteVisit& visit);
  void AppendRow(const WindowLine& line, SiteRecord record);
  bool HoldWhilePaused();

  // The run's log and what it tells the front end.
  void Log(const QString& text);
  void AddLogLines(const QStringList& lines);
  void AddFrontEndLines();
  bool NoteHead();
  RunProgress CurrentProgress() const;
  void PublishProgress();
  void WriteLogFile();

  // The journal.
  void OpenJournal();
  void JournalCommit(qsizetype lineNumber, const SiteRecord& record);
  void CloseJournal(RunOutcome::End end);
  void JournalFailed(const HarvestError& error);

  TScraper& owner_;
  RunController& control_;
  const RunRequest& request_;
  ResultTable& table_;
  const int parallelSites_;
  const qsizetype lineCount_;

  std::unique_ptr<SiteWorkers> workers_;
  VisitedSites visitedSites_;
  FirstRowByLine firstRowByLine_;
  QSet<QString> siteKeysInFlight_;  // of the sites read and not yet committed, folded
  std::deque<WindowLine> window_;   // the lines read and not yet committed, in list order
  std::deque<std::shared_ptr<SiteVisit>> queued_;   // visits waiting to start, in list order
  std::vector<std::shared_ptr<SiteVisit>> running_;
  std::size_t waitingBytes_ = 0;  // held by the done visits of window_
  qsizetype sitesDoneAhead_ = 0;  // done visits of window_
  // Of the done visits of window_, the one of the latest line that keeps its "page.html".
  std::shared_ptr<SiteVisit> latestPageDump_;
  qsizetype linesRead_ = 0;
  qsizetype headNumber_ = -1;  // the line the commit stands at, and since when
  qint64 headSinceMs_ = 0;
  bool pageDumpFailed_ = false;

  std::optional<log_file::Writer> logFile_;
  std::unique_ptr<RunJournal> journal_;
  // The lines told since the journal's last entry, kept from the run's first line on (before
  // the journal is open), until the journal fails.
  bool journaling_ = false;
  QStringList journalLines_;
  // Of a resumed run: the rows of the journal by line number.
  QHash<qsizetype, const SiteRecord*> resumedRows_;
};

TScraper::TScraper(RunRequest request)
    : request_(std::move(request)), control_(request_.pageLimit) {}

TScraper::~TScraper() = default;

void TScraper::run() {
  heap_settings::KeepPageMemoryForReuse();
  Run(*this).Execute();
  ReleaseTlsThreadState();
  Tell([this](RunNews& news) { news.ended = outcome_; });
}

RunNews TScraper::TakeNews() {
  std::lock_guard lock(newsMutex_);
  newsSignalled_ = false;
  return std::exchange(news_, RunNews());
}

void TScraper::Run::Execute() {
  RunOutcome& outcome = owner_.outcome_;
  logFile_.emplace(request_.settings.programFolder);
  if (request_.resumeFrom) {
    // The earlier run's log first, as it was; its rows come at their lines.
    QStringList earlierLog;
    const std::vector<JournalEntry>& entries = request_.resumeFrom->entries;
    resumedRows_.reserve(entries.size());
    visitedSites_.Reserve(lineCount_);
    firstRowByLine_.Reserve(lineCount_);
    for (const JournalEntry& entry : entries) {
      earlierLog.append(entry.logLines);
      if (entry.kind == JournalEntry::Kind::kCommit) {
        resumedRows_.insert(entry.lineNumber, &entry.record);
      }
    }
    AddLogLines(earlierLog);  // the journal holds them already
  }
  journaling_ = request_.keepJournal;
  Log(QStringLiteral("Начинаем работу."));
  try {
    SetUp();
  } catch (const std::exception& error) {
    // A run that cannot be set up reports why and ends like any run that failed.
    outcome.end = RunOutcome::End::kFailed;
    outcome.error = MessageOf(error);
    Log(RunFailureLine(outcome.error));
    workers_.reset();
    WriteLogFile();
    return;
  }
  OpenJournal();

  if (HoldWhilePaused()) {
    outcome.end = RunOutcome::End::kStopped;
  } else {
    try {
      Log(QStringLiteral("Запускаем поиск телефонов по списку ссылок"));
      PublishProgress();
      const Ending ending = CrawlLines();
      workers_->Close();
      if (ending == Ending::kCompleted) {
        outcome.end = RunOutcome::End::kCompleted;
        Log(QStringLiteral("Сбор данных завершен"));
      } else {
        outcome.end = RunOutcome::End::kStopped;
      }
    } catch (const std::exception& error) {
      workers_->Close();
      outcome.end = RunOutcome::End::kFailed;
      outcome.error = MessageOf(error);
      Log(RunFailureLine(outcome.error));
    }
    // A stop leaves the bar where it stands; any other end takes it back to the start.
    if (outcome.end != RunOutcome::End::kStopped) {
      RunProgress reset = CurrentProgress();
      reset.finished = 0;
      reset.waitingFor.clear();
      owner_.Tell([&](RunNews& news) { news.progress = reset; });
    }
  }
  // The fetching threads end first, then the visits and everything else the run holds.
  workers_.reset();
  window_.clear();
  queued_.clear();
  running_.clear();
  AddFrontEndLines();
  CloseJournal(outcome.end);
  WriteLogFile();
}

void TScraper::Run::SetUp() {
  const ScraperSettings& settings = request_.settings;
  VisitSettings visits;
  visits.fetch = settings.fetch;
  const QString pairProblem = PrepareClientPairFiles(visits.fetch, settings.programFolder);
  if (!pairProblem.isEmpty()) {
    Log(QStringLiteral("Ошибка: клиентский сертификат не создан: ") + pairProblem +
        QStringLiteral("; сайты https загружаться не будут"));
  }
  visits.errorWaitMs = settings.errorWaitMs;
  // A program folder without a marker file gets the default one, so that contact pages come
  // first; a file the user emptied is kept, and turns the order off.
  const QString markersProblem = WriteDefaultPriorityMarkers(settings.programFolder);
  if (!markersProblem.isEmpty()) {
    Log(QStringLiteral("Ошибка: файл prioritymarkers.txt не создан: ") + markersProblem +
        QStringLiteral("; страницы сайтов загружаются в порядке ссылок"));
  }
  visits.priorityMarkers = LoadPriorityMarkers(settings.programFolder);
  visits.numberSearch = settings.numberSearch;
  workers_ = std::make_unique<SiteWorkers>(control_, std::move(visits), parallelSites_);
}

// The pause point before the first log line of the crawl: holds while paused. True when a stop
// came first.
bool TScraper::Run::HoldWhilePaused() {
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(control_.mutex());
      seen = control_.NewsCount();
    }
    AddFrontEndLines();
    if (control_.StopRequested()) return true;
    if (!control_.PauseRequested()) return false;
    std::unique_lock lock(control_.mutex());
    control_.WaitForNewsSince(lock, seen);
  }
}

// Commits, reads ahead and starts sites until every line is committed or a stop ends the run.
// Every wait is for news: a step of the site at the commit point, a site done, a stop, a change
// of the pause or a line of the front end.
TScraper::Run::Ending TScraper::Run::CrawlLines() {
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(control_.mutex());
      seen = control_.NewsCount();
    }
    AddFrontEndLines();
    if (control_.StopRequested()) return CommitAfterStop();
    bool progressed = false;
    if (CommitReady(progressed)) return CommitAfterStop();
    if (table_.rowCount() == lineCount_) return Ending::kCompleted;
    progressed |= ReadAhead();
    if (NoticeFinishedVisits()) {
      progressed = true;
      PublishProgress();
    }
    StartVisits();
    if (!progressed) {
      std::unique_lock lock(control_.mutex());
      control_.WaitForNewsSince(lock, seen);
    }
  }
}

// At a stop: requests in flight end, and every line whose outcome is known is committed in list
// order — the sites done, the blank lines, the lines of sites done before. A line whose site
// was still loading, or had not started, gets no row; one log line names them when lines after
// them got rows. Lines not yet read are committed while they need no site loaded, up to the
// first that does, unless a line was already left out.
TScraper::Run::Ending TScraper::Run::CommitAfterStop() {
  workers_->Close();  // every visit not done ends as stopped
  AddFrontEndLines();
  QList<qsizetype> leftOut;
  bool rowAfterLeftOut = false;
  const auto commitLine = [&](WindowLine& line) {
    bool committed = false;
    if (line.visit) {
      bool progressed = false;
      if (ShowVisitSteps(*line.visit, true, progressed) == VisitProgress::kDone) {
        CommitVisit(line);
        committed = true;
      }
    } else {
      committed = CommitLineWithoutVisit(line);
    }
    if (!committed) {
      leftOut.append(line.number);
    } else if (!leftOut.isEmpty()) {
      rowAfterLeftOut = true;
    }
  };
  while (!window_.empty()) {
    commitLine(window_.front());
    window_.pop_front();
  }
  while (leftOut.isEmpty() && linesRead_ < lineCount_) {
    WindowLine line = LineOfList(linesRead_++);
    if (line.visit) break;  // the checkpoint before a new site
    commitLine(line);
  }
  if (rowAfterLeftOut) {
    Log(QStringLiteral("Строки без результатов (их сайты не загрузились до остановки): ") +
        LineRanges(leftOut));
  }
  sitesDoneAhead_ = 0;
  PublishProgress();
  return table_.rowCount() == lineCount_ ? Ending::kCompleted : Ending::kStopped;
}

// Reads lines into the window as far as the look-ahead allows.
bool TScraper::Run::ReadAhead() {
  bool read = false;
  while (linesRead_ < lineCount_) {
    if (parallelSites_ == 1) {
      if (!window_.empty()) break;
    } else if (static_cast<qsizetype>(queued_.size()) >= SitesQueuedAhead(parallelSites_) ||
               waitingBytes_ >= kWaitingSitesBudgetBytes ||
               static_cast<qsizetype>(window_.size()) >= kMaxLinesAhead) {
      break;
    }
    window_.push_back(LineOfList(linesRead_++));
    if (window_.back().visit) queued_.push_back(window_.back().visit);
    read = true;
  }
  return read;
}

WindowLine TScraper::Run::LineOfList(qsizetype number) {
  WindowLine entry;
  entry.number = number;
  entry.url = text::Trim(request_.lines.at(number));
  entry.resumed = resumedRows_.value(number);
  if (entry.url.isEmpty()) return entry;
  const bool schemeAdded = !entry.url.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
  if (schemeAdded) entry.url.prepend(QStringLiteral("https://"));
  // A site is loaded by the first line that names it; later lines take its outcome at commit.
  entry.siteKey = text::FoldUpper(SiteKey(entry.url));
  if (!siteKeysInFlight_.contains(entry.siteKey) && !visitedSites_.Find(entry.siteKey)) {
    siteKeysInFlight_.insert(entry.siteKey);
    if (entry.resumed) {
      entry.ownsSiteKey = true;
    } else {
      entry.visit = std::make_shared<SiteVisit>(entry.url, number, schemeAdded);
    }
  }
  return entry;
}

// Takes the visits that ended off the running list, and counts those done among the sites
// finished. True when one ended.
bool TScraper::Run::NoticeFinishedVisits() {
  std::lock_guard lock(control_.mutex());
  const auto ended = std::partition(running_.begin(), running_.end(), [](const auto& visit) {
    return visit->state == SiteVisit::State::kRunning;
  });
  if (ended == running_.end()) return false;
  for (auto it = ended; it != running_.end(); ++it) {
    SiteVisit& visit = **it;
    if (visit.state != SiteVisit::State::kDone || visit.committed) continue;
    visit.countedDone = true;
    ++sitesDoneAhead_;
    waitingBytes_ += visit.heldBytes;
    if (!visit.pageDump) continue;
    if (latestPageDump_ && latestPageDump_->order > visit.order) {
      visit.pageDump.reset();
    } else {
      if (latestPageDump_) latestPageDump_->pageDump.reset();
      latestPageDump_ = *it;
    }
  }
  running_.erase(ended, running_.end());
  return true;
}

// Starts the waiting sites in list order while threads are free. A site waits while its server
// is held by a site in flight or claimed by an earlier waiting one, so that lines of one server
// are loaded one after the other in list order.
void TScraper::Run::StartVisits() {
  if (queued_.empty() || control_.PauseRequested() || control_.StopRequested()) return;
  std::lock_guard lock(control_.mutex());
  int free = workers_->FreeWorkers();
  if (free == 0) return;
  QSet<ServerKey> heldServers;
  for (const auto& visit : running_) heldServers.insert(visit->server);
  // The page limit in force when the sites start loading.
  const int pageLimit = control_.PageLimit();
  for (auto it = queued_.begin(); it != queued_.end() && free > 0;) {
    const std::shared_ptr<SiteVisit> visit = *it;
    if (heldServers.contains(visit->server)) {
      ++it;
      continue;
    }
    heldServers.insert(visit->server);
    visit->pageLimit = pageLimit;
    workers_->Start(visit);
    running_.push_back(visit);
    it = queued_.erase(it);
    --free;
  }
}

// Commits the line at the head of the window as far as it is ready: the site's log lines, the
// row. One line at a time, so that the sites waiting to start are looked at between lines.
// Returns true when a stop is noticed at one of the site's checkpoints.
bool TScraper::Run::CommitReady(bool& progressed) {
  if (window_.empty()) return false;
  WindowLine& head = window_.front();
  if (NoteHead()) PublishProgress();
  if (!head.begun) {
    if (control_.PauseRequested()) return false;  // the pause point at the start of a line
    head.begun = true;
    progressed = true;
    if (head.visit) {
      std::lock_guard lock(control_.mutex());
      head.visit->atHead = true;
      if (head.visit->worker) head.visit->worker->notify_all();
    }
  }
  if (head.visit) {
    switch (ShowVisitSteps(*head.visit, false, progressed)) {
      case VisitProgress::kUnderWay:
        return false;
      case VisitProgress::kStopped:
        return true;
      case VisitProgress::kDone:
        break;
    }
    CommitVisit(head);
  } else {
    CommitLineWithoutVisit(head);
  }
  window_.pop_front();
  progressed = true;
  NoteHead();
  PublishProgress();
  return false;
}

// Notes when the line at the commit point changed, for the time the commit waits for it. True
// when it did.
bool TScraper::Run::NoteHead() {
  if (window_.empty() || window_.front().number == headNumber_) return false;
  headNumber_ = window_.front().number;
  headSinceMs_ = SteadyClockMs();
  return true;
}

// Shows the visit's log lines up to its next checkpoint and passes the checkpoint, as long as
// there are steps. At a checkpoint a pause holds the commit, and a stop ends the visit unless
// it is done (stopping: the run is committing what the stop left).
TScraper::Run::VisitProgress TScraper::Run::ShowVisitSteps(SiteVisit& visit, bool stopping,
                                                           bool& progressed) {
  for (;;) {
    QStringList texts;
    bool atCheckpoint = false;
    SiteVisit::State state;
    {
      std::lock_guard lock(control_.mutex());
      state = visit.state;
      if (stopping && state != SiteVisit::State::kDone) return VisitProgress::kStopped;
      for (std::size_t i = visit.stepsShown; i < visit.steps.size(); ++i) {
        if (visit.steps[i].kind == SiteVisit::Step::Kind::kCheckpoint) {
          atCheckpoint = true;
          break;
        }
        texts.append(visit.steps[i].logText);
      }
    }
    if (!texts.isEmpty()) {
      QStringList lines;
      for (const QString& text : texts) {
        if (text.startsWith(QStringLiteral("\r\n"))) lines.append(QString());
        lines.append(log_line::Stamped(text::Trim(text)));
      }
      AddLogLines(lines);
      progressed = true;
    }

    std::lock_guard lock(control_.mutex());
    visit.stepsShown += texts.size();
    if (atCheckpoint) {
      if (!stopping) {
        if (control_.StopRequested()) return VisitProgress::kStopped;
        if (control_.PauseRequested()) return VisitProgress::kUnderWay;
      }
      ++visit.stepsShown;
      progressed = true;
      if (visit.worker) visit.worker->notify_all();
      continue;
    }
    // Every step that existed along with this state has been shown.
    if (state == SiteVisit::State::kDone) return VisitProgress::kDone;
    if (state == SiteVisit::State::kStopped) return VisitProgress::kStopped;
    if (state == SiteVisit::State::kQueued && control_.StopRequested()) {
      return VisitProgress::kStopped;  // the checkpoint before a new site
    }
    return VisitProgress::kUnderWay;
  }
}

bool TScraper::Run::CommitLineWithoutVisit(const WindowLine& line) {
  if (!line.resumed) return CommitKnownLine(line);
  CommitResumedLine(line);
  return true;
}

// A line that loads nothing: blank, or of a site done earlier in the run. False when its site
// is known but not done (it was left out at a stop).
bool TScraper::Run::CommitKnownLine(const WindowLine& line) {
  SiteRecord record;
  record.urlParsed = line.url;
  if (!line.url.isEmpty()) {
    const auto known = visitedSites_.Find(line.siteKey);
    if (!known) return false;
    record.phones = known->phones;
    record.phonePages = known->numberPages;
    record.error = known->error;
  }
  AppendRow(line, std::move(record));
  return true;
}

// A line whose row the journal of an earlier run keeps: the row as it was. When the line was
// the first to name its site, later lines take the site's outcome from the row, as they would
// have from the visit: its numbers, none when it failed.
void TScraper::Run::CommitResumedLine(const WindowLine& line) {
  const SiteRecord& record = *line.resumed;
  if (line.ownsSiteKey) {
    RememberSite(line.siteKey, !record.error.isEmpty(), record.phones, record.phonePages,
                 record.error);
  }
  AppendRow(line, record);
}

// The site's line is committed: later lines of the site take its numbers, none when it
// failed, and its failure.
void TScraper::Run::RememberSite(const QString& siteKey, bool failed, const QString& phones,
                                 const QStringList& numberPages, const QString& error) {
  visitedSites_.Append(siteKey,
                       {failed ? QString() : phones, failed ? QStringList() : numberPages, error});
  siteKeysInFlight_.remove(siteKey);
}

// The line that loaded its site, once the visit is done.
void TScraper::Run::CommitVisit(const WindowLine& line) {
  SiteVisit& visit = *line.visit;
  visit.committed = true;
  if (visit.countedDone) {  // a visit done since the last look was never counted
    --sitesDoneAhead_;
    waitingBytes_ -= visit.heldBytes;
  }
  if (latestPageDump_ == line.visit) latestPageDump_.reset();
  WritePageDump(visit);
  const SiteOutcome& outcome = visit.outcome;
  RememberSite(line.siteKey, outcome.kind == SiteOutcome::Kind::kFailed, outcome.phones,
               outcome.numberPages, outcome.error);
  AppendRow(line, {QString(), outcome.loadedUrl, outcome.phones, outcome.title,
                   outcome.numberPages, outcome.error});
}

// "page.html" gets the site's last page searched. When it cannot be written, the log says so
// once in the run; the numbers are kept all the same.
void TScraper::Run::WritePageDump(SiteVisit& visit) {
  if (!visit.pageDump) return;
  try {
    page_dump::Write(page_dump::FileName(), *visit.pageDump);
  } catch (const HarvestError& error) {
    if (!pageDumpFailed_) {
      pageDumpFailed_ = true;
      Log(QStringLiteral("Ошибка: ") + text::LineBreaksToSpaces(error.message()));
    }
  }
  visit.pageDump.reset();
}

void TScraper::Run::AppendRow(const WindowLine& line, SiteRecord record) {
  const QString& text = request_.lines.at(line.number);
  const QString foldedText = text::FoldUpper(text);
  if (record.title.isEmpty()) {
    if (const auto row = firstRowByLine_.Find(foldedText)) {
      record.title = table_.Data_Title.at(*row);
    }
  }
  firstRowByLine_.Append(foldedText, table_.rowCount());
  record.origUrl = text;
  table_.Append(record);
  if (!line.resumed) JournalCommit(line.number, record);
  owner_.Tell([&](RunNews& news) { news.rows.append(record); });
}

void TScraper::Run::Log(const QString& text) { AddLogLines({log_line::Stamped(text)}); }

void TScraper::Run::AddLogLines(const QStringList& lines) {
  // The run's own lists take the lines' data as it is when empty, without copying it. The news
  // gets a list of its own: it goes to another thread, and a list shared with it could be
  // grown in place here while that thread still reads it.
  const auto appendTo = [&lines](QStringList& to) {
    if (to.isEmpty()) {
      to = lines;
    } else {
      to.append(lines);
    }
  };
  appendTo(owner_.log_);
  if (logFile_) logFile_->Append(lines);
  if (journaling_) appendTo(journalLines_);
  owner_.Tell([&](RunNews& news) { news.logLines.append(lines); });
}

// The front end's lines (pause, resume, stop) where they fall among the run's own.
void TScraper::Run::AddFrontEndLines() {
  QStringList lines;
  {
    std::lock_guard lock(control_.mutex());
    lines = control_.TakeFrontEndLines();
  }
  if (!lines.isEmpty()) AddLogLines(lines);
}

void TScraper::Run::PublishProgress() {
  const RunProgress progress = CurrentProgress();
  owner_.Tell([&](RunNews& news) { news.progress = progress; });
}

RunProgress TScraper::Run::CurrentProgress() const {
  RunProgress progress;
  progress.total = static_cast<int>(qMin<qsizetype>(lineCount_, INT_MAX));
  progress.committed = static_cast<int>(table_.rowCount());
  progress.finished =
      static_cast<int>(qMin<qsizetype>(table_.rowCount() + sitesDoneAhead_, INT_MAX));
  if (!window_.empty() && window_.front().visit) {
    progress.waitingFor = window_.front().url;
    progress.waitingSinceMs = headSinceMs_;
  }
  return progress;
}

// The log file's closing line, then the closing hint, which the file does not hold.
void TScraper::Run::WriteLogFile() {
  AddFrontEndLines();
  const log_file::Saved saved = logFile_->Close();
  logFile_.reset();
  owner_.outcome_.logFileWritten = saved.written;
  AddLogLines({saved.closingLine, QString(),
               QStringLiteral("Скопируйте результаты и вставьте в Excel из буфера, либо нажмите "
                              "кнопку <В Excel> для выгрузки в файл.")});
}

// A new journal, or the resumed one. One that cannot be written is a log line, and the run goes
// on without it.
void TScraper::Run::OpenJournal() {
  if (request_.resumeAsked && !request_.resumeFrom) {
    Log(QStringLiteral("Прерванный запуск этого списка не найден: начинаем с первой строки"));
  }
  if (!request_.keepJournal) return;
  try {
    if (request_.resumeFrom) {
      journal_ = RunJournal::Continue(*request_.resumeFrom);
    } else {
      journal_ = RunJournal::Create(request_.settings.programFolder, IdentityOf(request_),
                                    request_.lines);
    }
  } catch (const HarvestError& error) {
    JournalFailed(error);
  }
}

// Each row goes into the journal with the log lines told since the last one.
void TScraper::Run::JournalCommit(qsizetype lineNumber, const SiteRecord& record) {
  if (!journal_) return;
  try {
    journal_->AppendCommit(lineNumber, record, journalLines_);
    journalLines_.clear();
  } catch (const HarvestError& error) {
    JournalFailed(error);
  }
}

void TScraper::Run::CloseJournal(RunOutcome::End end) {
  if (!journal_) return;
  try {
    if (!journalLines_.isEmpty()) journal_->AppendLogLines(journalLines_);
    journalLines_.clear();
    if (end == RunOutcome::End::kCompleted) {
      journal_->MarkFinished();
    } else {
      journal_->MarkStopped();
    }
  } catch (const HarvestError& error) {
    JournalFailed(error);
  }
  journal_.reset();
}

void TScraper::Run::JournalFailed(const HarvestError& error) {
  journal_.reset();
  journaling_ = false;
  journalLines_.clear();
  owner_.outcome_.journalWritten = false;
  Log(QStringLiteral("Ошибка: ") + text::LineBreaksToSpaces(error.message()) +
      QStringLiteral("; запуск идёт без журнала"));
}
