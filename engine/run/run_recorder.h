#pragma once
// What a run keeps of itself, in one place: the log file written as it goes, the run journal,
// "page.html" and the news for the front end, which shows the log. Every event is rendered
// once, here, and the same lines go to all of them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "run/log_file.h"
#include "run/result_table.h"
#include "run/run_event.h"
#include "run/run_journal.h"
#include "run/run_news.h"

class RunRecorder {
 public:
  // news: the front end's box.
  RunRecorder(const QString& programFolder, NewsBox& news);

  // The journal from the run's first line on: a new one, or the resumed run's. One that cannot
  // be written is a log line, and the run goes on without it.
  void KeepJournalFromNow();
  void OpenJournal(const RunIdentity& identity, const QStringList& listLines, int sitesAtOnce,
                   const std::optional<JournalContents>& resumeFrom);

  // Lines of an earlier run's log, from its journal, which holds them already.
  void TellEarlierLog(const QStringList& lines);
  void Tell(RunEvent event);  // stamped now when it has no time yet
  void Tell(const QList<RunEvent>& events);  // stamped already
  // A committed row, with the events told since the last one; kept in the journal when asked
  // (not a row that came from the journal, nor one a resumed run must load again).
  void TellRow(qsizetype lineNumber, const SiteRecord& row, bool keepInJournal);
  void TellProgress(const RunProgress& progress);

  // "page.html" gets the site's last page searched. When it cannot be written, the log says so
  // once in the run; the numbers are kept all the same.
  void WritePageDump(const QByteArray& bytes);

  // The journal's end mark (kCompleted: finished; otherwise stopped).
  void CloseJournal(RunOutcome::End end);
  bool JournalWritten() const { return journalWritten_; }
  // The log file's closing line, the run's last. True when the file was written.
  bool CloseLogFile();

 private:
  void AddLines(const QList<RunEvent>& events, const QStringList& lines);
  void JournalFailed(const QString& message);

  const QString programFolder_;
  NewsBox& news_;
  std::optional<log_file::Writer> logFile_;
  std::unique_ptr<RunJournal> journal_;
  // The lines told since the journal's last entry, kept from the run's first line on (before
  // the journal is open), until the journal fails.
  bool journaling_ = false;
  bool journalWritten_ = true;
  QStringList journalLines_;
  bool pageDumpFailed_ = false;
};
