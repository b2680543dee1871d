#pragma once
// What a run needs of the front end that shows it: the window, batch mode and the tests each
// implement this. Every call is made on the thread the view lives on (the UI thread), inside
// one UI step handed over by the worker; the worker never calls a view directly.
//
// The calls are the plain operations on the window's controls; what a step does with them
// (which lines to add, when to save the log) is the run's own logic, so all views behave alike.

#include <QObject>
#include <QString>

class RunView : public QObject {
 public:
  using QObject::QObject;
  ~RunView() override = default;

  // The log view.
  virtual void ClearLog() = 0;
  virtual void AddLogLine(const QString& line) = 0;  // a whole line, prefix already made
  virtual QString LogText() const = 0;               // every line, each followed by "\n"

  // The URL list, read line by line at each line's turn.
  virtual qsizetype UrlLineCount() const = 0;
  virtual QString UrlLine(qsizetype k) const = 0;  // "" beyond the list's end

  // The page limit, 1 to 99.
  virtual int PageLimit() const = 0;

  // The results view.
  virtual void ClearResults() = 0;
  virtual void AddResultLine(const QString& line) = 0;

  // The progress bar: maximum, then position; the hint made from what the bar then holds.
  virtual void SetProgress(int maximum, int position) = 0;

  // Start and export buttons: disabled while a run is active.
  virtual void SetRunControlsEnabled(bool enabled) = 0;

  // The end of a run: focus the results view with all its text selected, and forget the
  // worker (the window's ActiveScraper).
  virtual void RunFinished() = 0;
};
