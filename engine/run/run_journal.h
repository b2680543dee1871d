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
//   FindInterruptedJournal     the newest journal, when its run was cut short
//   PassedOverJournal          a file of a journal's name that could not be read as one, and
//                              PassedOverEvent, its log line
//
// A journal is "journal-YYYYMMDD-HHMMSS-zzz.phj" (local time of its creation; "-N" before the
// extension when the name was taken): a magic, a header record (format version, identity and
// list), then one record per append and at most one end mark. Every record carries its length
// and a CRC-32, so a record torn by a crash inside a write, and anything after it, is left out
// when read. A commit keeps the row whole (each number's written form, E.164 form, extension,
// page, the way found and whether its area code came from the site; the e-mail addresses,
// profiles and contacts page). Journals of format version 1, which kept the phone list as one
// text, and of version 2, which kept no contacts, are still read into the same rows and
// continued (see the source for the formats).
//
// Journals are files of the program folder: a symbolic link of a journal's name is never
// followed, a pipe never waited on, and neither is read, continued or pruned; the searches pass
// them over and name them (PassedOverJournal), as they name a journal whose header is damaged.
//
// "finished-runs.phi" in the same folder remembers the runs that reached the end of their list
// (the hash of their identity, the name of their journal, when they finished; the latest 1000),
// so that a journal cut short is not taken up again after a later run of the same list went
// through it, even once that run's journal has been pruned or deleted. It is written whole or
// not at all; a damaged one counts as empty.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "harvest/phone_search.h"
#include "run/result_table.h"
#include "run/run_event.h"

// What identifies a run: a journal is taken up again only by a run with the same identity.
struct RunIdentity {
  QByteArray listHash;  // SHA-256 of the list's lines, each in UTF-8 followed by "\n"
  int pageLimit = 0;
  NumberSearch numberSearch = NumberSearch::kPatterns;
  QString programVersion;
  bool findContacts = false;

  friend bool operator==(const RunIdentity&, const RunIdentity&) = default;
};

RunIdentity IdentityOf(const QStringList& listLines, int pageLimit, NumberSearch numberSearch,
                       const QString& programVersion, bool findContacts = false);

// One entry of a journal.
struct JournalEntry {
  enum class Kind { kLogLines, kCommit };
  Kind kind = Kind::kLogLines;
  QStringList logLines;      // stamped, as the run showed them; of a commit, those before its row
  qsizetype lineNumber = 0;  // of a commit: the 0-based line of the list
  // Of a commit: its row. From a journal of version 1: its phone list split at "," into
  // numbers, each with its page ("" when none was kept), its E.164 form computed, no
  // extension, found by a pattern; the title's doubled double quotes made single. From one of
  // version 2: no area code from the site, no contacts.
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
  int sitesAtOnce = 0;    // that the run started with; 0 in a journal of an older format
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
                                            const QStringList& listLines, int sitesAtOnce = 0);
  // Appends to a journal read back (a resumed run): it must have been left open or stopped. What
  // follows its last entry (a stop mark, a torn record) is cut off first. A journal of an older
  // version gets commits of the current format after its own; its header is left as it is. A path that
  // is no regular file by now (a link, even to a journal of the same run, or a pipe) is refused.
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
  // The run reached its end; the mark is synced, the run is added to the folder's finished runs,
  // and finished journals of the folder beyond the newest ten are removed (open and stopped ones
  // are kept whatever their age) once the finished runs hold them too: when they cannot be
  // written, no journal is removed.
  void MarkFinished();

 private:
  class Writer;
  explicit RunJournal(std::unique_ptr<Writer> writer);
  std::unique_ptr<Writer> writer_;
};

// A file of a journal's name that was passed over, and why.
struct PassedOverJournal {
  enum class Why {
    kNotAFile,    // a symbolic link, a folder, a pipe or a device: never opened through
    kUnreadable,  // a file the system would not open or read
    kDamaged      // no whole journal header at its start (a bad CRC, a torn or foreign start)
  };
  QString path;
  Why why = Why::kDamaged;
  QString reason;  // of kNotAFile and kUnreadable: what the name is, or the system's reason

  friend bool operator==(const PassedOverJournal&, const PassedOverJournal&) = default;
};

// Its log line: a damaged journal is RunEvent::Kind::kDamagedJournal ("Ошибка: Журнал запуска
// повреждён и пропущен: PATH"); the others are kFileProblem ("Ошибка: Журнал запуска пропущен:
// PATH: это символьная ссылка, а не файл").
RunEvent PassedOverEvent(const PassedOverJournal& journal);

// The journal at path, with every whole entry up to its end mark or its first torn or damaged
// record. nullopt when the file cannot be read or does not begin with a whole journal header of
// a format version this program reads (1 or 2); then, when passedOver is given, it says why
// when the reason is worth a log line (a missing file and a journal of another format version
// are none).
std::optional<JournalContents> ReadJournal(const QString& path,
                                           std::optional<PassedOverJournal>* passedOver = nullptr);

// The paths of the names of journals in folder, newest first by the time in their names,
// whatever each is (a file, a link, a folder: the readers pass over what is no file); names of
// other forms are not journals.
QStringList JournalPaths(const QString& folder);

// The journal that a run of this identity may continue: the newest journal of folder with this
// identity, when it is open or stopped. nullopt when there is none, when the newest one
// finished, or when a run of this identity finished after that journal was created (its journal
// may be gone: the folder's finished runs remember it). Journals passed over on the way (newer
// than the one decided on, or all of them when none is) are appended to *passedOver when given.
std::optional<JournalContents> FindUnfinishedJournal(
    const QString& folder, const RunIdentity& identity,
    QList<PassedOverJournal>* passedOver = nullptr);

// The newest journal of folder, when it was left open (the program ended in the middle of the
// run: a crash, a kill, a power cut) and no later run of its identity finished. Files of a
// journal's name that are no readable journal are passed over (and appended to *passedOver);
// a journal of another format version is the newest run all the same, and gives nullopt.
std::optional<JournalContents> FindInterruptedJournal(
    const QString& folder, QList<PassedOverJournal>* passedOver = nullptr);
