#include "run/site_workers.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <semaphore>
#include <thread>

#include "errors.h"
#include "fetch/page_decoding.h"
#include "fetch/tls_thread.h"
#include "harvest/area_codes.h"
#include "harvest/contacts.h"
#include "harvest/links.h"
#include "harvest/page_title.h"
#include "harvest/phone_search.h"
#include "text/text_search.h"
#include "text/url_encoding.h"

namespace {

// The page work of all threads (decoding, links, the phone search) runs on one thread fewer
// than the machine has cores. More would only take turns on the cores, and with dozens of pages
// arriving together they would keep the window, the threads waiting on the network and the
// rest of the desktop from a core.
std::counting_semaphore<>& PageWorkSlots() {
  static std::counting_semaphore<> pageWorkSlots(
      static_cast<std::ptrdiff_t>(std::max(2U, std::thread::hardware_concurrency()) - 1));
  return pageWorkSlots;
}

// Holds one of the slots for its lifetime. No wait of the visit (checkpoint, pause, request)
// may happen while it is held. While waiting for a slot, the stop is asked every tenth of a
// second; a stop ends the visit without the slot.
class PageWorkSlot {
 public:
  explicit PageWorkSlot(const RunController& control) {
    while (!PageWorkSlots().try_acquire_for(std::chrono::milliseconds(100))) {
      if (control.StopRequested()) throw StopRequested{};
    }
  }
  ~PageWorkSlot() { PageWorkSlots().release(); }
  PageWorkSlot(const PageWorkSlot&) = delete;
  PageWorkSlot& operator=(const PageWorkSlot&) = delete;
};

QString ErrorMessage(const std::exception& error) {
  return text::LineBreaksToSpaces(MessageOf(error));
}

}  // namespace

class SiteWorkers::Worker {
 public:
  explicit Worker(SiteWorkers& pool) : pool_(pool), thread_([this] { Run(); }) {}
  ~Worker() {
    if (thread_.joinable()) thread_.join();
  }

  // Under the pool's lock.
  bool Idle() const { return !task_; }
  void Assign(VisitTask task) { task_ = std::move(task); }

  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run();
  void Visit(const VisitTask& task);
  void Finish(const VisitTask& task, VisitPost::End end);

  // The steps of a visit. Checkpoint and Fetch throw StopRequested when the run is stopping.
  void Tell(const VisitTask& task, RunEvent::Kind kind, const QString& text,
            const QString& detail = QString());
  void Checkpoint(const VisitTask& task);
  FetchedPage Fetch(const VisitTask& task, const QString& requestUrl);
  FetchedPage FetchHomePage(const VisitTask& task);
  void Search(const VisitTask& task, const QString& pageUrl, const QString& pageText);
  void EndIfStopped() const {
    if (pool_.control_.StopRequested()) throw StopRequested{};
  }

  // Posts the events told since the last post, at a checkpoint when asked.
  void Post(const VisitTask& task, bool checkpoint);

  SiteWorkers& pool_;
  std::optional<VisitTask> task_;  // under the pool's lock
  // The events told since the last post: they go to the run thread together, before every
  // wait of the visit (a checkpoint, a request) and at its end.
  std::vector<RunEvent> told_;
  std::optional<PageFetcher> fetcher_;
  // The outcome of the visit under way, posted when it is done.
  SiteOutcome outcome_;
  QString lastSearchedPage_;
  bool searchedAPage_ = false;
  std::thread thread_;  // last: it starts once everything above exists
};

void SiteWorkers::Worker::Run() {
  for (;;) {
    VisitTask task;
    {
      std::unique_lock lock(pool_.mutex_);
      pool_.work_.wait(lock, [&] { return task_ || pool_.closing_; });
      if (!task_) break;
      task = *task_;
    }
    try {
      Visit(task);
    } catch (...) {
      // Only a failure outside the site's guard (memory running out) comes here: the site ends
      // as failed, as it would within its guard, and the run goes on.
      outcome_.error = QStringLiteral("внутренняя ошибка программы");
      Finish(task, VisitPost::End::kDone);
    }
  }
  fetcher_.reset();
  ReleaseTlsThreadState();
}

