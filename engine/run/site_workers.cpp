#include "run/site_workers.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <semaphore>
#include <thread>

#include "errors.h"
#include "fetch/page_decoding.h"
#include "fetch/tls_thread.h"
#include "harvest/links.h"
#include "harvest/page_title.h"
#include "harvest/phone_search.h"
#include "text/text_search.h"
#include "text/url_encoding.h"

namespace {

// Thrown at a stop checkpoint that finds the run stopping. Deliberately outside the
// std::exception family, so that no site or page guard catches it.
struct VisitStopped {};

// The page work of all threads (decoding, links, the phone search) runs on one thread fewer
// than the machine has cores. More would only take turns on the cores, and with dozens of pages
// arriving together they would keep the window, the threads waiting on the network and the
// rest of the desktop from a core.
std::counting_semaphore<>& PageWorkSlots() {
  static std::counting_semaphore<> pageWorkSlots(
      static_cast<std::ptrdiff_t>(std::max(2U, std::thread::hardware_concurrency()) - 1));
  return pageWorkSlots;
}

// Holds one of the slots for its lifetime. No wait of the visit (checkpoint, pause, error wait,
// request) may happen while it is held. While waiting for a slot, discarded() is asked every
// tenth of a second; when it is true, the visit ends without the slot.
class PageWorkSlot {
 public:
  template <typename Discarded>
  explicit PageWorkSlot(const Discarded& discarded) {
    while (!PageWorkSlots().try_acquire_for(std::chrono::milliseconds(100))) {
      if (discarded()) throw VisitStopped{};
    }
  }
  ~PageWorkSlot() { PageWorkSlots().release(); }
  PageWorkSlot(const PageWorkSlot&) = delete;
  PageWorkSlot& operator=(const PageWorkSlot&) = delete;
};

QString ErrorLine(const std::exception& error) {
  return QStringLiteral("Ошибка: ") + text::LineBreaksToSpaces(MessageOf(error));
}

}  // namespace

class SiteWorkers::Worker {
 public:
  explicit Worker(SiteWorkers& pool) : pool_(pool), thread_([this] { Run(); }) {}
  ~Worker() {
    if (thread_.joinable()) thread_.join();
  }

  // Under the lock.
  bool Idle() const { return !visit_; }
  void Assign(const std::shared_ptr<SiteVisit>& visit) {
    visit_ = visit;
    visit->state = SiteVisit::State::kRunning;
    visit->worker = &wake_;
    wake_.notify_one();
  }
  void Wake() { wake_.notify_all(); }

  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  using Lock = std::unique_lock<std::mutex>;

  void Run();
  void Visit(SiteVisit& visit);
  void Finish(SiteVisit& visit, SiteVisit::State state);

  // The steps of a visit. Each may wait; Checkpoint and Fetch throw VisitStopped when the run
  // is stopping.
  void Log(SiteVisit& visit, const QString& text);
  void Checkpoint(SiteVisit& visit);
  FetchedPage Fetch(SiteVisit& visit, const QString& requestUrl);
  FetchedPage FetchHomePage(SiteVisit& visit);
  void Search(SiteVisit& visit, const QString& pageUrl, const QString& pageText);
  void ErrorWait();

  // The run is stopping, or the pool closing: every wait ends and the visit stops.
  bool Ending() const { return pool_.control_.StopRequested() || pool_.Closing(); }

  // The visit's outcome can no longer be used: the pool is closing, or the run is stopping (a
  // site still loading at a stop gets no row). Page work of such a visit, begun or waiting for
  // a slot, is dropped.
  bool Discarded() const { return Ending(); }
  void EndIfDiscarded() const {
    if (Discarded()) throw VisitStopped{};
  }

  SiteWorkers& pool_;
  std::condition_variable wake_;
  std::shared_ptr<SiteVisit> visit_;  // under the lock
  std::optional<PageFetcher> fetcher_;
  // The outcome of the visit under way, handed over when it is done.
  SiteOutcome outcome_;
  QString lastSearchedPage_;
  bool searchedAPage_ = false;
  std::thread thread_;  // last: it starts once everything above exists
};

