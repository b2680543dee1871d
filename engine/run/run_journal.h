#pragma once
// The run journal: from its first committed line on, a run appends what it commits to a file
// in the program folder, so that a run cut short (a crash, a kill, a power cut) can be taken up
// again where it stopped, by batch mode's --resume or by the window's question.
//
//   RunIdentity / IdentityOf   what a journal must match to be taken up again
//   JournalEntry, JournalEnd   what a journal holds, in the order the run committed it
//   RunJournal                 the writer: Create, Continue, Append..., Mark...
//   ReadJournal                a journal read back, a torn or damaged tail left out
//   JournalPaths               the journals of a folder, newest first
//   FindUnfinishedJournal      the journal a new run of the same identity may continue
//
// A journal is "journal-YYYYMMDD-HHMMSS-zzz.phj" (local time of its creation; "-N" before the
// extension when the name was taken): a magic, a header record (format version, identity and
// list), then one record per append and at most one end mark. Every record carries its length
// and a CRC-32, so a record torn by a crash inside a write, and anything after it, is left out
// when read. A commit keeps the row's numbers whole (written form, E.164 form, extension, page,
// the way found). Journals of format version 1, which kept the phone list as one text, are
// still read into the same rows and continued (see the source for the two formats).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "harvest/phone_search.h"
#include "run/result_table.h"

// What identifies a run: a journal is taken up again only by a run with the same identity.
struct RunIdentity {
  QByteArray listHash;  // SHA-256 of the list's lines, each in UTF-8 followed by "\n"
  int pageLimit = 0;
  NumberSearch numberSearch = NumberSearch::kPatterns;
  QString programVersion;

  friend bool operator==(const RunIdentity&, const RunIdentity&) = default;
};

RunIdentity IdentityOf(const QStringList& listLines, int pageLimit, NumberSearch numberSearch,
                       const QString& programVersion);

// One entry of a journal.
struct JournalEntry {
  enum class Kind { kLogLines, kCommit };
  Kind kind = Kind::kLogLines;
  QStringList logLines;      // stamped, as the run showed them; of a commit, those before its row
  qsizetype lineNumber = 0;  // of a commit: the 0-based line of the list
  // Of a commit: its row. From a journal of version 1: its phone list split at "," into
  // numbers, each with its page ("" when none was kept), its E.164 form computed, no
  // extension, found by a pattern; the title's doubled double quotes made single.
  SiteRecord record;

  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

enum class JournalEnd {
  kOpen,     // the run crashed, was killed, or is still going
  kStopped,  // the run was stopped by the user or a signal
  kFinished  // the run reached the end of its list
};

struct JournalContents {
  QString path;
  RunIdentity identity;
  QStringList listLines;  // the whole list, for the window to put back into its list box
  std::vector<JournalEntry> entries;
  JournalEnd end = JournalEnd::kOpen;
  // The bytes of the file up to its last whole entry: a continuing run cuts off what follows
  // (the end mark, a torn record) and appends from there.
  qint64 entriesEnd = 0;

  qsizetype CommittedLines() const;  // the number of kCommit entries
};

// The writer of one journal. Each append is one write() to the system, so the file holds it
// once the call returns; a thread of its own syncs the file to disk within a second of every
// append, so that a commit never waits for the disk. Failures throw HarvestError
// "Не удалось записать журнал запуска PATH: REASON"; after one, every later call throws it again
// and writes nothing, so the file never holds half a record after its last whole one.
class RunJournal {
 public:
  // A new journal of this run in folder, its header synced to disk.
  static std::unique_ptr<RunJournal> Create(const QString& folder, const RunIdentity& identity,
                                            const QStringList& listLines);
  // Appends to a journal read back (a resumed run): it must have been left open or stopped. What
  // follows its last entry (a stop mark, a torn record) is cut off first. A journal of version 1
  // gets commits of the current format after its own; its header is left as it is.
  static std::unique_ptr<RunJournal> Continue(const JournalContents& contents);

  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;
  // Syncs and closes. Without a mark the journal stays open: the run did not say how it ended.
  ~RunJournal();

  QString path() const;

  void AppendLogLines(const QStringList& logLines);
  void AppendCommit(qsizetype lineNumber, const SiteRecord& record, const QStringList& logLines);
  // The run ended by a stop; the mark is synced before the call returns.
  void MarkStopped();
  // The run reached its end; the mark is synced, and finished journals of the folder beyond the
  // newest ten are removed (open and stopped ones are kept whatever their age).
  void MarkFinished();

 private:
  class Writer;
  explicit RunJournal(std::unique_ptr<Writer> writer);
  std::unique_ptr<Writer> writer_;
};

// The journal at path, with every whole entry up to its end mark or its first torn or damaged
// record. nullopt when the file cannot be read or does not begin with a whole journal header of
// a format version this program reads (1 or 2).
std::optional<JournalContents> ReadJournal(const QString& path);

// The paths of the journals in folder, newest first by the time in their names; files of other
// names are not journals.
QStringList JournalPaths(const QString& folder);

// The journal that a run of this identity may continue: the newest journal of folder with this
// identity, when it is open or stopped. nullopt when there is none, or when the newest one
// finished (a later run already went through the list).
std::optional<JournalContents> FindUnfinishedJournal(const QString& folder,
                                                     const RunIdentity& identity);
