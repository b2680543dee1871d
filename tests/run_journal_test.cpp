// The run journal in real files: every field read back, a torn or damaged tail left out and cut
// off by a continuing run, the end marks, the identity a run must match, the names, the newest
// ten finished journals kept, failures that name the journal, and a journal of format version 1
// read and continued. Names of journals that are no file (links, pipes, folders) are passed over
// and never followed, a damaged journal is named, and a run cut short is not taken up after a
// later run of its list finished, even once that run's journal is gone.

#include "run/run_journal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "errors.h"
#include "support/crc32.h"
#include "support/qt_print.h"
#include "support/file_kind.h"
#include "support/watchdog.h"

void PrintTo(const PassedOverJournal& journal, std::ostream* os) {
  *os << "{" << journal.path.toStdString() << ", why " << int(journal.why) << ", "
      << journal.reason.toStdString() << "}";
}

namespace {

const QString kVersion = QStringLiteral("0.1.0");

// A list as users paste it: Cyrillic domains, an empty line, a line with a CR LF inside, and a
// lone surrogate that no UTF-8 can carry.
QStringList SampleList() {
  return {QStringLiteral("example.ru"), QStringLiteral("https://пример.рф/контакты"), QString(),
          QStringLiteral("a\r\nb"), QString(QChar(0xD83D)) + QStringLiteral("x")};
}

JournalEntry LogLines(QStringList lines) {
  return {JournalEntry::Kind::kLogLines, std::move(lines), 0, {}};
}

JournalEntry Commit(qsizetype lineNumber, SiteRecord record, QStringList lines) {
  return {JournalEntry::Kind::kCommit, std::move(lines), lineNumber, std::move(record)};
}

FoundNumber Number(QString written, QString e164, QString extension, QString page,
                   FoundNumber::How how = FoundNumber::How::kPattern) {
  return {std::move(written), std::move(e164), std::move(extension), std::move(page), how};
}

// A site as a run commits it: its log lines before the row, three numbers on two pages (one with
// an extension, found by the wide search; one written without its area code, which came from
// the site), a title with the characters its character references stood for, double quotes
// among them; its e-mail addresses, profiles and contacts page.
JournalEntry SiteCommit(qsizetype lineNumber) {
  const QString url = QStringLiteral("https://пример.рф/");
  JournalEntry entry = Commit(lineNumber,
                {QStringLiteral("пример.рф"),
                 url,
                 {Number(QStringLiteral("+7 (495) 123-45-67"), QStringLiteral("+74951234567"),
                         QString(), url),
                  Number(QStringLiteral("8-843-215-48-88 доб. 12"), QStringLiteral("+78432154888"),
                         QStringLiteral("12"), url + QStringLiteral("kontakty.html"),
                         FoundNumber::How::kWideSearch),
                  Number(QStringLiteral("45-67-89"), QStringLiteral("+74852456789"), QString(),
                         url, FoundNumber::How::kWideSearch)},
                 QStringLiteral("Магазин \"Ромашка\" & Co — главная"),
                 QString()},
                {QStringLiteral("14.12.2026 6:17:47: Загружаем https://пример.рф/"),
                 QStringLiteral("14.12.2026 6:17:48: Найден телефон: +7 (495) 123-45-67"),
                 QStringLiteral("14.12.2026 6:17:48: Найден телефон: 8-843-215-48-88 доб. 12"),
                 QStringLiteral("14.12.2026 6:17:48: Найдена почта: info@пример.рф")});
  entry.record.numbers.back().areaCodeFromSite = true;
  entry.record.contacts = {
      {{QStringLiteral("info@пример.рф"), url},
       {QStringLiteral("sales@example.ru"), url + QStringLiteral("kontakty.html")}},
      {{QStringLiteral("telegram"), QStringLiteral("https://t.me/romashka"), url},
       {QStringLiteral("whatsapp"), QStringLiteral("https://wa.me/79161234567"), url}},
      url + QStringLiteral("kontakty.html")};
  return entry;
}

void Append(RunJournal& journal, const JournalEntry& entry) {
  if (entry.kind == JournalEntry::Kind::kLogLines) {
    journal.AppendLogLines(entry.logLines);
  } else {
    journal.AppendCommit(entry.lineNumber, entry.record, entry.logLines);
  }
}

qint64 SizeOf(const QString& path) { return QFileInfo(path).size(); }

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Where a journal's header record begins (after the magic), and its format version in it
// (after the record's CRC, its size and its kind).
constexpr qsizetype kHeaderAt = 8;
constexpr qsizetype kFormatVersionAt = kHeaderAt + 9;

// The format version this program writes.
constexpr quint32 kTodaysFormat = 3;

quint32 FormatVersionOf(const QByteArray& journal) {
  return qFromLittleEndian<quint32>(journal.constData() + kFormatVersionAt);
}

// journal with the format version of its header set to version, the header's CRC made to match.
QByteArray WithFormatVersion(QByteArray journal, quint32 version) {
  qToLittleEndian(version, journal.data() + kFormatVersionAt);
  const quint32 bodySize = qFromLittleEndian<quint32>(journal.constData() + kHeaderAt + 4);
  const quint32 crc = crc32::Of(QByteArrayView(journal).sliced(kHeaderAt + 4, 4 + bodySize));
  qToLittleEndian(crc, journal.data() + kHeaderAt);
  return journal;
}

class RunJournalTest : public ::testing::Test {
 protected:
  RunIdentity Identity() const {
    return IdentityOf(SampleList(), 5, NumberSearch::kPatterns, kVersion);
  }
  std::unique_ptr<RunJournal> Create() const {
    return RunJournal::Create(dir_.path(), Identity(), SampleList());
  }
  // A journal of the given entries, closed without a mark; returns its path.
  QString Written(const std::vector<JournalEntry>& entries) const {
    auto journal = Create();
    for (const JournalEntry& entry : entries) Append(*journal, entry);
    return journal->path();
  }
  // Renames a journal to the name of another moment, to order journals as a test needs.
  QString Renamed(const QString& path, const QString& stamp) const {
    const QString renamed = dir_.filePath(QStringLiteral("journal-%1.phj").arg(stamp));
    EXPECT_TRUE(QFile::rename(path, renamed));
    return renamed;
  }

