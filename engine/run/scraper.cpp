#include "run/scraper.h"

#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

#include "errors.h"
#include "fetch/client_pair_files.h"
#include "fetch/tls_thread.h"
#include "harvest/phone_search.h"
#include "harvest/priority_markers.h"
#include "run/log_file.h"
#include "run/log_line.h"
#include "run/page_dump.h"
#include "run/site_visit.h"
#include "run/site_workers.h"
#include "run/tsan_annotations.h"
#include "support/heap_settings.h"
#include "text/text_search.h"
#include "text/url_encoding.h"

namespace {

const QString kNoPhones = QStringLiteral("zero");

// A list of name=value entries looked up without regard to letter case, where the first entry
// of a name wins, as with a list searched from the top; the hash keeps that at constant cost.
template <typename Value>
class FirstEntryIgnoringCase {
 public:
  std::optional<Value> Find(const QString& name) const {
    const auto it = values_.constFind(text::FoldUpper(name));
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
  }
  void Append(const QString& name, const Value& value) {
    const QString key = text::FoldUpper(name);
    if (!values_.contains(key)) values_.insert(key, value);  // a later entry never wins
  }

 private:
  QHash<QString, Value> values_;
};

// What a later line of a site done in this run takes from it.
struct VisitedSite {
  QString value;           // the phone list, or "zero" when none was found
  QStringList phonePages;  // the page of each number of the list
  QString error;           // the site's failure; "" when it did not fail
};

// The sites done in this run, by site key.
using VisitedSites = FirstEntryIgnoringCase<VisitedSite>;

// The first row of each line (letter case ignored), which lends its title to later rows.
using FirstRowByLine = FirstEntryIgnoringCase<qsizetype>;

// A line of the list, read ahead of the commit.
struct WindowLine {
  QString line;                      // as read
  QString url;                       // trimmed, "https://" put in front; empty for a blank line
  std::shared_ptr<SiteVisit> visit;  // on the line that first names its site, which loads it
  std::exception_ptr error;          // a UI step for the line failed: the run ends here
  bool begun = false;                // its progress step is made
};

// How many lines are read ahead of the commit. With one site at a time each line is read at its
// turn, as the one-at-a-time run reads it; with more, the run looks further ahead, so that lines
// of a busy server or of a site in flight leave no thread idle, but never without bound.
qsizetype LookAhead(int parallelSites) { return parallelSites == 1 ? 1 : 4 * parallelSites; }

}  // namespace

QString SiteKey(const QString& url) {
  QString key = url;
  key.replace(QLatin1Char('='), QStringLiteral("!!!equals!!!"));
  return key;
}

// One run, on the run thread. Everything a run creates lives here and is released when the
// run ends, before the finishing UI step.
class TScraper::Run {
 public:
  explicit Run(TScraper& owner)
      : owner_(owner),
        control_(owner.control_),
        view_(*owner.view_),
        table_(*owner.table_),
        parallelSites_(
            qBound(kMinParallelSites, owner.settings_.parallelSites, kMaxParallelSites)) {}

  void Execute();

 private:
  struct Resources {
    std::unique_ptr<SiteWorkers> workers;
    VisitedSites visitedSites;
    FirstRowByLine firstRowByLine;
    QSet<QString> siteKeysInFlight;  // of the sites read and not yet committed, folded
    std::deque<WindowLine> window;
    qsizetype linesRead = 0;
    qsizetype linesCommitted = 0;
    bool pageDumpFailed = false;
  };
  enum class VisitProgress { kUnderWay, kDone, kStopped };

  // UI steps: each runs on the UI thread while the run thread waits; an error raised there is
  // raised again here.
  template <typename Step>
  void UiStep(Step step) {
    struct Call {
      Step& step;
      std::exception_ptr error;
    } call{step, nullptr};
    tsan::HandOff<Call> handOff(&call);
    QMetaObject::invokeMethod(
        &view_,
        [handOff]() mutable {
          Call* const taken = handOff.Take();
          try {
            taken->step();
          } catch (...) {
            taken->error = std::current_exception();
          }
          handOff.Done();
        },
        Qt::BlockingQueuedConnection);
    if (call.error) std::rethrow_exception(call.error);
  }

