#include "run/site_scheduler.h"

#include "text/text_search.h"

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
  line.url = text::Trim(line.text);
  line.resumed = resumedRows_.value(line.number);
  if (line.url.isEmpty()) return line;
  const bool schemeAdded = !line.url.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
  if (schemeAdded) line.url.prepend(QStringLiteral("https://"));
  // A site is loaded by the first line that names it; later lines take its outcome at commit.
  line.siteKey = text::FoldUpper(SiteKey(line.url));
  if (claimedSiteKeys_.contains(line.siteKey)) return line;
  claimedSiteKeys_.insert(line.siteKey);
  line.ownsSiteKey = true;
  if (line.resumed) return line;
  line.loadsSite = true;
  queued_.push_back({line.number, line.url, schemeAdded, 1});
  return line;
}

void SiteScheduler::StartVisits() {
  if (queued_.empty() || control_.PauseRequested() || control_.StopRequested()) return;
  // The page limit in force when the sites start loading.
  const int pageLimit = control_.PageLimit();
  for (int free = workers_.FreeWorkers(); free > 0 && !queued_.empty(); --free) {
    VisitTask task = std::move(queued_.front());
    queued_.pop_front();
    task.pageLimit = pageLimit;
    workers_.Start(std::move(task));
  }
}