  QTemporaryDir dir_;
};

TEST_F(RunJournalTest, ReadsBackEveryField) {
  const RunIdentity identity =
      IdentityOf(SampleList(), 7, NumberSearch::kAllForms, kVersion, /*findContacts=*/true);
  const std::vector<JournalEntry> entries = {
      LogLines({QStringLiteral("Начинаем работу."), QString()}),
      SiteCommit(0),
      LogLines({}),
      // A quote written twice stays so: only the titles of version 1 had their quotes doubled.
      Commit(4,
             {QStringLiteral("сайт.рф"),
              QStringLiteral("https://xn--80aswg.xn--p1ai/"),
              {},
              QStringLiteral("Заголовок \"\" в\r\nдве строки"),
              QStringLiteral("Сервер не ответил за 30 секунд"),
              RowStatus::kFailed},
             {QString()}),
      // A line that repeats line 1's site keeps its status and the line it repeats.
      Commit(5, {QStringLiteral("пример.рф"), QStringLiteral("https://пример.рф/"), {}, QString(),
                 QString(), RowStatus::kRepeat, 0},
             {}),
      Commit(qsizetype(1) << 40, {}, {}),
  };
  auto journal = RunJournal::Create(dir_.path(), identity, SampleList(), /*sitesAtOnce=*/12);
  for (const JournalEntry& entry : entries) Append(*journal, entry);

  // Each append is in the file as soon as it returns, before any sync or close.
  std::optional<JournalContents> whileOpen = ReadJournal(journal->path());
  ASSERT_TRUE(whileOpen);
  EXPECT_EQ(whileOpen->entries, entries);
  const QString path = journal->path();
  journal.reset();

  const std::optional<JournalContents> read = ReadJournal(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->path, path);
  EXPECT_EQ(read->identity, identity);
  EXPECT_EQ(read->listLines, SampleList());
  EXPECT_EQ(read->sitesAtOnce, 12);
  EXPECT_EQ(read->entries, entries);
  EXPECT_EQ(read->end, JournalEnd::kOpen);
  EXPECT_EQ(read->CommittedLines(), 4);
  EXPECT_EQ(read->entriesEnd, SizeOf(path));
  // A program that reads older versions alone refuses the journal, rather than reading its
  // header and dropping every commit it cannot read.
  EXPECT_EQ(FormatVersionOf(Contents(path)), kTodaysFormat);
}

TEST_F(RunJournalTest, ReadsBackAListOfAHundredThousandLines) {
  QStringList list;
  for (int i = 0; i < 100000; ++i) list.append(QStringLiteral("https://сайт-%1.рф/").arg(i));
  const QString path = RunJournal::Create(dir_.path(), Identity(), list)->path();
  const std::optional<JournalContents> read = ReadJournal(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->listLines, list);
}

TEST_F(RunJournalTest, ATornLastRecordIsLeftOutAndContinueCutsItOff) {
  const std::vector<JournalEntry> kept = {LogLines({QStringLiteral("Начинаем работу.")}),
                                          SiteCommit(0)};
  const QString path = Written(kept);
  const qint64 keptSize = SizeOf(path);
  {
    auto journal = RunJournal::Continue(*ReadJournal(path));
    Append(*journal, SiteCommit(1));
  }
  const QByteArray whole = Contents(path);
  const QString torn = dir_.filePath(QStringLiteral("torn.phj"));
  for (qint64 cut = keptSize; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    WriteFile(torn, whole.first(cut));
    const std::optional<JournalContents> read = ReadJournal(torn);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entries, kept);
    EXPECT_EQ(read->end, JournalEnd::kOpen);

    RunJournal::Continue(*read)->AppendCommit(2, {}, {});
    std::vector<JournalEntry> expected = kept;
    expected.push_back(Commit(2, {}, {}));
    EXPECT_EQ(ReadJournal(torn)->entries, expected);
  }
}

