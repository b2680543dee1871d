#include "run/scraper.h"

#include <QHash>
#include <QMetaObject>
#include <QStringList>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "errors.h"
#include "fetch/client_pair_files.h"
#include "fetch/page_decoding.h"
#include "fetch/page_fetch.h"
#include "fetch/tls_thread.h"
#include "harvest/links.h"
#include "harvest/page_title.h"
#include "harvest/phone_search.h"
#include "harvest/priority_markers.h"
#include "run/log_file.h"
#include "run/log_line.h"
#include "text/text_search.h"
#include "text/url_encoding.h"

namespace {

const QString kNoPhones = QStringLiteral("zero");

// The message an error shows in the log, whatever its type.
QString MessageOf(const std::exception& error) {
  if (const auto* harvest = dynamic_cast<const HarvestError*>(&error)) return harvest->message();
  return QString::fromLocal8Bit(error.what());
}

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

// The sites done in this run: site key -> phone list, or "zero" when none was found.
using VisitedSites = FirstEntryIgnoringCase<QString>;

// The first row of each line (letter case ignored), which lends its title to later rows.
using FirstRowByLine = FirstEntryIgnoringCase<qsizetype>;

}  // namespace

QString SiteKey(const QString& url) {
  QString key = url;
  key.replace(QLatin1Char('='), QStringLiteral("!!!equals!!!"));
  return key;
}

// One run, on the worker thread. Everything a run creates lives here and is released when the
// run ends, before the finishing UI step.
class TScraper::Run {
 public:
  explicit Run(TScraper& owner) : owner_(owner), view_(*owner.view_), table_(*owner.table_) {}

  void Execute();

 private:
  struct Resources {
    std::unique_ptr<PageFetcher> localhttp;
    VisitedSites visitedSites;
    FirstRowByLine firstRowByLine;
    QStringList PageQueue;
    QStringList PriorityMarkers;
  };

