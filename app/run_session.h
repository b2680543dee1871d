#pragma once
// One run as a front end sees it, shared by the window and batch mode: the run is started from
// a request, its news is taken on this thread's own timer (the run never waits for the front
// end, and no event goes from the run's thread to this one), and what came is handed on as
// typed signals. The journal offer is here too: the unfinished run that a request may go on
// from.

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

#include "run/scraper.h"

class RunSession : public QObject {
  Q_OBJECT

 public:
  // newsIntervalMs: how often the news is taken while the run goes on.
  RunSession(RunRequest request, int newsIntervalMs, QObject* parent = nullptr);
  // A session destroyed during its run stops the run and waits for its end.
  ~RunSession() override;

  void Start();
  bool Active() const { return active_; }
  TScraper& Run() { return *run_; }
  const TScraper& Run() const { return *run_; }
  RunController& Control() { return run_->Control(); }

  // The journal of an unfinished run (stopped or cut short) with the same list, page limit and
  // number search as the request; none otherwise, nor when a run of them finished after it.
  // Files of a journal's name passed over on the way (damaged, or no file: a link, a pipe) are
  // appended to *passedOver when given, for the run to say so (PassedOverEvent).
  static std::optional<JournalContents> UnfinishedRunOf(
      const RunRequest& request, QList<PassedOverJournal>* passedOver = nullptr);

 signals:
  // What the run told, in the order it told it; Ended comes last, once.
  void LogLines(const QStringList& lines);
  void Events(const QList<RunEvent>& events);
  void Rows(const QList<SiteRecord>& rows);
  void Progress(const RunProgress& progress);
  void Ended(const RunOutcome& outcome);

 private:
  void TakeNews();

  std::unique_ptr<TScraper> run_;
  QTimer newsTimer_;
  bool active_ = false;
};