void SiteWorkers::Worker::Run() {
  {
    Lock lock(pool_.control_.mutex());
    pool_.control_.Subscribe(&wake_);
  }
  for (;;) {
    std::shared_ptr<SiteVisit> visit;
    {
      Lock lock(pool_.control_.mutex());
      wake_.wait(lock, [&] { return visit_ || pool_.Closing(); });
      if (!visit_) break;
      visit = visit_;
    }
    try {
      Visit(*visit);
    } catch (...) {
      // Only a failure outside the site's guard (memory running out) comes here: the site ends
      // as failed, as it would within its guard, and the run goes on.
      outcome_.kind = SiteOutcome::Kind::kFailed;
      Finish(*visit, SiteVisit::State::kDone);
    }
  }
  fetcher_.reset();
  {
    Lock lock(pool_.control_.mutex());
    pool_.control_.Unsubscribe(&wake_);
  }
  ReleaseTlsThreadState();
}

void SiteWorkers::Worker::Visit(SiteVisit& visit) {
  outcome_ = SiteOutcome();
  outcome_.loadedUrl = visit.url;
  lastSearchedPage_.clear();
  searchedAPage_ = false;
  try {
    Checkpoint(visit);
    Log(visit, QStringLiteral("\r\nЗагружаем сайт: ") + visit.url);
    QStringList pageQueue;
    try {
      {
        FetchedPage page = FetchHomePage(visit);
        Checkpoint(visit);
        const PageWorkSlot slot([&] { return Discarded(); });
        const QString pageText =
            DecodeHomePage(StreamToString(&page.body, page.body.size()), page.contentType);
        page = FetchedPage();  // the body's memory goes back before the rest of the page work
        outcome_.title = ExtractTitle(pageText);
        EndIfDiscarded();
        if (visit.pageLimit > 1) {
          CollectSiteLinks(SiteOriginOf(outcome_.loadedUrl), pageText,
                           pool_.settings_.priorityMarkers, pageQueue,
                           [&] { return Discarded(); });
          // Only the pages that will be loaded are kept.
          if (pageQueue.size() > visit.pageLimit - 1) pageQueue.resize(visit.pageLimit - 1);
          EndIfDiscarded();
        }
        Search(visit, outcome_.loadedUrl, pageText);
      }
      for (int i = 1; i <= visit.pageLimit - 1; ++i) {
        if (pageQueue.size() < i) break;
        const QString subPage = pageQueue.at(i - 1);
        Checkpoint(visit);
        Log(visit, QStringLiteral("и страницу: ") + subPage);
        try {
          FetchedPage sub = Fetch(visit, EncodeUrlForRequest(subPage));
          Checkpoint(visit);
          const PageWorkSlot slot([&] { return Discarded(); });
          const QString pageText = DecodeSubPageBody(sub.body, sub.contentType);
          sub = FetchedPage();
          EndIfDiscarded();
          Search(visit, subPage, pageText);
        } catch (const std::exception& error) {
          ErrorWait();
          Log(visit, ErrorLine(error));
        }
      }
      outcome_.phones = text::WithoutLineBreaks(outcome_.phones);
    } catch (const std::exception& error) {
      ErrorWait();
      outcome_.kind = SiteOutcome::Kind::kFailed;
      outcome_.error = text::LineBreaksToSpaces(MessageOf(error));
      Log(visit, ErrorLine(error));
    }
    Finish(visit, SiteVisit::State::kDone);
  } catch (const VisitStopped&) {
    Finish(visit, SiteVisit::State::kStopped);
  }
}

void SiteWorkers::Worker::Finish(SiteVisit& visit, SiteVisit::State state) {
  std::optional<QByteArray> pageDump;
  if (state == SiteVisit::State::kDone) {
    if (searchedAPage_) pageDump.emplace(SearchTextUtf8(lastSearchedPage_));
    lastSearchedPage_.clear();
    lastSearchedPage_.squeeze();
  }
  Lock lock(pool_.control_.mutex());
  if (state == SiteVisit::State::kDone) {
    std::size_t held = 0;
    for (const SiteVisit::Step& step : visit.steps) held += sizeof step + step.logText.size() * 2;
    held += outcome_.phones.size() * 4;  // the numbers, with their pages
    visit.heldBytes = held;
    visit.outcome = std::move(outcome_);
    visit.pageDump = std::move(pageDump);
  }
  visit.state = state;
  visit.worker = nullptr;
  visit_.reset();
  // The visit's server and this thread are free: news for the run thread in any case.
  pool_.control_.NotifyRunThread();
}

void SiteWorkers::Worker::Log(SiteVisit& visit, const QString& text) {
  Lock lock(pool_.control_.mutex());
  visit.steps.push_back({SiteVisit::Step::Kind::kLog, text});
  if (visit.atHead) pool_.control_.NotifyRunThread();
}