TEST_F(RunJournalTest, ATornEndMarkLeavesTheJournalOpen) {
  auto journal = Create();
  Append(*journal, SiteCommit(0));
  const qint64 beforeMark = SizeOf(journal->path());
  journal->MarkStopped();
  const QByteArray whole = Contents(journal->path());
  const QString torn = dir_.filePath(QStringLiteral("torn.phj"));
  for (qint64 cut = beforeMark; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    WriteFile(torn, whole.first(cut));
    const std::optional<JournalContents> read = ReadJournal(torn);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entries, std::vector<JournalEntry>{SiteCommit(0)});
    EXPECT_EQ(read->end, JournalEnd::kOpen);
  }
}

TEST_F(RunJournalTest, GarbageAfterTheLastRecordIsIgnoredAndCutOff) {
  const std::vector<JournalEntry> kept = {SiteCommit(0), SiteCommit(1)};
  const QByteArray journal = Contents(Written(kept));
  const QByteArray lastRecord = journal.last(journal.size() - Contents(Written({kept[0]})).size());
  QByteArray flipped = lastRecord;
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x20);
  const struct {
    const char* name;
    QByteArray garbage;
  } kCases[] = {
      {"zeros", QByteArray(4096, '\0')},
      {"ones", QByteArray(100, '\xff')},
      {"text", "journal ends here\r\n"},
      {"a head whose body is missing", QByteArray("\x01\x02\x03\x04\x10\x00\x00\x00", 8)},
      {"a head of the largest size", QByteArray("\x00\x00\x00\x00\xff\xff\xff\xff", 8)},
      {"a record with one bit flipped", flipped},
  };
  const QString path = dir_.filePath(QStringLiteral("garbage.phj"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, journal + c.garbage);
    const std::optional<JournalContents> read = ReadJournal(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entries, kept);
    EXPECT_EQ(read->entriesEnd, journal.size());

    RunJournal::Continue(*read)->AppendLogLines({QStringLiteral("Продолжаем.")});
    EXPECT_EQ(Contents(path).first(journal.size()), journal);
    EXPECT_EQ(ReadJournal(path)->entries.size(), kept.size() + 1);
  }
}

TEST_F(RunJournalTest, RefusesFilesThatAreNoJournal) {
  const QByteArray journal = Contents(Written({SiteCommit(0)}));
  QByteArray damagedHeader = journal;
  damagedHeader[20] = char(damagedHeader[20] ^ 1);
  const struct {
    const char* name;
    QByteArray bytes;
  } kCases[] = {
      {"empty", {}},
      {"the magic alone", journal.first(8)},
      {"a torn header", journal.first(30)},
      {"a damaged header", damagedHeader},
      {"another magic", "PHJOURNX" + journal.sliced(8)},
      {"format version 0", WithFormatVersion(journal, 0)},
      {"a later format version", WithFormatVersion(journal, kTodaysFormat + 1)},
      {"text", "https://example.ru\r\nhttps://пример.рф\r\n"},
  };
  const QString path = dir_.filePath(QStringLiteral("not-a-journal.phj"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, c.bytes);
    EXPECT_FALSE(ReadJournal(path));
  }
  EXPECT_FALSE(ReadJournal(dir_.filePath(QStringLiteral("missing.phj"))));
  EXPECT_FALSE(ReadJournal(dir_.path()));
  // The version alone refused them: the same journal of today's version is read.
  WriteFile(path, WithFormatVersion(journal, kTodaysFormat));
  EXPECT_TRUE(ReadJournal(path));
}

// data/journal-v1.phj is a journal of format version 1, written by the RunJournal of the commit
// before the journal kept typed numbers: that commit was checked out in a git worktree, its
// engine_run built, and a throwaway program linked against it called RunJournal::Create in an
// empty folder with V1Identity() and kV1List, AppendLogLines and AppendCommit with what
// V1Entries() gives in the fields of version 1 (phone list "+7 (495) 123-45-67,8 800 555-35-35"
// with pages {"https://пример.рф", "https://пример.рф/kontakty"}, title
// "Магазин ""Ромашка"" — контакты" with its quotes doubled; the failed row and the blank line's
// row empty lists), and closed it without a mark: a run cut short before line 3.
const QString kV1Journal = QStringLiteral(PHONE_HARVESTER_TEST_DATA "/journal-v1.phj");
const QStringList kV1List = {QStringLiteral("пример.рф"), QStringLiteral("down.example"), QString(),
                             QStringLiteral("https://example.ru/")};

RunIdentity V1Identity() {
  return IdentityOf(kV1List, 5, NumberSearch::kPatterns, QStringLiteral("0.1.0"));
}

std::vector<JournalEntry> V1Entries() {
  const QString site = QStringLiteral("https://пример.рф");
  return {
      LogLines({QStringLiteral("14.12.2026 6:17:46: Начинаем работу.")}),
      Commit(0,
             {QStringLiteral("пример.рф"),
              site,
              {Number(QStringLiteral("+7 (495) 123-45-67"), QStringLiteral("+74951234567"),
                      QString(), site),
               Number(QStringLiteral("8 800 555-35-35"), QStringLiteral("+78005553535"), QString(),
                      site + QStringLiteral("/kontakty"))},
              QStringLiteral("Магазин \"Ромашка\" — контакты"),
              QString(),
              RowStatus::kLoaded},
             {QString(), QStringLiteral("14.12.2026 6:17:47: Загружаем сайт: https://пример.рф"),
              QStringLiteral("14.12.2026 6:17:48: Найден телефон: +7 (495) 123-45-67"),
              QStringLiteral("14.12.2026 6:17:49: Найден телефон: 8 800 555-35-35")}),
      Commit(1,
             {QStringLiteral("down.example"),
              QStringLiteral("https://down.example"),
              {},
              QString(),
              QStringLiteral("Сервер не ответил за 30 секунд"),
              RowStatus::kFailed},
             {QString(), QStringLiteral("14.12.2026 6:17:50: Загружаем сайт: https://down.example"),
              QStringLiteral("14.12.2026 6:18:20: Ошибка: Сервер не ответил за 30 секунд")}),
      Commit(2, {QString(), QString(), {}, QString(), QString(), RowStatus::kBlank}, {}),
  };
}