  void UpdateRunState();
  void AppendLog(const QString& LogMessageText);
  void AppendLogLines(const QStringList& texts);
  void UpdateProgress();
  void ReportRunResult();
  void FinishOnUiThread();

  bool CrawlLines(qsizetype lineCount);
  bool ReadAhead(qsizetype lineCount);
  WindowLine LineOfList(const QString& line, qsizetype number);
  void StartVisits();
  bool CommitReady(bool& progressed);
  VisitProgress ShowVisitSteps(SiteVisit& visit, bool& progressed);
  void WritePageDump(const SiteVisit& visit);
  void AppendRow(const WindowLine& line, const QString& loadedUrl, const QString& phones,
                 QString title, const QStringList& phonePages, const QString& error);

  void StopCheckpoint();

  TScraper& owner_;
  CrawlControl& control_;
  RunView& view_;
  ResultTable& table_;
  const int parallelSites_;
  std::optional<Resources> res_;

  QString result;
  bool CursorHourGlass = false;
  int ProgressBarPosition = 0;
  int ProgressBarMax = 0;
};

TScraper::TScraper(RunView* view, ResultTable* table, ScraperSettings settings)
    : view_(view), table_(table), settings_(std::move(settings)) {}

TScraper::~TScraper() = default;

void TScraper::Terminate() {
  requestInterruption();
  control_.RequestStop();
}

void TScraper::SetPauseRequested(bool paused) { control_.SetPauseRequested(paused); }

void TScraper::run() {
  heap_settings::KeepPageMemoryForReuse();
  Run(*this).Execute();
  ReleaseTlsThreadState();
}

void TScraper::Run::Execute() {
  CursorHourGlass = true;
  try {
    UpdateRunState();
    res_.emplace();
    FetchSettings fetch = owner_.settings_.fetch;
    const QString pairProblem = PrepareClientPairFiles(fetch, owner_.settings_.programFolder);
    if (!pairProblem.isEmpty()) {
      AppendLog(QStringLiteral("Ошибка: клиентский сертификат не создан: ") + pairProblem +
                QStringLiteral("; сайты https загружаться не будут"));
    }
    table_.clear();
    UiStep([&] { view_.ClearResults(); });
    VisitSettings visits;
    visits.fetch = fetch;
    visits.errorWaitMs = owner_.settings_.errorWaitMs;
    // A program folder without a marker file gets the default one, so that contact pages come
    // first; a file the user emptied is kept, and turns the order off.
    const QString markersProblem = WriteDefaultPriorityMarkers(owner_.settings_.programFolder);
    if (!markersProblem.isEmpty()) {
      AppendLog(QStringLiteral("Ошибка: файл prioritymarkers.txt не создан: ") + markersProblem +
                QStringLiteral("; страницы сайтов загружаются в порядке ссылок"));
    }
    visits.priorityMarkers = LoadPriorityMarkers(owner_.settings_.programFolder);
    visits.numberSearch = owner_.settings_.numberSearch;
    res_->workers = std::make_unique<SiteWorkers>(control_, std::move(visits), parallelSites_);
  } catch (const std::exception& error) {
    // A run that cannot be set up reports why and ends like any run that failed.
    result = QStringLiteral("ERROR_") + MessageOf(error);
    try {
      ReportRunResult();
    } catch (...) {
    }
    res_.reset();
  }

  if (res_) {
    try {
      StopCheckpoint();
      try {
        AppendLog(QStringLiteral("Запускаем поиск телефонов по списку ссылок"));
        qsizetype lineCount = 0;
        UiStep([&] { lineCount = view_.UrlLineCount(); });
        ProgressBarPosition = 0;
        ProgressBarMax = static_cast<int>(qMin<qsizetype>(lineCount, INT_MAX));
        UpdateProgress();
        const bool allCommitted = CrawlLines(lineCount);
        res_->workers->Close();
        if (!allCommitted) throw StopRequested{};
        result = QStringLiteral("ok");
        owner_.completed_.store(true);
        ReportRunResult();
      } catch (const std::exception& error) {
        res_->workers->Close();
        result = QStringLiteral("ERROR_") + MessageOf(error);
        owner_.completed_.store(false);
        ReportRunResult();
      }
      ProgressBarPosition = 0;
      UpdateProgress();
    } catch (const StopRequested&) {
    } catch (const std::exception&) {
      // A UI step failed while the run was reporting its end; the finishing block still runs.
    }
  }

  // Finishing block: release what the run holds (the fetching threads end first), then hand the
  // window back.
  res_.reset();
  CursorHourGlass = false;
  try {
    UpdateRunState();
  } catch (...) {
    // Nothing is left to report to: the view failed in its own finishing step.
  }
}

