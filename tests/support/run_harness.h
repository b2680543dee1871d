#pragma once
// Runs a whole crawl in a test: a QCoreApplication for the process, a temporary program folder
// that is also the working directory (log files, page.html), and a run over a RecordingView's
// list, recorded as it goes.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "run/result_table.h"
#include "run/scraper.h"
#include "support/recording_view.h"

// Makes sure a QCoreApplication exists (created once per test program).
void EnsureCoreApplication();

class RunHarness {
 public:
  RunHarness();

  // Settings for a fast, self-contained run: the program folder is the temporary folder, a
  // short inactivity limit, trusting the test authority, the test client pair.
  ScraperSettings settings;
  ResultTable table;
  // The journal the next run goes on from, when set.
  std::optional<JournalContents> resumeFrom;

  QString folder() const { return folder_.path(); }

  // Gives the program folder a marker file with these bytes; an empty one keeps page order
  // (without a file, a run writes the default markers there).
  void WriteMarkers(const QByteArray& bytes) const;

  // Starts a run over the view's list and page limit, waits until it has ended, and returns it;
  // table is then its results.
  // The worker is kept alive until the next Run or the harness's end, so the test can read it.
  TScraper& Run(RecordingView& view);

  // The worker of the run under way (for a test that acts as the stop or pause button).
  TScraper* Current() const { return scraper_.get(); }

  // The log file the run wrote (exactly one is expected), as bytes; empty when none.
  QByteArray LogFileBytes() const;
  QString LogFileName() const;

 private:
  QTemporaryDir folder_;
  std::unique_ptr<TScraper> scraper_;
};