TEST_F(RunJournalTest, ReadsAJournalOfVersion1IntoTypedNumbers) {
  ASSERT_EQ(FormatVersionOf(Contents(kV1Journal)), 1u);
  const std::optional<JournalContents> read = ReadJournal(kV1Journal);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->identity, V1Identity());
  EXPECT_EQ(read->listLines, kV1List);
  EXPECT_EQ(read->entries, V1Entries());
  EXPECT_EQ(read->end, JournalEnd::kOpen);
  EXPECT_EQ(read->entriesEnd, SizeOf(kV1Journal));
}

TEST_F(RunJournalTest, AJournalOfVersion1IsContinuedWithCommitsOfToday) {
  const QByteArray v1 = Contents(kV1Journal);
  ASSERT_FALSE(v1.isEmpty());
  const QString path = dir_.filePath(QStringLiteral("journal-20261214-061746-000.phj"));
  WriteFile(path, v1);
  const std::optional<JournalContents> found = FindUnfinishedJournal(dir_.path(), V1Identity());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, path);

  const JournalEntry added =
      Commit(3,
             {kV1List[3],
              kV1List[3],
              {Number(QStringLiteral("+7 843 215-48-88 доб. 12"), QStringLiteral("+78432154888"),
                      QStringLiteral("12"), kV1List[3], FoundNumber::How::kWideSearch)},
              QStringLiteral("\"\""),  // kept as written, though the header is of version 1
              QString()},
             {QStringLiteral("14.12.2026 7:00:00: Продолжаем.")});
  Append(*RunJournal::Continue(*found), added);

  const QByteArray continued = Contents(path);
  EXPECT_EQ(continued.first(v1.size()), v1);  // its header and records as they were
  std::vector<JournalEntry> expected = V1Entries();
  expected.push_back(added);
  const std::optional<JournalContents> read = ReadJournal(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->entries, expected);
  EXPECT_EQ(read->entriesEnd, continued.size());
}

// data/journal-v2.phj is a journal of format version 2, written by the RunJournal of the commit
// before the journal kept contacts: that commit was checked out in a git worktree, and a
// throwaway program linked against its engine called RunJournal::Create in an empty folder with
// V2Identity() and kV2List, then AppendLogLines and AppendCommit with the rows of V2Entries(),
// and closed it without a mark: a run cut short before line 4.
const QString kV2Journal = QStringLiteral(PHONE_HARVESTER_TEST_DATA "/journal-v2.phj");
const QStringList kV2List = {QStringLiteral("пример.рф"), QStringLiteral("down.example"), QString(),
                             QStringLiteral("ПРИМЕР.РФ"), QStringLiteral("https://example.ru/")};

RunIdentity V2Identity() {
  return IdentityOf(kV2List, 5, NumberSearch::kAllForms, QStringLiteral("0.2.0"));
}

std::vector<JournalEntry> V2Entries() {
  const QString site = QStringLiteral("https://пример.рф");
  const SiteRecord first{
      kV2List[0],
      site,
      {Number(QStringLiteral("+7 (495) 123-45-67"), QStringLiteral("+74951234567"), QString(),
              site),
       Number(QStringLiteral("8-843-215-48-88 доб. 12"), QStringLiteral("+78432154888"),
              QStringLiteral("12"), site + QStringLiteral("/kontakty"),
              FoundNumber::How::kWideSearch)},
      QStringLiteral("Магазин \"Ромашка\" — контакты"),
      QString(),
      RowStatus::kLoaded};
  SiteRecord repeat = first;
  repeat.origUrl = kV2List[3];
  repeat.urlParsed = QStringLiteral("https://ПРИМЕР.РФ");
  repeat.status = RowStatus::kRepeat;
  repeat.repeatOf = 0;
  return {
      LogLines({QStringLiteral("15.12.2026 2:40:00: Начинаем работу.")}),
      Commit(0, first,
             {QString(), QStringLiteral("15.12.2026 2:40:01: Загружаем сайт: https://пример.рф")}),
      Commit(1,
             {kV2List[1], QStringLiteral("https://down.example"), {}, QString(),
              QStringLiteral("Сервер не ответил за 30 секунд"), RowStatus::kFailed},
             {QString(),
              QStringLiteral("15.12.2026 2:40:31: Ошибка: Сервер не ответил за 30 секунд")}),
      Commit(2, {QString(), QString(), {}, QString(), QString(), RowStatus::kBlank}, {}),
      Commit(3, repeat, {}),
  };
}

