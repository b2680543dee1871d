#pragma once
// The commit: the lines read and not yet committed, in list order, and the one place where a
// line becomes a row. The head of the list is committed as soon as its outcome is known — a
// blank line, a line of a site done earlier, a row the journal keeps, a visit done — so that
// whatever the number of sites at once, the rows and the log equal those of the one-at-a-time
// run. A visit's events are told when its line is at the head; a stop commits every line whose
// outcome is known and names the lines left out.

#include <QHash>
#include <QList>
#include <QString>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "run/result_table.h"
#include "run/site_visit.h"

class RunRecorder;

// A line of the list, read ahead of the commit.
struct ListLine {
  qsizetype number = 0;  // in the list, from 0
  QString text;          // as entered
  QString url;           // trimmed, "https://" put in front; empty for a blank line
  bool schemeAdded = false;  // the line named no scheme: https, or http when https has no answer
  QString siteKey;       // the url's SiteKey, folded
  // The row of an earlier run that the journal keeps for this line.
  const SiteRecord* resumed = nullptr;
  // The first line to name its site: it loads the site (or takes the resumed row), and the
  // later lines of the site take its outcome.
  bool ownsSiteKey = false;
  bool loadsSite = false;  // ownsSiteKey, and no resumed row: a visit loads it

  // Of a line that loads its site, from the fetching thread's posts.
  std::vector<RunEvent> events;
  std::size_t eventsTold = 0;
  std::vector<std::size_t> checkpoints;  // the visit's stop checkpoints, after so many events
  std::size_t checkpointsPassed = 0;
  VisitPost::End end = VisitPost::End::kNone;
  SiteOutcome outcome;
  std::optional<QByteArray> pageDump;
  std::size_t heldBytes = 0;  // the events and numbers it holds while it waits for the commit
  bool begun = false;         // the commit has passed the pause point at its start
  // A stop came while the commit stood at one of the visit's checkpoints: the line ends there,
  // with no row, as the one-at-a-time run ends at that checkpoint, however far the visit got.
  bool stoppedAtCheckpoint = false;
};

class LineCommit {
 public:
  explicit LineCommit(RunRecorder& recorder) : recorder_(recorder) {}

  void Reserve(qsizetype lines);
  // A line read: it goes after every line added before.
  void Add(ListLine line);
  // What a fetching thread told of the visit of a line waiting here.
  void Receive(VisitPost post);

  // Commits the head of the list as far as it is ready. While paused() is true the commit holds
  // at the start of a line and at a visit's checkpoints; it is asked again after every batch
  // told, so a pause asked for at a line holds the commit at the next point. A stop (stopped())
  // found at a visit's checkpoint ends the line there. True when anything was told or committed.
  bool CommitReady(const std::function<bool()>& paused, const std::function<bool()>& stopped);
  // Set once: queues the visit of a line that must load its site on its own (a line of a site
  // loaded before, whose address came out other than the line's once the scheme was settled).
  void SetLoader(std::function<void(const ListLine&)> load) { load_ = std::move(load); }

  // At a stop, once every fetching thread has ended and its posts were received: commits every
  // waiting line whose outcome is known, in list order; then the lines not yet read (from
  // readNext) while they need no site loaded, up to the first that does, unless a line was
  // left out. A line left out before a committed row gets a row of its own, kNotLoaded, with
  // the line alone, so that row k is always line k; the journal does not keep it, so that a
  // resumed run loads it. When rows follow a line left out, one log line names the lines left
  // out.
  void CommitAfterStop(const std::function<std::optional<ListLine>()>& readNext);

  const ResultTable& Table() const { return table_; }
  // Every line of a list of lineCount has its outcome: none was left out at a stop.
  bool AllCommitted(qsizetype lineCount) const {
    return table_.rowCount() == lineCount && linesNotLoaded_ == 0;
  }
  ResultTable TakeTable() { return std::exchange(table_, {}); }
  qsizetype Waiting() const { return qsizetype(window_.size()); }
  // Of the lines waiting: the sites done ahead of the commit, and the bytes they hold.
  qsizetype SitesDoneAhead() const { return sitesDoneAhead_; }
  std::size_t HeldBytes() const { return heldBytes_; }
  // The line at the head when a visit loads it and it is not done: the commit waits for it.
  const ListLine* WaitingFor() const;
  // The number of the line at the head of the list; -1 when none waits.
  qsizetype HeadNumber() const { return window_.empty() ? -1 : window_.front().number; }
  // When the line at the head became the head, on the steady clock.
  qint64 HeadSinceMs() const { return headSinceMs_; }

 private:
  // What a later line of a site done in this run takes from it: its numbers, none when it
  // failed, and its failure; and how the scheme of its line was settled.
  struct KnownSite {
    qsizetype line = 0;  // the line that loaded it
    PhoneList numbers;
    SiteContacts contacts;
    QString error;
    bool fellBackToHttp = false;
    bool noAnswer = false;
  };
  enum class Known { kCommitted, kNotDone, kLoadsOnItsOwn };
  // The site of a later line: the first line written with the line's own scheme rule, or else
  // the first of the other rule, when both mean the same address once the scheme is settled.
  const KnownSite* KnownSiteOf(const ListLine& line, Known* known) const;

  ListLine* LineNumbered(qsizetype number);
  // Tells the visit's events not told yet; while paused, up to its next checkpoint, and at a
  // checkpoint that finds the run stopped, no further. True when it told one or passed a
  // checkpoint.
  bool TellEvents(ListLine& line, const std::function<bool()>& paused,
                  const std::function<bool()>& stopped);
  void NoteHead();
  // A line that loads nothing: blank, of a site done earlier in the run, or kept by the
  // journal. False when its site is known but not done (it was left out at a stop).
  Known CommitWithoutVisit(const ListLine& line);
  void CommitVisit(ListLine& line);
  void RememberSite(const ListLine& line, const SiteRecord& record, bool fellBackToHttp,
                    bool noAnswer);
  // journaled: false for a row that a resumed run must load again (a line a stop left out).
  void AppendRow(const ListLine& line, SiteRecord record, bool journaled = true);

  RunRecorder& recorder_;
  ResultTable table_;
  std::deque<ListLine> window_;  // consecutive line numbers, the head first
  // By folded site key, of the lines with a scheme [0] and without one [1]; the first wins.
  QHash<QString, KnownSite> knownSites_[2];
  std::function<void(const ListLine&)> load_;
  QHash<QString, qsizetype> firstRowByLine_;   // by folded line text: lends its title
  qsizetype sitesDoneAhead_ = 0;
  std::size_t heldBytes_ = 0;
  // Of the sites done ahead, the latest line that keeps its "page.html": the earlier ones would
  // be written over when both are committed.
  std::optional<qsizetype> latestPageDump_;
  // At a stop: the lines left out since the last row, which get their rows before the next.
  std::vector<ListLine> leftOutWaiting_;
  qsizetype linesNotLoaded_ = 0;  // rows of lines left out
  qsizetype headNumber_ = -1;
  qint64 headSinceMs_ = 0;
};