// Commits, reads ahead and starts sites until every line is committed (true) or a stop ends the
// run (false). Every wait is for news: a step of the site at the commit point, a site done, a
// stop or a change of the pause.
bool TScraper::Run::CrawlLines(qsizetype lineCount) {
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(control_.mutex());
      seen = control_.NewsCount();
    }
    bool progressed = false;
    if (CommitReady(progressed)) return false;
    if (res_->linesCommitted == lineCount) return true;
    progressed |= ReadAhead(lineCount);
    StartVisits();
    if (!progressed) {
      std::unique_lock lock(control_.mutex());
      control_.WaitForNewsSince(lock, seen);
    }
  }
}

// Reads the lines that fit into the window, in one UI step: the reading of a line is no pause
// point of its own, so none can come between them.
bool TScraper::Run::ReadAhead(qsizetype lineCount) {
  std::deque<WindowLine>& window = res_->window;
  const qsizetype first = res_->linesRead;
  const qsizetype count = std::min(lineCount - first,
                                   LookAhead(parallelSites_) - static_cast<qsizetype>(window.size()));
  if (count <= 0 || control_.PauseRequested() || (!window.empty() && window.back().error)) {
    return false;
  }
  QStringList lines;
  std::exception_ptr error;
  UiStep([&] {
    try {
      for (qsizetype k = first; k < first + count; ++k) lines.append(view_.UrlLine(k));
    } catch (...) {
      error = std::current_exception();  // the lines before it stand
    }
  });
  for (qsizetype i = 0; i < lines.size(); ++i) window.push_back(LineOfList(lines[i], first + i));
  if (error) {
    WindowLine failed;
    failed.error = error;
    window.push_back(std::move(failed));
  }
  res_->linesRead += lines.size() + (error ? 1 : 0);
  return true;
}

WindowLine TScraper::Run::LineOfList(const QString& line, qsizetype number) {
  WindowLine entry;
  entry.line = line;
  entry.url = text::Trim(line);
  if (entry.url.isEmpty()) return entry;
  const bool schemeAdded = !entry.url.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
  if (schemeAdded) entry.url.prepend(QStringLiteral("https://"));
  // A site is loaded by the first line that names it; later lines take its outcome at commit.
  const QString key = SiteKey(entry.url);
  const QString foldedKey = text::FoldUpper(key);
  if (!res_->siteKeysInFlight.contains(foldedKey) && !res_->visitedSites.Find(key)) {
    res_->siteKeysInFlight.insert(foldedKey);
    entry.visit = std::make_shared<SiteVisit>(entry.url, number, schemeAdded);
  }
  return entry;
}