TEST_F(RunJournalTest, AJournalOfVersion2IsReadAndContinuedWithCommitsOfToday) {
  const QByteArray v2 = Contents(kV2Journal);
  ASSERT_EQ(FormatVersionOf(v2), 2u);
  const std::optional<JournalContents> read = ReadJournal(kV2Journal);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->identity, V2Identity());
  EXPECT_EQ(read->sitesAtOnce, 0);  // a version 2 journal does not keep it
  EXPECT_FALSE(read->identity.findContacts);
  EXPECT_EQ(read->listLines, kV2List);
  EXPECT_EQ(read->entries, V2Entries());
  EXPECT_EQ(read->end, JournalEnd::kOpen);

  const QString path = dir_.filePath(QStringLiteral("journal-20261215-024000-000.phj"));
  WriteFile(path, v2);
  const std::optional<JournalContents> found = FindUnfinishedJournal(dir_.path(), V2Identity());
  ASSERT_TRUE(found);
  JournalEntry added = SiteCommit(4);
  added.record.origUrl = kV2List[4];
  Append(*RunJournal::Continue(*found), added);
  EXPECT_EQ(Contents(path).first(v2.size()), v2);  // its header and records as they were
  std::vector<JournalEntry> expected = V2Entries();
  expected.push_back(added);
  const std::optional<JournalContents> continued = ReadJournal(path);
  ASSERT_TRUE(continued);
  EXPECT_EQ(continued->entries, expected);
  // A run of the same list that looks for contacts is another run.
  EXPECT_FALSE(FindUnfinishedJournal(
      dir_.path(),
      IdentityOf(kV2List, 5, NumberSearch::kAllForms, QStringLiteral("0.2.0"), true)));
}

TEST_F(RunJournalTest, EndMarksReadBackAndAStoppedJournalOpensAgain) {
  auto journal = Create();
  const QString path = journal->path();
  Append(*journal, SiteCommit(0));
  journal->MarkStopped();
  EXPECT_THROW(journal->AppendLogLines({}), HarvestError);
  journal.reset();
  std::optional<JournalContents> read = ReadJournal(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->end, JournalEnd::kStopped);
  EXPECT_EQ(read->CommittedLines(), 1);

  journal = RunJournal::Continue(*read);
  EXPECT_EQ(ReadJournal(path)->end, JournalEnd::kOpen);
  Append(*journal, SiteCommit(1));
  journal->MarkFinished();
  journal.reset();
  read = ReadJournal(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->end, JournalEnd::kFinished);
  EXPECT_EQ(read->entries, (std::vector<JournalEntry>{SiteCommit(0), SiteCommit(1)}));

  EXPECT_THROW(RunJournal::Continue(*read), HarvestError);
  EXPECT_EQ(ReadJournal(path)->end, JournalEnd::kFinished);
}

TEST_F(RunJournalTest, FindsTheNewestJournalOfTheSameIdentity) {
  const QStringList otherList = {QStringLiteral("example.ru")};
  const struct {
    const char* name;
    RunIdentity identity;
  } kOthers[] = {
      {"another list", IdentityOf(otherList, 5, NumberSearch::kPatterns, kVersion)},
      {"another page limit", IdentityOf(SampleList(), 6, NumberSearch::kPatterns, kVersion)},
      {"another number search", IdentityOf(SampleList(), 5, NumberSearch::kAllForms, kVersion)},
      {"another version", IdentityOf(SampleList(), 5, NumberSearch::kPatterns, "0.1.1")},
  };
  const QString older = Renamed(Written({SiteCommit(0)}), "20260101-120000-000");
  const QString newer = Renamed(Written({SiteCommit(0), SiteCommit(1)}), "20260101-120000-001");
  for (const auto& other : kOthers) {
    SCOPED_TRACE(other.name);
    auto journal = RunJournal::Create(dir_.path(), other.identity, SampleList());
    Append(*journal, SiteCommit(0));
    const QString otherPath = Renamed(journal->path(), "20260101-130000-000");
    journal.reset();
    EXPECT_EQ(FindUnfinishedJournal(dir_.path(), other.identity)->path, otherPath);
    const std::optional<JournalContents> found = FindUnfinishedJournal(dir_.path(), Identity());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, newer);
    EXPECT_EQ(found->CommittedLines(), 2);
    QFile::remove(otherPath);
  }
  EXPECT_FALSE(FindUnfinishedJournal(dir_.path(), kOthers[0].identity));

  // A stopped journal is taken up again; once the newest run of the list finished, none is.
  RunJournal::Continue(*ReadJournal(newer))->MarkStopped();
  EXPECT_EQ(FindUnfinishedJournal(dir_.path(), Identity())->path, newer);
  RunJournal::Continue(*ReadJournal(newer))->MarkFinished();
  EXPECT_FALSE(FindUnfinishedJournal(dir_.path(), Identity()));
  EXPECT_EQ(ReadJournal(older)->end, JournalEnd::kOpen);
}

