#pragma once
// A RunView for tests: records every UI step the run makes, and lets a test act at the moment
// a given log line appears (press stop, pause, change the page limit), on the UI thread, as a
// user would.

#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "run/run_view.h"

class RecordingView : public RunView {
 public:
  explicit RecordingView(QStringList urls = {}, int pageLimit = 1)
      : urls(std::move(urls)), pageLimit(pageLimit) {}

  QStringList urls;
  int pageLimit;
  QStringList log;
  QStringList results;
  std::vector<std::pair<int, int>> progress;  // (maximum, position)
  std::vector<bool> controlsEnabled;
  int finishedCalls = 0;

  // Called on the UI thread after each added log line.
  std::function<void(const QString& line)> onLogLine;

  void ClearLog() override { log.clear(); }
  void AddLogLine(const QString& line) override {
    log.append(line);
    if (onLogLine) onLogLine(line);
  }
  QString LogText() const override {
    QString text;
    for (const QString& line : log) text += line + QLatin1Char('\n');
    return text;
  }
  qsizetype UrlLineCount() const override { return urls.size(); }
  QString UrlLine(qsizetype k) const override { return k < urls.size() ? urls.at(k) : QString(); }
  int PageLimit() const override { return pageLimit; }
  void ClearResults() override { results.clear(); }
  void AddResultLine(const QString& line) override { results.append(line); }
  void SetProgress(int maximum, int position) override { progress.emplace_back(maximum, position); }
  void SetRunControlsEnabled(bool enabled) override { controlsEnabled.push_back(enabled); }
  void RunFinished() override { ++finishedCalls; }

  // The log lines without their date-time prefix, for comparing texts.
  QStringList UnstampedLog() const;
};

// Lines with the date-time prefix of a log line ("<date> h:mm:ss: ") removed where they have one.
QStringList Unstamped(QStringList lines);
