#pragma once
// The progress line that batch mode keeps on a terminal's standard error:
//
//   "12/200 sites, 47 pages, 30 numbers, 0:42 spent, about 11:58 left"
//
//   RunTally          what the line counts, gathered from what the run tells
//   ProgressLineText  the line for a tally and the time spent
//   TerminalProgress  keeps the line drawn on a terminal, redrawn at most ten times a second

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

#include "run/result_table.h"
#include "run/run_event.h"
#include "run/run_news.h"
#include "time_left.h"

struct RunTally {
  int sitesDone = 0;
  int sitesTotal = 0;
  int pagesLoaded = 0;
  int numbersFound = 0;
  TimeLeft timeLeft;

  // nowMs: on the steady clock (SteadyClockMs).
  void CountProgress(const RunProgress& progress, qint64 nowMs);
  // A page counts when its request is told; the failure of a page or a site takes it back.
  void CountEvent(RunEvent::Kind kind);
  void CountRow(const SiteRecord& row);
};

// leftMs: what is left of the run's time, when known.
QString ProgressLineText(const RunTally& tally, qint64 elapsedMs,
                         std::optional<qint64> leftMs);

class TerminalProgress : public QObject {
 public:
  // Draws on fd only when shown is true and fd is a terminal; otherwise does nothing at all.
  TerminalProgress(int fd, const RunTally& tally, bool shown);

  bool active() const { return active_; }
  void Start();
  // Takes the line away, so that other output to the same terminal starts at its left edge;
  // the next redraw brings it back.
  void Erase();
  // Draws the last state and leaves it, with a line break.
  void Finish();

 private:
  void Draw();
  void Write(const QByteArray& bytes) const;

  int fd_;
  const RunTally& tally_;
  bool active_;
  bool drawn_ = false;
  QElapsedTimer clock_;
  QTimer timer_;
};