// Starts the waiting sites in list order while threads are free. A site waits while its server
// is held by a site in flight or claimed by an earlier waiting one, so that lines of one server
// are loaded one after the other in list order.
void TScraper::Run::StartVisits() {
  if (control_.PauseRequested() || control_.StopRequested()) return;
  std::vector<WindowLine*> chosen;
  {
    std::lock_guard lock(control_.mutex());
    int free = res_->workers->FreeWorkers();
    QSet<ServerKey> heldServers;
    for (WindowLine& line : res_->window) {
      if (!line.visit || line.error) continue;
      const SiteVisit& visit = *line.visit;
      if (visit.state == SiteVisit::State::kRunning) {
        heldServers.insert(visit.server);
      } else if (visit.state == SiteVisit::State::kQueued) {
        if (free > 0 && !heldServers.contains(visit.server)) {
          chosen.push_back(&line);
          --free;
        }
        heldServers.insert(visit.server);
      }
    }
  }
  if (chosen.empty()) return;
  // The page limit in force when the sites start loading (they start together).
  int pageLimit = 1;
  try {
    UiStep([&] { pageLimit = view_.PageLimit(); });
  } catch (...) {
    chosen.front()->error = std::current_exception();
    return;
  }
  std::lock_guard lock(control_.mutex());
  if (control_.PauseRequested() || control_.StopRequested()) return;
  for (WindowLine* line : chosen) {
    line->visit->pageLimit = pageLimit;
    res_->workers->Start(line->visit);
  }
}

// Commits the line at the head of the window as far as it is ready: the progress step, the
// site's log lines, the row. One line at a time, so that the sites waiting to start are looked at
// between lines. Returns true when a stop ends the run here.
bool TScraper::Run::CommitReady(bool& progressed) {
  std::deque<WindowLine>& window = res_->window;
  if (!window.empty()) {
    WindowLine& head = window.front();
    if (head.error) std::rethrow_exception(head.error);
    if (!head.begun) {
      if (control_.PauseRequested()) return false;  // the pause point at the start of a line
      ++ProgressBarPosition;
      UpdateProgress();
      head.begun = true;
      progressed = true;
      if (head.visit) {
        std::lock_guard lock(control_.mutex());
        head.visit->atHead = true;
        if (head.visit->worker) head.visit->worker->notify_all();
      }
    }

    QString loadedUrl = head.url;
    QString phones;
    QString title;
    QStringList phonePages;
    QString error;
    if (head.visit) {
      switch (ShowVisitSteps(*head.visit, progressed)) {
        case VisitProgress::kUnderWay:
          return false;
        case VisitProgress::kStopped:
          return true;
        case VisitProgress::kDone:
          break;
      }
      const SiteVisit& visit = *head.visit;
      loadedUrl = visit.loadedUrl;
      title = visit.title;
      phones = visit.phones;
      phonePages = visit.phonePages;
      error = visit.error;
      WritePageDump(visit);
      const QString key = SiteKey(head.url);
      res_->visitedSites.Append(
          key, {visit.visitedValue,
                visit.visitedValue == kNoPhones ? QStringList() : visit.phonePages, visit.error});
      res_->siteKeysInFlight.remove(text::FoldUpper(key));
    } else if (!head.url.isEmpty()) {
      if (const auto known = res_->visitedSites.Find(SiteKey(head.url))) {
        if (known->value != kNoPhones) {
          phones = known->value;
          phonePages = known->phonePages;
        }
        error = known->error;
      }
    }
    AppendRow(head, loadedUrl, phones, title, phonePages, error);
    window.pop_front();
    ++res_->linesCommitted;
    progressed = true;
  }
  return false;
}