  // UI steps: each runs on the UI thread while the worker waits; an error raised there is
  // raised again here.
  template <typename Step>
  void UiStep(Step step) {
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        &view_,
        [&] {
          try {
            step();
          } catch (...) {
            error = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
  }

  void UpdateRunState();
  void AppendLog(const QString& LogMessageText);
  void UpdateProgress();
  void ReportRunResult();
  void FinishOnUiThread();

  void ProcessLine(qsizetype k);
  void ProcessSite(const QString& url, QString& title, QString& phones);
  void CrawlSubPages(QString& phones);
  QString SearchPhones(const QString& pageText, const QString& phones);

  void PausePoint();
  void StopCheckpoint();
  void ErrorWait();

  TScraper& owner_;
  RunView& view_;
  ResultTable& table_;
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
  std::lock_guard lock(pauseMutex_);
  pauseChanged_.notify_all();
}

void TScraper::SetPauseRequested(bool paused) {
  std::lock_guard lock(pauseMutex_);
  pauseRequested_.store(paused);
  pauseChanged_.notify_all();
}

void TScraper::run() {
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
    // A stop ends a request under way as the checkpoint after it would (StopRequested).
    res_->localhttp = std::make_unique<PageFetcher>(
        fetch, [&owner = owner_] { return owner.isInterruptionRequested(); });
    table_.clear();
    UiStep([&] { view_.ClearResults(); });
    res_->PriorityMarkers = LoadPriorityMarkers(owner_.settings_.programFolder);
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
        for (qsizetype k = 0; k < lineCount; ++k) ProcessLine(k);
        result = QStringLiteral("ok");
        owner_.completed_.store(true);
        ReportRunResult();
      } catch (const std::exception& error) {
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

  // Finishing block: release what the run holds, then hand the window back.
  res_.reset();
  CursorHourGlass = false;
  try {
    UpdateRunState();
  } catch (...) {
    // Nothing is left to report to: the view failed in its own finishing step.
  }
}

void TScraper::Run::ProcessLine(qsizetype k) {
  PausePoint();
  QString line;
  UiStep([&] { line = view_.UrlLine(k); });
  ++ProgressBarPosition;
  UpdateProgress();

  QString url = text::Trim(line);
  QString phones;
  QString title;
  if (!url.isEmpty()) {
    if (!url.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
      url.prepend(QStringLiteral("https://"));
    }
    if (const auto known = res_->visitedSites.Find(SiteKey(url))) {
      phones = *known == kNoPhones ? QString() : *known;
    } else {
      ProcessSite(url, title, phones);
    }
  }

  if (title.isEmpty()) {
    if (const auto row = res_->firstRowByLine.Find(line)) title = table_.Data_Title.at(*row);
  }
  res_->firstRowByLine.Append(line, table_.rowCount());
  table_.Data_OrigUrl.append(line);
  table_.Data_UrlParsed.append(url);
  table_.Data_ICQ.append(phones);
  table_.Data_Title.append(title);
  UiStep([&] { view_.AddResultLine(phones); });
}

void TScraper::Run::ProcessSite(const QString& url, QString& title, QString& phones) {
  StopCheckpoint();
  AppendLog(QStringLiteral("\r\nЗагружаем сайт: ") + url);
  res_->PageQueue.clear();
  try {
    const FetchedPage page = res_->localhttp->Get(EncodeUrlForRequest(url));
    StopCheckpoint();
    const QString pageText =
        DecodeHomePage(StreamToString(&page.body, page.body.size()), page.contentType);
    title = ExtractTitle(pageText);
    int pageLimit = 1;
    UiStep([&] { pageLimit = view_.PageLimit(); });
    if (pageLimit > 1) {
      CollectSiteLinks(SiteOriginOf(url), pageText, res_->PriorityMarkers, res_->PageQueue);
    }
    phones = SearchPhones(pageText, phones);
    for (int i = 1; i <= pageLimit - 1; ++i) {
      if (res_->PageQueue.size() < i) break;
      const QString subPage = res_->PageQueue.at(i - 1);
      StopCheckpoint();
      AppendLog(QStringLiteral("и страницу: ") + subPage);
      try {
        const FetchedPage sub = res_->localhttp->Get(EncodeUrlForRequest(subPage));
        StopCheckpoint();
        phones = SearchPhones(
            DecodeSubPage(StreamToString(&sub.body, sub.body.size()), sub.contentType), phones);
      } catch (const std::exception& error) {
        ErrorWait();
        AppendLog(QStringLiteral("Ошибка: ") + text::LineBreaksToSpaces(MessageOf(error)));
      }
    }
    phones = text::WithoutLineBreaks(phones);
    res_->visitedSites.Append(SiteKey(url), phones.isEmpty() ? kNoPhones : phones);
  } catch (const std::exception& error) {
    ErrorWait();
    const QString message = QStringLiteral("Ошибка: ") + text::LineBreaksToSpaces(MessageOf(error));
    res_->visitedSites.Append(SiteKey(url), kNoPhones);
    AppendLog(message);
  }
}

QString TScraper::Run::SearchPhones(const QString& pageText, const QString& phones) {
  return FindPhones(pageText, phones, [this](const QString& logText) { AppendLog(logText); });
}

void TScraper::Run::PausePoint() {
  std::unique_lock lock(owner_.pauseMutex_);
  owner_.pauseChanged_.wait(
      lock, [&] { return !owner_.pauseRequested_.load() || owner_.isInterruptionRequested(); });
}

void TScraper::Run::StopCheckpoint() {
  PausePoint();
  if (owner_.isInterruptionRequested()) throw StopRequested{};
}

void TScraper::Run::ErrorWait() {
  // Lets the client finish its pending network work; a stop request cuts the wait short but
  // does not end the run by itself.
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(owner_.settings_.errorWaitMs);
  while (Clock::now() < until && !owner_.isInterruptionRequested()) {
    res_->localhttp->MessagePump();
    std::unique_lock lock(owner_.pauseMutex_);
    owner_.pauseChanged_.wait_until(lock, qMin(until, Clock::now() + std::chrono::milliseconds(50)));
  }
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

void TScraper::Run::AppendLog(const QString& LogMessageText) {
  UiStep([&] {
    if (LogMessageText.startsWith(QStringLiteral("\r\n"))) view_.AddLogLine(QString());
    view_.AddLogLine(log_line::Stamped(text::Trim(LogMessageText)));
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