void SiteWorkers::Worker::Visit(const VisitTask& task) {
  told_.clear();
  outcome_ = SiteOutcome();
  outcome_.loadedUrl = task.url;
  lastSearchedPage_.clear();
  searchedAPage_ = false;
  try {
    Checkpoint(task);
    Tell(task, RunEvent::Kind::kSiteStarted, task.url);
    QStringList pageQueue;
    try {
      {
        FetchedPage page = FetchHomePage(task);
        Checkpoint(task);
        const PageWorkSlot slot(pool_.control_);
        const QString pageText =
            DecodeHomePage(StreamToString(&page.body, page.body.size()), page.contentType);
        page = FetchedPage();  // the body's memory goes back before the rest of the page work
        outcome_.title = ExtractTitle(pageText);
        if (pool_.settings_.findContacts) {
          outcome_.contacts.contactPage = ContactPageOf(pageText, outcome_.loadedUrl);
        }
        EndIfStopped();
        if (task.pageLimit > 1) {
          CollectSiteLinks(SiteOriginOf(outcome_.loadedUrl), pageText,
                           pool_.settings_.priorityMarkers, pageQueue,
                           [this] { return pool_.control_.StopRequested(); });
          // Only the pages that will be loaded are kept.
          if (pageQueue.size() > task.pageLimit - 1) pageQueue.resize(task.pageLimit - 1);
          EndIfStopped();
        }
        Search(task, outcome_.loadedUrl, pageText);
      }
      for (int i = 1; i <= task.pageLimit - 1; ++i) {
        if (pageQueue.size() < i) break;
        const QString subPage = pageQueue.at(i - 1);
        Checkpoint(task);
        Tell(task, RunEvent::Kind::kSubPage, subPage);
        try {
          FetchedPage sub = Fetch(task, EncodeUrlForRequest(subPage));
          Checkpoint(task);
          const PageWorkSlot slot(pool_.control_);
          const QString pageText = DecodeSubPageBody(sub.body, sub.contentType);
          sub = FetchedPage();
          EndIfStopped();
          Search(task, subPage, pageText);
        } catch (const std::exception& error) {
          Tell(task, RunEvent::Kind::kPageFailed, ErrorMessage(error));
        }
      }
    } catch (const std::exception& error) {
      outcome_.error = ErrorMessage(error);
      outcome_.noAnswer = dynamic_cast<const NoAnswerError*>(&error) != nullptr;
      Tell(task, RunEvent::Kind::kSiteFailed, outcome_.error);
    }
    // Numbers written without their area code take the one the site's other numbers state.
    if (pool_.settings_.numberSearch == NumberSearch::kAllForms) {
      CompleteAreaCodes(outcome_.numbers);
    }
    Finish(task, VisitPost::End::kDone);
  } catch (const StopRequested&) {
    Finish(task, VisitPost::End::kStopped);
  }
}

void SiteWorkers::Worker::Finish(const VisitTask& task, VisitPost::End end) {
  VisitPost post;
  post.line = task.line;
  post.end = end;
  post.events = std::exchange(told_, {});
  if (end == VisitPost::End::kDone) {
    if (searchedAPage_) post.pageDump.emplace(SearchTextUtf8(lastSearchedPage_));
    post.outcome = std::move(outcome_);
  }
  lastSearchedPage_.clear();
  lastSearchedPage_.squeeze();
  {
    std::lock_guard lock(pool_.mutex_);
    task_.reset();
  }
  // The visit's thread is free: news for the run thread in any case.
  pool_.inbox_.Post(std::move(post));
}

void SiteWorkers::Worker::Tell(const VisitTask&, RunEvent::Kind kind, const QString& text,
                               const QString& detail) {
  told_.push_back(RunEvent::Unstamped(kind, text, detail));
}

void SiteWorkers::Worker::Post(const VisitTask& task, bool checkpoint) {
  if (told_.empty() && !checkpoint) return;
  VisitPost post;
  post.line = task.line;
  post.events = std::exchange(told_, {});
  post.checkpoint = checkpoint;
  pool_.inbox_.Post(std::move(post));
}

// A stop checkpoint, which is also a pause point.
void SiteWorkers::Worker::Checkpoint(const VisitTask& task) {
  Post(task, true);
  if (!pool_.control_.HoldWhilePaused()) throw StopRequested{};
}

