/*
 * Renders each run event once into log lines and sends those same lines to the log file, to the
 * news box that the front end reads, and, while journaling is on, to a buffer that the next
 * journal entry carries. The constructor opens the log file. KeepJournalFromNow starts that buffer
 * before OpenJournal creates or continues the journal, so lines from the run's first line on are
 * kept. A journal write that throws drops the journal and its buffer for the rest of the run and
 * is logged as a file problem; the run goes on. CloseJournal comes before CloseLogFile, which
 * empties logFile_, so any later line reaches only the news.
 */
#include "run/run_recorder.h"

#include "errors.h"
#include "run/page_dump.h"
#include "text/text_search.h"

RunRecorder::RunRecorder(const QString& programFolder, NewsBox& news)
    : programFolder_(programFolder), news_(news) {
  logFile_.emplace(programFolder);
}

void RunRecorder::KeepJournalFromNow() { journaling_ = true; }

void RunRecorder::OpenJournal(const RunIdentity& identity, const QStringList& listLines,
                              int sitesAtOnce,
                              const std::optional<JournalContents>& resumeFrom) {
  try {
    if (resumeFrom) {
      journal_ = RunJournal::Continue(*resumeFrom);
    } else {
      journal_ = RunJournal::Create(programFolder_, identity, listLines, sitesAtOnce);
    }
  } catch (const HarvestError& error) {
    JournalFailed(error.message());
  }
}

void RunRecorder::TellEarlierLog(const QStringList& lines) {
  QList<RunEvent> events;
  events.reserve(lines.size());
  for (const QString& line : lines) events.append({RunEvent::Kind::kEarlierLine, line, {}});
  // Journaling is switched off only while these lines pass through, then restored, so the
  // continued journal does not get them a second time.
  const bool journaling = std::exchange(journaling_, false);  // the journal holds them already
  AddLines(events, lines);
  journaling_ = journaling;
}

void RunRecorder::Tell(RunEvent event) {
  if (!event.time.isValid()) event.time = QDateTime::currentDateTime();
  AddLines({event}, LogLinesOf(event));
}

void RunRecorder::Tell(const QList<RunEvent>& events) {
  if (events.isEmpty()) return;
  QStringList lines;
  for (const RunEvent& event : events) AppendLogLines(lines, event);
  AddLines(events, lines);
}

void RunRecorder::AddLines(const QList<RunEvent>& events, const QStringList& lines) {
  // The journal's list takes the lines' data as it is when empty, without copying it. The news
  // gets a list of its own: it goes to another thread, and a list shared with it could be
  // grown in place here while that thread still reads it.
  if (logFile_) logFile_->Append(lines);
  if (journaling_) {
    if (journalLines_.isEmpty()) {
      journalLines_ = lines;
    } else {
      journalLines_.append(lines);
    }
  }
  news_.Tell([&](RunNews& news) {
    news.events.append(events);
    news.logLines.append(lines);
  });
}

void RunRecorder::TellRow(qsizetype lineNumber, const SiteRecord& row, bool keepInJournal) {
  if (journal_ && keepInJournal) {
    try {
      // The buffered lines become the log lines before this row; they are cleared only after a
      // successful append, and on a throw JournalFailed clears them.
      journal_->AppendCommit(lineNumber, row, journalLines_);
      journalLines_.clear();
    } catch (const HarvestError& error) {
      JournalFailed(error.message());
    }
  }
  news_.Tell([&](RunNews& news) { news.rows.append(row); });
}

void RunRecorder::TellProgress(const RunProgress& progress) {
  news_.Tell([&](RunNews& news) { news.progress = progress; });
}

void RunRecorder::WritePageDump(const QByteArray& bytes) {
  try {
    page_dump::Write(page_dump::FileName(), bytes);
  } catch (const HarvestError& error) {
    // The flag keeps a repeated dump failure to a single log line per run.
    if (!pageDumpFailed_) {
      pageDumpFailed_ = true;
      Tell(RunEvent::Now(RunEvent::Kind::kFileProblem, text::LineBreaksToSpaces(error.message())));
    }
  }
}

void RunRecorder::CloseJournal(RunOutcome::End end) {
  if (!journal_) return;
  try {
    // Lines told after the last commit, such as the completion line, are written before the end
    // mark or the journal would lose them.
    if (!journalLines_.isEmpty()) journal_->AppendLogLines(journalLines_);
    journalLines_.clear();
    if (end == RunOutcome::End::kCompleted) {
      journal_->MarkFinished();
    } else {
      journal_->MarkStopped();
    }
  } catch (const HarvestError& error) {
    JournalFailed(error.message());
  }
  journal_.reset();
}

void RunRecorder::JournalFailed(const QString& message) {
  journal_.reset();
  journaling_ = false;
  journalWritten_ = false;
  journalLines_.clear();
  // journaling_ is already false, so this failure line is not buffered for a journal that is gone.
  Tell(RunEvent::Now(RunEvent::Kind::kFileProblem,
                     text::LineBreaksToSpaces(message) +
                         QStringLiteral("; запуск идёт без журнала")));
}

bool RunRecorder::CloseLogFile() {
  const QDateTime now = QDateTime::currentDateTime();
  const log_file::Saved saved = logFile_->Close(now);
  logFile_.reset();
  // logFile_ is empty by now, so AddLines sends this closing line only to the news.
  Tell({RunEvent::Kind::kLogClosed, saved.closingText, now});
  return saved.written;
}