TEST_F(RunJournalTest, ListsJournalsNewestFirstByTheirNames) {
  for (const char* name :
       {"journal-20260101-120000-000.phj", "journal-20251231-235959-999.phj",
        "journal-20260101-120000-000-2.phj", "journal-20260101-120000-000-10.phj",
        "journal-20260101-120000-001.phj",
        // not journals
        "journal-20260101-120000-00.phj", "journal-20260101-120000-000.phj.bak",
        "journal-20260101-120000-000-0.phj", "Journal-20260101-120000-000.phj",
        "journal-20260101-120000-000.txt", "log-5.txt", "results-20260101120000.csv"}) {
    WriteFile(dir_.filePath(name), "x");
  }
  // A folder of a journal's name is listed as well: the readers pass it over and name it.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("journal-20270101-120000-000.phj"));
  const QStringList expected = {
      "journal-20270101-120000-000.phj",    "journal-20260101-120000-001.phj",
      "journal-20260101-120000-000-10.phj", "journal-20260101-120000-000-2.phj",
      "journal-20260101-120000-000.phj",    "journal-20251231-235959-999.phj"};
  QStringList names;
  for (const QString& path : JournalPaths(dir_.path())) names.append(QFileInfo(path).fileName());
  EXPECT_EQ(names, expected);
}

TEST_F(RunJournalTest, JournalsCreatedTogetherGetNamesOfTheirOwn) {
  auto first = Create();
  auto second = Create();
  auto third = Create();
  EXPECT_NE(first->path(), second->path());
  EXPECT_NE(second->path(), third->path());
  EXPECT_EQ(JournalPaths(dir_.path()).size(), 3);
  for (const auto* journal : {first.get(), second.get(), third.get()}) {
    EXPECT_EQ(QFileInfo(journal->path()).absolutePath(), QFileInfo(dir_.path()).absoluteFilePath());
  }
  // The newest first: what a later Create makes is never listed after an earlier one.
  EXPECT_EQ(JournalPaths(dir_.path()).first(), third->path());
}

TEST_F(RunJournalTest, MarkFinishedKeepsTheNewestTenFinishedJournals) {
  QStringList finished;  // oldest first
  for (int i = 0; i < 12; ++i) {
    auto journal = Create();
    journal->MarkFinished();
    finished.append(Renamed(journal->path(), QStringLiteral("20250101-1200%1-000").arg(i + 10)));
  }
  const QString stopped = Renamed(Written({}), "20240101-120000-000");
  RunJournal::Continue(*ReadJournal(stopped))->MarkStopped();
  const QString open = Renamed(Written({SiteCommit(0)}), "20240101-120000-001");
  const QString other = dir_.filePath("journal-old.phj");
  WriteFile(other, Contents(finished.first()));

  auto latest = Create();
  latest->MarkFinished();

  for (int i = 0; i < 12; ++i) EXPECT_EQ(QFile::exists(finished[i]), i >= 3) << i;
  EXPECT_TRUE(QFile::exists(latest->path()));
  EXPECT_TRUE(QFile::exists(stopped));
  EXPECT_TRUE(QFile::exists(open));
  EXPECT_TRUE(QFile::exists(other));
}

void ExpectCreateFails(const QString& folder) {
  try {
    RunJournal::Create(folder, {}, {});
    ADD_FAILURE() << "no error for " << folder.toStdString();
  } catch (const HarvestError& error) {
    EXPECT_TRUE(
        error.message().startsWith("Не удалось записать журнал запуска " + folder + "/journal-"))
        << error.message().toStdString();
  }
}

TEST_F(RunJournalTest, CreateNamesTheJournalItCouldNotWrite) {
  ExpectCreateFails(dir_.filePath("missing"));
  const QString file = dir_.filePath("file");
  WriteFile(file, "x");
  ExpectCreateFails(file);
}

TEST_F(RunJournalTest, CreateFailsInAReadOnlyFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a folder without write permission";
  ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner));
  ExpectCreateFails(dir_.path());
  QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Holds the process's file size limit at a given size, so that a write past it fails midway as
// on a full disk (the signal that would end the process is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST_F(RunJournalTest, AFailedAppendLeavesNoHalfRecordAndRefusesTheRest) {
  auto journal = Create();
  Append(*journal, SiteCommit(0));
  const QByteArray before = Contents(journal->path());
  SiteRecord large = SiteCommit(1).record;
  large.title = QString(4000, QChar(u'ж'));
  {
    const FileSizeLimit limit(before.size() + 100);
    try {
      journal->AppendCommit(1, large, {});
      ADD_FAILURE() << "no error past the file size limit";
    } catch (const HarvestError& error) {
      EXPECT_TRUE(error.message().startsWith("Не удалось записать журнал запуска " +
                                             journal->path() + ": "))
          << error.message().toStdString();
    }
  }
  EXPECT_EQ(Contents(journal->path()), before);
  // Room again, but the journal no longer writes: a record after a failed one could follow a
  // gap in the commits.
  EXPECT_THROW(journal->AppendLogLines({QStringLiteral("после ошибки")}), HarvestError);
  EXPECT_THROW(journal->MarkFinished(), HarvestError);
  const QString path = journal->path();
  journal.reset();
  EXPECT_EQ(Contents(path), before);
  EXPECT_EQ(ReadJournal(path)->entries, std::vector<JournalEntry>{SiteCommit(0)});
}

// ---------------------------------------------------------------------------------------------
// Names that are no journal file, damaged journals, and runs finished later

