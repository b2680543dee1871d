#pragma once
// What a test shows of a run: the list and page limit it starts from, and every line, row and
// progress the run tells, recorded as they come. onLogLine lets a test act at the moment a given
// log line is told (press stop, pause, change the page limit): it is called on the run thread,
// before the run goes on, so the test acts at a fixed point of what the run has committed. A
// test that acts later does so on its own thread (OnTestThreadAfter).

#include <QStringList>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

class TScraper;
struct RunProgress;

class RecordingView {
 public:
  explicit RecordingView(QStringList urls = {}, int pageLimit = 1)
      : urls(std::move(urls)), pageLimit(pageLimit) {}

  // The run's request.
  QStringList urls;
  int pageLimit;

  // What the run told.
  QStringList log;
  QStringList results;                        // each row's phone list
  std::vector<std::pair<int, int>> progress;  // (total, finished)
  int endCalls = 0;
  // How many log lines and rows have come so far, readable on any thread during the run.
  std::atomic<qsizetype> logLinesTold{0};
  std::atomic<qsizetype> rowsTold{0};
  std::atomic<int> finishedTold{0};  // the lines finished, as the last progress told

  std::function<void(const QString& line)> onLogLine;
  // Called on the run thread with each progress the run tells, after the news's lines and rows.
  std::function<void(const RunProgress& progress)> onProgress;

  // Records what scraper tells, as it tells it (on its thread).
  void ListenTo(TScraper& scraper);

  // The log lines without their date-time prefix, for comparing texts.
  QStringList UnstampedLog() const;
};

// Calls action on the test's thread after ms, also when asked from the run thread.
void OnTestThreadAfter(int ms, std::function<void()> action);

// Lines with the date-time prefix of a log line ("<date> h:mm:ss: ") removed where they have one.
QStringList Unstamped(QStringList lines);