FetchedPage SiteWorkers::Worker::Fetch(const VisitTask& task, const QString& requestUrl) {
  // A stop ends a request under way, or its wait at the gate, within a tenth of a second.
  if (!fetcher_) {
    fetcher_.emplace(pool_.settings_.fetch, [this] { return pool_.control_.StopRequested(); },
                     pool_.limits_);
  }
  Post(task, false);  // what the log says of the page goes before its wait
  try {
    return fetcher_->Get(requestUrl, task.line);
  } catch (...) {
    // A request that a stop ended, or that failed as the run was stopping, is no failure of
    // the page: the visit ends here.
    EndIfStopped();
    throw;
  }
}

// The one rule of the http fallback. A site whose list line named no scheme is loaded over
// https; when the https connection cannot be set up (NoAnswerError: refused, reset or closed
// during the handshake, a TLS alert, a certificate that cannot be trusted, silence while
// connecting), the same address is tried once over http, and the log says why. A line written
// with "https://" never falls back. When http fails too, the https failure is the site's.
FetchedPage SiteWorkers::Worker::FetchHomePage(const VisitTask& task) {
  try {
    return Fetch(task, EncodeUrlForRequest(task.url));
  } catch (const NoAnswerError& httpsFailure) {
    if (!task.schemeAdded) throw;
    const QString httpUrl = QStringLiteral("http://") + task.url.sliced(qstrlen("https://"));
    Tell(task, RunEvent::Kind::kHttpFallback, httpUrl, httpsFailure.reason());
    try {
      FetchedPage page = Fetch(task, EncodeUrlForRequest(httpUrl));
      outcome_.loadedUrl = httpUrl;
      outcome_.fellBackToHttp = true;
      return page;
    } catch (const std::exception&) {
      throw httpsFailure;
    }
  }
}

// Adds the page's new numbers to the site's, each with the page's address.
void SiteWorkers::Worker::Search(const VisitTask& task, const QString& pageUrl,
                                 const QString& pageText) {
  outcome_.numbers = FindPhones(
      pageText, std::move(outcome_.numbers),
      [&](const QString& matched) { Tell(task, RunEvent::Kind::kNumberFound, matched); },
      pool_.settings_.numberSearch, pageUrl);
  if (pool_.settings_.findContacts) {
    const ContactLog log{
        [&](const FoundEmail& email) {
          Tell(task, RunEvent::Kind::kEmailFound, email.address);
        },
        [&](const FoundProfile& profile) {
          Tell(task, RunEvent::Kind::kProfileFound, profile.url, profile.kind);
        }};
    FindContacts(pageText, pageUrl, outcome_.contacts, log);
  }
  // Only the part the search reads is kept for "page.html", which is written when the site is
  // committed.
  lastSearchedPage_ = pageText.right(kSearchedCharacters);
  searchedAPage_ = true;
}

SiteWorkers::SiteWorkers(RunController& control, VisitInbox& inbox, SharedLimits limits,
                         VisitSettings settings, int limit)
    : control_(control),
      inbox_(inbox),
      limits_(limits),
      settings_(std::move(settings)),
      limit_(std::max(1, limit)) {
  preparation_ = std::thread([search = settings_.numberSearch] {
    try {
      PrepareSearch(search);
    } catch (...) {
      // Nothing is lost: the first page's search makes it ready then.
    }
  });
}

SiteWorkers::~SiteWorkers() { Close(); }

int SiteWorkers::FreeWorkers() const {
  std::lock_guard lock(mutex_);
  const auto idle =
      std::count_if(workers_.begin(), workers_.end(),
                    [](const std::unique_ptr<Worker>& worker) { return worker->Idle(); });
  return limit_ - static_cast<int>(workers_.size()) + static_cast<int>(idle);
}

void SiteWorkers::Start(VisitTask task) {
  std::lock_guard lock(mutex_);
  for (const std::unique_ptr<Worker>& worker : workers_) {
    if (worker->Idle()) {
      worker->Assign(std::move(task));
      work_.notify_all();
      return;
    }
  }
  workers_.push_back(std::make_unique<Worker>(*this));
  workers_.back()->Assign(std::move(task));
  work_.notify_all();
}

void SiteWorkers::Close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    work_.notify_all();
  }
  for (const std::unique_ptr<Worker>& worker : workers_) worker->Join();
  if (preparation_.joinable()) preparation_.join();
}