void MakePipe(const QString& path) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

void MakeLink(const QString& target, const QString& path) {
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
            0)
      << path.toStdString();
}

TEST_F(RunJournalTest, NamesOfJournalsThatAreNoFileArePassedOverNeverFollowedOrWaitedOn) {
  // Outside the folder: a pipe, a journal of the same run cut short, a folder.
  const QTemporaryDir elsewhere;
  const QString pipe = elsewhere.filePath("pipe");
  MakePipe(pipe);
  const QString outsideJournal = elsewhere.filePath("journal-20250101-120000-000.phj");
  ASSERT_TRUE(QFile::rename(Written({SiteCommit(0)}), outsideJournal));
  const QByteArray outsideBytes = Contents(outsideJournal);
  const QString outsideFolder = elsewhere.filePath("folder");
  ASSERT_TRUE(QDir().mkdir(outsideFolder));

  enum class Make { kLink, kPipe, kFolder };
  const struct {
    const char* name;
    Make make;
    QString target;
    QString reason;
  } kCases[] = {
      {"a link to a pipe", Make::kLink, pipe, "это символьная ссылка, а не файл"},
      {"a link to a journal of the same run", Make::kLink, outsideJournal,
       "это символьная ссылка, а не файл"},
      {"a link to a folder", Make::kLink, outsideFolder, "это символьная ссылка, а не файл"},
      {"a pipe", Make::kPipe, {}, "это именованный канал, а не файл"},
      {"a folder", Make::kFolder, {}, "это папка, а не файл"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Watchdog watchdog;
    const QTemporaryDir folder;
    const QString path = folder.filePath("journal-20260101-120000-000.phj");
    switch (c.make) {
      case Make::kLink:
        MakeLink(c.target, path);
        break;
      case Make::kPipe:
        MakePipe(path);
        break;
      case Make::kFolder:
        ASSERT_TRUE(QDir().mkdir(path));
        break;
    }
    const char kind = KindAt(path);
    const PassedOverJournal passedOver{path, PassedOverJournal::Why::kNotAFile, c.reason};

    std::optional<PassedOverJournal> why;
    EXPECT_FALSE(ReadJournal(path, &why));
    EXPECT_EQ(why, passedOver);
    QList<PassedOverJournal> passed;
    EXPECT_FALSE(FindUnfinishedJournal(folder.path(), Identity(), &passed));
    EXPECT_EQ(passed, QList<PassedOverJournal>{passedOver});
    passed.clear();
    EXPECT_FALSE(FindInterruptedJournal(folder.path(), &passed));
    EXPECT_EQ(passed, QList<PassedOverJournal>{passedOver});
    EXPECT_EQ(LogLinesOf(PassedOverEvent(passedOver)).constFirst().section(": ", 1),
              "Ошибка: Журнал запуска пропущен: " + path + ": " + c.reason);

    // Continued as the journal it stands for: refused, nothing written through it.
    JournalContents throughTheName = *ReadJournal(outsideJournal);
    throughTheName.path = path;
    EXPECT_THROW(RunJournal::Continue(throughTheName), HarvestError);
    // A run finishing beside it looks at it for pruning, and leaves it.
    auto journal = RunJournal::Create(folder.path(), Identity(), SampleList());
    journal->MarkFinished();

    EXPECT_EQ(KindAt(path), kind);
    EXPECT_EQ(Contents(outsideJournal), outsideBytes);
    EXPECT_EQ(KindAt(pipe), 'p');
    EXPECT_EQ(QDir(outsideFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
  }
}

TEST_F(RunJournalTest, ADamagedJournalIsNamedAsDamaged) {
  const QString good = Renamed(Written({SiteCommit(0)}), "20260101-120000-000");
  const QByteArray journal = Contents(good);
  QByteArray badHeaderCrc = journal;
  badHeaderCrc[kHeaderAt] = char(badHeaderCrc[kHeaderAt] ^ 1);
  QByteArray badHeaderField = journal;
  badHeaderField[20] = char(badHeaderField[20] ^ 1);
  const struct {
    const char* name;
    QByteArray bytes;
    bool damaged;
  } kCases[] = {
      {"a bad CRC in the header", badHeaderCrc, true},
      {"a field of the header changed", badHeaderField, true},
      {"a torn header", journal.first(30), true},
      {"the magic alone", journal.first(8), true},
      {"empty", {}, true},
      {"another magic", "PHJOURNX" + journal.sliced(8), true},
      // A later program's journal is not damaged: it is passed over without a word.
      {"a later format version", WithFormatVersion(journal, kTodaysFormat + 1), false},
  };
  const QString newer = dir_.filePath("journal-20260101-130000-000.phj");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(newer, c.bytes);
    const QList<PassedOverJournal> expected =
        c.damaged ? QList<PassedOverJournal>{{newer, PassedOverJournal::Why::kDamaged, {}}}
                  : QList<PassedOverJournal>{};

    std::optional<PassedOverJournal> why;
    EXPECT_FALSE(ReadJournal(newer, &why));
    EXPECT_EQ(why ? QList<PassedOverJournal>{*why} : QList<PassedOverJournal>{}, expected);
    QList<PassedOverJournal> passed;
    const std::optional<JournalContents> found =
        FindUnfinishedJournal(dir_.path(), Identity(), &passed);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, good);
    EXPECT_EQ(passed, expected);
    // Nothing to take up: the damaged journal is still named.
    passed.clear();
    EXPECT_FALSE(FindUnfinishedJournal(dir_.path(), V1Identity(), &passed));
    EXPECT_EQ(passed, expected);
  }
  const PassedOverJournal damaged{newer, PassedOverJournal::Why::kDamaged, {}};
  const RunEvent event = PassedOverEvent(damaged);
  EXPECT_EQ(event.kind, RunEvent::Kind::kDamagedJournal);
  EXPECT_EQ(LogLinesOf(event).constFirst().section(": ", 1),
            "Ошибка: Журнал запуска повреждён и пропущен: " + newer);
}

TEST_F(RunJournalTest, ARunCutShortIsNotTakenUpAfterALaterRunOfItsListFinished) {
  const QString cutShort = Written({SiteCommit(0)});
  auto complete = Create();
  const QString completePath = complete->path();
  complete->MarkFinished();
  complete.reset();
  // Ten finished runs of other lists: the pruning removes the complete run's journal.
  for (int i = 0; i < 10; ++i) {
    const QStringList list = {QStringLiteral("site-%1.ru").arg(i)};
    RunJournal::Create(dir_.path(), IdentityOf(list, 5, NumberSearch::kPatterns, kVersion), list)
        ->MarkFinished();
  }
  ASSERT_FALSE(QFile::exists(completePath));
  ASSERT_TRUE(QFile::exists(cutShort));

  EXPECT_FALSE(FindUnfinishedJournal(dir_.path(), Identity()));
  // The same once every finished journal is deleted: the window offers nothing either.
  for (const QString& path : JournalPaths(dir_.path())) {
    if (path != cutShort) QFile::remove(path);
  }
  EXPECT_FALSE(FindUnfinishedJournal(dir_.path(), Identity()));
  EXPECT_FALSE(FindInterruptedJournal(dir_.path()));

  // A run of the list cut short after the complete one is taken up.
  const QString later = Written({SiteCommit(0), SiteCommit(1)});
  const std::optional<JournalContents> found = FindUnfinishedJournal(dir_.path(), Identity());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, later);
  EXPECT_EQ(FindInterruptedJournal(dir_.path())->path, later);
}