void SiteWorkers::Worker::Checkpoint(SiteVisit& visit) {
  RunController& control = pool_.control_;
  Lock lock(control.mutex());
  visit.steps.push_back({SiteVisit::Step::Kind::kCheckpoint, QString()});
  if (visit.atHead) control.NotifyRunThread();
  wake_.wait(lock, [&] {
    return Ending() ||
           (!control.PauseRequested() && (!visit.atHead || visit.stepsShown == visit.steps.size()));
  });
  if (Ending()) throw VisitStopped{};
}

FetchedPage SiteWorkers::Worker::Fetch(SiteVisit& visit, const QString& requestUrl) {
  // A stop (or the pool's closing) ends a request under way, or its wait at the gate, within a
  // tenth of a second.
  if (!fetcher_) {
    fetcher_.emplace(pool_.settings_.fetch, [this] { return Ending(); },
                     SharedLimits{&pool_.gate_, &pool_.bodyBudget_});
  }
  try {
    return fetcher_->Get(requestUrl, visit.order);
  } catch (...) {
    // A request that a stop ended (StopRequested), or that failed as the run was stopping, is
    // no failure of the page: the visit ends at the checkpoint after the request.
    if (Ending()) Checkpoint(visit);
    throw;
  }
}

// A site whose list line named no scheme is loaded over https; when no server answers there
// (nothing listens, the handshake fails, silence while connecting), the same address is tried
// once over http. When that fails too, the https failure is the site's.
FetchedPage SiteWorkers::Worker::FetchHomePage(SiteVisit& visit) {
  try {
    return Fetch(visit, EncodeUrlForRequest(visit.url));
  } catch (const NoAnswerError& httpsFailure) {
    if (!visit.schemeAdded) throw;
    const QString httpUrl = QStringLiteral("http://") + visit.url.sliced(qstrlen("https://"));
    try {
      FetchedPage page = Fetch(visit, EncodeUrlForRequest(httpUrl));
      outcome_.loadedUrl = httpUrl;
      return page;
    } catch (const std::exception&) {
      throw httpsFailure;
    }
  }
}

// Adds the page's new numbers to the phone list, each with the page's address.
void SiteWorkers::Worker::Search(SiteVisit& visit, const QString& pageUrl,
                                 const QString& pageText) {
  QString& phones = outcome_.phones;
  phones = FindPhones(
      pageText, phones, [&](const QString& logText) { Log(visit, logText); },
      pool_.settings_.numberSearch);
  // The search only ever appends to the list.
  const qsizetype numbers = phones.isEmpty() ? 0 : phones.count(u',') + 1;
  while (outcome_.numberPages.size() < numbers) outcome_.numberPages.append(pageUrl);
  // Only the part the search reads is kept for "page.html", which is written when the site is
  // done.
  lastSearchedPage_ = pageText.right(kSearchedCharacters);
  searchedAPage_ = true;
}

void SiteWorkers::Worker::ErrorWait() {
  // The time the client is given to finish its pending network work; the requests do all
  // their work inside Get, so this is a pause that a stop cuts short.
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(pool_.settings_.errorWaitMs);
  if (fetcher_) fetcher_->MessagePump();
  Lock lock(pool_.control_.mutex());
  wake_.wait_until(lock, until, [&] { return Ending(); });
}

SiteWorkers::SiteWorkers(RunController& control, VisitSettings settings, int limit)
    : control_(control),
      settings_(std::move(settings)),
      limit_(std::max(1, limit)),
      bodyBudget_(settings_.fetch.bodiesInMemoryBytes) {}

SiteWorkers::~SiteWorkers() { Close(); }

int SiteWorkers::FreeWorkers() const {
  const auto idle =
      std::count_if(workers_.begin(), workers_.end(),
                    [](const std::unique_ptr<Worker>& worker) { return worker->Idle(); });
  return limit_ - static_cast<int>(workers_.size()) + static_cast<int>(idle);
}

void SiteWorkers::Start(const std::shared_ptr<SiteVisit>& visit) {
  for (const std::unique_ptr<Worker>& worker : workers_) {
    if (worker->Idle()) {
      worker->Assign(visit);
      return;
    }
  }
  workers_.push_back(std::make_unique<Worker>(*this));
  workers_.back()->Assign(visit);
}

void SiteWorkers::Close() {
  {
    std::lock_guard lock(control_.mutex());
    closing_.store(true);
    for (const std::unique_ptr<Worker>& worker : workers_) worker->Wake();
  }
  for (const std::unique_ptr<Worker>& worker : workers_) worker->Join();
}
