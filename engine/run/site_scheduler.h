#pragma once
// The scheduler of a run: which lines are read ahead of the commit, which of them load their
// site, and when each visit starts. It owns the look-ahead, the memory budget of the sites
// waiting for their commit, the server gate that every request passes (one request at a time
// per server, earlier lines first) and the body budget, and the fetching threads.

#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

#include "fetch/body_budget.h"
#include "fetch/server_gate.h"
#include "run/line_commit.h"
#include "run/run_journal.h"
#include "run/site_workers.h"

class SiteScheduler {
 public:
  // lines: the list; resumedRows: the rows an earlier run's journal keeps, by line number.
  SiteScheduler(const QStringList& lines, const QHash<qsizetype, const SiteRecord*>& resumedRows,
                RunController& control, VisitInbox& inbox, VisitSettings settings,
                int parallelSites);

  // Reads lines into the commit as far as the look-ahead allows. True when it read one.
  bool ReadAhead(LineCommit& commit);
  // The next line of the list, read; none past the end.
  std::optional<ListLine> ReadNext();
  // Starts the waiting visits in list order while threads are free, unless paused or stopping.
  // A visit waits while a visit of an earlier line loads a site of the same server, so that
  // the lines of one server are loaded one after the other, in list order.
  void StartVisits();
  // Queues the visit of a line at the head of the list, before every waiting one.
  void LoadNow(const ListLine& line);
  // The visit of the line ended: its server is free for the next line of it.
  void VisitEnded(qsizetype line);
  // Ends the fetching threads; the stop must have been asked first when visits are under way.
  void Close() { workers_.Close(); }

  qsizetype LinesRead() const { return linesRead_; }
  // How many sites the run loads from its list: those that the lines read so far claimed, and
  // those that the other lines will claim as ReadNext reads them. It reads the whole list.
  qsizetype SitesToLoad() const;

 private:
  const QStringList& lines_;
  const QHash<qsizetype, const SiteRecord*>& resumedRows_;
  RunController& control_;
  const int parallelSites_;
  ServerGate gate_;
  BodyBudget bodyBudget_;
  SiteWorkers workers_;  // after the gate and the budget, which its threads use until they end
  QSet<QString> claimedSiteKeys_;  // folded: the sites a line read so far loads or took
  struct QueuedVisit {
    VisitTask task;
    ServerKey server;  // of its home page
  };
  std::deque<QueuedVisit> queued_;              // visits waiting to start, in list order
  QHash<qsizetype, ServerKey> serverOfVisit_;   // of the visits under way, by line
  QSet<ServerKey> busyServers_;                 // the home servers of the visits under way
  qsizetype linesRead_ = 0;
  qsizetype sitesClaimed_ = 0;  // by the lines read so far, to be loaded
};

// A line of the list as the run reads it: its address with "https://" in front when it names no
// scheme, and its site's key, folded; both empty for a blank line.
struct LineAddress {
  QString url;
  QString siteKey;
  bool schemeAdded = false;
};
LineAddress AddressOfLine(const QString& text);

// The key under which a site is remembered in a run: the URL with every "=" replaced by
// "!!!equals!!!", so that "key=value" always splits at the right place.
QString SiteKey(const QString& url);