TEST_F(RunJournalTest, TheFinishedRunsAreWrittenInPlaceOfWhatHasTheirNameNeverThroughIt) {
  const QTemporaryDir elsewhere;
  const QString outsideFile = elsewhere.filePath("mine.txt");
  WriteFile(outsideFile, "mine");
  const QString pipe = elsewhere.filePath("pipe");
  MakePipe(pipe);
  const QString index = dir_.filePath("finished-runs.phi");
  const struct {
    const char* name;
    QString linkTarget;  // empty: garbage written in place
  } kCases[] = {
      {"a link to a file outside", outsideFile},
      {"a link to a pipe", pipe},
      {"a damaged file", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Watchdog watchdog;
    for (const QString& path : JournalPaths(dir_.path())) QFile::remove(path);
    QFile::remove(index);
    if (c.linkTarget.isEmpty()) {
      WriteFile(index, QByteArray(100, 'x'));
    } else {
      MakeLink(c.linkTarget, index);
    }
    const QString cutShort = Written({SiteCommit(0)});
    auto complete = Create();
    complete->MarkFinished();
    QFile::remove(complete->path());

    EXPECT_FALSE(FindUnfinishedJournal(dir_.path(), Identity()));
    EXPECT_EQ(KindAt(index), 'f');
    EXPECT_EQ(Contents(outsideFile), "mine");
    EXPECT_EQ(KindAt(pipe), 'p');
  }
}

TEST_F(RunJournalTest, FindsTheRunThatWasCutShortForTheWindow) {
  EXPECT_FALSE(FindInterruptedJournal(dir_.path()));
  const QString older = Renamed(Written({SiteCommit(0)}), "20260101-120000-000");
  EXPECT_EQ(FindInterruptedJournal(dir_.path())->path, older);

  // A damaged newer journal is passed over, named.
  const QString damaged = dir_.filePath("journal-20260101-130000-000.phj");
  WriteFile(damaged, "PHJOURNL");
  QList<PassedOverJournal> passed;
  EXPECT_EQ(FindInterruptedJournal(dir_.path(), &passed)->path, older);
  EXPECT_EQ(passed, (QList<PassedOverJournal>{{damaged, PassedOverJournal::Why::kDamaged, {}}}));

  // The newest run was stopped, or is of a later program: nothing was cut short.
  const QString stopped = Renamed(Written({}), "20260101-140000-000");
  RunJournal::Continue(*ReadJournal(stopped))->MarkStopped();
  EXPECT_FALSE(FindInterruptedJournal(dir_.path()));
  ASSERT_TRUE(QFile::remove(stopped));
  WriteFile(dir_.filePath("journal-20260101-150000-000.phj"),
            WithFormatVersion(Contents(older), kTodaysFormat + 1));
  EXPECT_FALSE(FindInterruptedJournal(dir_.path()));
}

}  // namespace