// Shows the visit's log lines up to its next checkpoint and passes the checkpoint, as long as
// there are steps. At a checkpoint a stop ends the run and a pause holds the commit, as they
// would hold the one-at-a-time run there.
TScraper::Run::VisitProgress TScraper::Run::ShowVisitSteps(SiteVisit& visit, bool& progressed) {
  for (;;) {
    QStringList texts;
    bool atCheckpoint = false;
    SiteVisit::State state;
    {
      std::lock_guard lock(control_.mutex());
      for (std::size_t i = visit.stepsShown; i < visit.steps.size(); ++i) {
        if (visit.steps[i].kind == SiteVisit::Step::Kind::kCheckpoint) {
          atCheckpoint = true;
          break;
        }
        texts.append(visit.steps[i].logText);
      }
      state = visit.state;
    }
    if (!texts.isEmpty()) {
      AppendLogLines(texts);
      progressed = true;
    }

    std::lock_guard lock(control_.mutex());
    visit.stepsShown += texts.size();
    if (atCheckpoint) {
      if (control_.StopRequested()) return VisitProgress::kStopped;
      if (control_.PauseRequested()) return VisitProgress::kUnderWay;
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

// "page.html" gets the site's last page searched. When it cannot be written, the log says so
// once in the run; the numbers are kept all the same.
void TScraper::Run::WritePageDump(const SiteVisit& visit) {
  if (!visit.searchedAPage) return;
  try {
    page_dump::Write(page_dump::FileName(), SearchTextUtf8(visit.lastSearchedPage));
  } catch (const HarvestError& error) {
    if (res_->pageDumpFailed) return;
    res_->pageDumpFailed = true;
    AppendLog(QStringLiteral("Ошибка: ") + text::LineBreaksToSpaces(error.message()));
  }
}

void TScraper::Run::AppendRow(const WindowLine& line, const QString& loadedUrl,
                              const QString& phones, QString title, const QStringList& phonePages,
                              const QString& error) {
  if (title.isEmpty()) {
    if (const auto row = res_->firstRowByLine.Find(line.line)) title = table_.Data_Title.at(*row);
  }
  res_->firstRowByLine.Append(line.line, table_.rowCount());
  table_.Data_OrigUrl.append(line.line);
  table_.Data_UrlParsed.append(loadedUrl);
  table_.Data_ICQ.append(phones);
  table_.Data_Title.append(title);
  table_.Data_PhonePages.append(phonePages);
  table_.Data_Error.append(error);
  UiStep([&] { view_.AddResultLine(phones); });
}

void TScraper::Run::StopCheckpoint() {
  std::unique_lock lock(control_.mutex());
  while (control_.PauseRequested() && !control_.StopRequested()) {
    control_.WaitForNewsSince(lock, control_.NewsCount());
  }
  if (control_.StopRequested()) throw StopRequested{};
}

void TScraper::Run::UpdateRunState() {
  if (CursorHourGlass) {
    UiStep([&] {
      view_.ClearLog();
      view_.AddLogLine(log_line::Stamped(QStringLiteral("Начинаем работу.")));
      view_.SetRunControlsEnabled(false);
    });
  } else {
    UiStep([&] { FinishOnUiThread(); });
  }
}

void TScraper::Run::FinishOnUiThread() {
  // A log file that cannot be written is told in its closing line; the buttons come back
  // all the same.
  owner_.logFileWritten_.store(log_file::SaveAtRunEnd(view_, owner_.settings_.programFolder));
  view_.SetRunControlsEnabled(true);
  view_.AddLogLine(QString());
  view_.AddLogLine(QStringLiteral(
      "Скопируйте результаты и вставьте в Excel из буфера, либо нажмите кнопку <В Excel> для "
      "выгрузки в файл."));
  view_.RunFinished();
}

void TScraper::Run::AppendLog(const QString& LogMessageText) { AppendLogLines({LogMessageText}); }

// Several AppendLog steps in one hand-off: the lines of a site between two of its checkpoints,
// where neither a stop nor a pause can come between them.
void TScraper::Run::AppendLogLines(const QStringList& texts) {
  UiStep([&] {
    for (const QString& LogMessageText : texts) {
      if (LogMessageText.startsWith(QStringLiteral("\r\n"))) view_.AddLogLine(QString());
      view_.AddLogLine(log_line::Stamped(text::Trim(LogMessageText)));
    }
  });
}

void TScraper::Run::UpdateProgress() {
  UiStep([&] { view_.SetProgress(ProgressBarMax, ProgressBarPosition); });
}

void TScraper::Run::ReportRunResult() {
  UiStep([&] {
    if (result.contains(QStringLiteral("ERROR"))) {
      view_.AddLogLine(log_line::Stamped(QStringLiteral("Ошибка: ") + result));
    } else {
      view_.AddLogLine(log_line::Stamped(QStringLiteral("Сбор данных завершен")));
    }
  });
}
