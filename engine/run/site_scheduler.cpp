#include "run/site_scheduler.h"

#include "text/text_search.h"
#include "text/url_encoding.h"

namespace {

// How far the run reads ahead of the commit. With one site at a time each line is read at its
// turn, as the one-at-a-time run reads it. With more, the run reads on while fewer sites wait
// to start than four per thread, so that lines of a busy server leave no thread idle; sites
// that are done and wait for their commit hold only their log lines and numbers, and may be
// many behind a slow site, up to a memory budget.
constexpr std::size_t kWaitingSitesBudgetBytes = 64 << 20;
constexpr qsizetype kMaxLinesAhead = 200'000;
qsizetype SitesQueuedAhead(int parallelSites) { return 4 * parallelSites; }

}  // namespace

QString SiteKey(const QString& url) {
  QString key = url;
  key.replace(QLatin1Char('='), QStringLiteral("!!!equals!!!"));
  return key;
}

SiteScheduler::SiteScheduler(const QStringList& lines,
                             const QHash<qsizetype, const SiteRecord*>& resumedRows,
                             RunController& control, VisitInbox& inbox, VisitSettings settings,
                             int parallelSites)
    : lines_(lines),
      resumedRows_(resumedRows),
      control_(control),
      parallelSites_(parallelSites),
      bodyBudget_(settings.fetch.bodiesInMemoryBytes),
      workers_(control, inbox, SharedLimits{&gate_, &bodyBudget_}, std::move(settings),
               parallelSites) {}

bool SiteScheduler::ReadAhead(LineCommit& commit) {
  bool read = false;
  while (linesRead_ < lines_.size()) {
    if (parallelSites_ == 1) {
      if (commit.Waiting() > 0) break;
    } else if (qsizetype(queued_.size()) >= SitesQueuedAhead(parallelSites_) ||
               commit.HeldBytes() >= kWaitingSitesBudgetBytes ||
               commit.Waiting() >= kMaxLinesAhead) {
      break;
    }
    commit.Add(*ReadNext());
    read = true;
  }
  return read;
}

std::optional<ListLine> SiteScheduler::ReadNext() {
  if (linesRead_ >= lines_.size()) return std::nullopt;
  ListLine line;
  line.number = linesRead_++;
  line.text = lines_.at(line.number);
  line.resumed = resumedRows_.value(line.number);
  LineAddress address = AddressOfLine(line.text);
  line.url = std::move(address.url);
  if (line.url.isEmpty()) return line;
  line.schemeAdded = address.schemeAdded;
  // A site is loaded by the first line that names it; later lines take its outcome at commit.
  line.siteKey = std::move(address.siteKey);
  if (claimedSiteKeys_.contains(line.siteKey)) return line;
  claimedSiteKeys_.insert(line.siteKey);
  line.ownsSiteKey = true;
  if (line.resumed) return line;
  line.loadsSite = true;
  ++sitesClaimed_;
  queued_.push_back({{line.number, line.url, line.schemeAdded, 1},
                     ServerKeyOf(EncodeUrlForRequest(line.url))});
  return line;
}

qsizetype SiteScheduler::SitesToLoad() const {
  QSet<QString> claimed = claimedSiteKeys_;
  qsizetype sites = sitesClaimed_;
  for (qsizetype number = linesRead_; number < lines_.size(); ++number) {
    const LineAddress address = AddressOfLine(lines_.at(number));
    if (address.url.isEmpty() || claimed.contains(address.siteKey)) continue;
    claimed.insert(address.siteKey);
    if (!resumedRows_.contains(number)) ++sites;
  }
  return sites;
}

LineAddress AddressOfLine(const QString& text) {
  LineAddress address;
  address.url = text::Trim(text);
  if (address.url.isEmpty()) return address;
  address.schemeAdded = !address.url.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
  if (address.schemeAdded) address.url.prepend(QStringLiteral("https://"));
  address.siteKey = text::FoldUpper(SiteKey(address.url));
  return address;
}

void SiteScheduler::LoadNow(const ListLine& line) {
  // The line is at the head of the list: its visit goes before every waiting one.
  queued_.push_front({{line.number, line.url, line.schemeAdded, 1},
                      ServerKeyOf(EncodeUrlForRequest(line.url))});
}

void SiteScheduler::StartVisits() {
  if (queued_.empty() || control_.PauseRequested() || control_.StopRequested()) return;
  int free = workers_.FreeWorkers();
  if (free == 0) return;
  // The page limit in force when the sites start loading.
  const int pageLimit = control_.PageLimit();
  for (auto it = queued_.begin(); it != queued_.end() && free > 0;) {
    if (busyServers_.contains(it->server)) {
      ++it;
      continue;
    }
    busyServers_.insert(it->server);
    serverOfVisit_.insert(it->task.line, it->server);
    VisitTask task = std::move(it->task);
    task.pageLimit = pageLimit;
    workers_.Start(std::move(task));
    it = queued_.erase(it);
    --free;
  }
}

void SiteScheduler::VisitEnded(qsizetype line) {
  const auto visit = serverOfVisit_.constFind(line);
  if (visit == serverOfVisit_.constEnd()) return;
  busyServers_.remove(*visit);
  serverOfVisit_.erase(visit);
}
