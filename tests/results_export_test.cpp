#include "results_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include "errors.h"
#include "support/rows.h"

namespace {

const QByteArray kHeader =
    "\"URL \xE8\xE7 \xF1\xEF\xE8\xF1\xEA\xE0\";\"URL "
    "\xE7\xE0\xE3\xF0\xF3\xE6\xE5\xED\xED\xFB\xE9\";"
    "\"\xC7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA\";\"\xD2\xE5\xEB\xE5\xF4\xEE\xED\"\r\n";

ResultTable OneRow(const QString& line, const QString& url, const PhoneList& numbers,
                   const QString& title) {
  return TableOf({{line, url, numbers, title}});
}

// Rows holding only a list line each.
ResultTable Rows(const QStringList& lines) {
  ResultTable table;
  for (const QString& line : lines) table.Append({line, "", {}, ""});
  return table;
}

TEST(ResultsFileName, ZeroPadsEveryPart) {
  EXPECT_EQ(ResultsFileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
            QStringLiteral("results-20260102030405.csv"));
  EXPECT_EQ(ResultsFileName(QDateTime(QDate(999, 12, 31), QTime(23, 59, 59))),
            QStringLiteral("results-09991231235959.csv"));
}

TEST(ResultsFileName, EndsWithTheFormatsExtension) {
  const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
  EXPECT_EQ(ResultsFileName(when, ResultsFormat::kXlsx), "results-20260102030405.xlsx");
  EXPECT_EQ(ResultsFileName(when, ResultsFormat::kJsonLines), "results-20260102030405.jsonl");
}

// The extension of the name itself, in any letter case; CSV for any other name.
TEST(FormatOfFileName, FollowsTheExtension) {
  const struct {
    const char* path;
    ResultsFormat format;
  } cases[] = {{"out.xlsx", ResultsFormat::kXlsx},        {"/tmp/ИТОГ.XLSX", ResultsFormat::kXlsx},
               {"out.jsonl", ResultsFormat::kJsonLines},  {"a.tar.JsonL", ResultsFormat::kJsonLines},
               {"out.csv", ResultsFormat::kCsv},          {"out.json", ResultsFormat::kCsv},
               {"out.xlsx.txt", ResultsFormat::kCsv},     {"xlsx", ResultsFormat::kCsv},
               {"folder.xlsx/out", ResultsFormat::kCsv},  {"-", ResultsFormat::kCsv},
               {"", ResultsFormat::kCsv}};
  for (const auto& c : cases) EXPECT_EQ(FormatOfFileName(c.path), c.format) << c.path;
}

TEST(ResultsCsv, BeforeAnyCrawlHoldsTheHeaderAlone) {
  EXPECT_EQ(ResultsCsv(ResultTable{}), kHeader);
}

struct RowCase {
  const char* name;
  ResultTable table;
  QByteArray row;  // the bytes after the header
};

class ResultsCsvRow : public testing::TestWithParam<RowCase> {};

TEST_P(ResultsCsvRow, WritesTheRowBytes) {
  EXPECT_EQ(ResultsCsv(GetParam().table), kHeader + GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsCsvRow,
    testing::Values(
        RowCase{"NoNumbersGiveAnEmptyLastField", OneRow("a.ru", "https://a.ru", {}, "A"),
                "\"a.ru\";\"https://a.ru\";\"A\";\"\"\r\n"},
        RowCase{"NumbersAreSeparatedByBars",
                OneRow("a.ru", "https://a.ru",
                       {Number("+7 495 1"), Number("8 800 2"), Number("(812) 3")}, "A"),
                "\"a.ru\";\"https://a.ru\";\"A\";\"+7 495 1|8 800 2|(812) 3\"\r\n"},
        // An extension stays with its number: one number, written whole.
        RowCase{"ANumberWithItsExtensionIsOneNumber",
                OneRow("a.ru", "https://a.ru", {NumberWithExtension()}, "A"),
                "\"a.ru\";\"https://a.ru\";\"A\";\"8-843-215-48-88 \xE4\xEE\xE1. 12\"\r\n"},
        RowCase{"TitleStartingLikeAFormulaIsTextWithItsQuotesDoubled",
                OneRow("a", "b", {}, "=HYPERLINK(\"x\";\"y\")"),
                "\"a\";\"b\";\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\";\"\"\r\n"},
        RowCase{"CharactersOutsideTheCodePageBecomeQuestionMarks",
                OneRow(QString::fromUtf8("r\xC3\xA9.fr"), QString::fromUtf8("https://r\xC3\xA9.fr"),
                       {}, QString::fromUtf8("\xE2\x82\xAC \xD0\xAF \xF0\x9F\x98\x80")),
                "\"r?.fr\";\"https://r?.fr\";\"\x88 \xDF ??\";\"\"\r\n"},
        RowCase{"EmptyLineOfTheList", OneRow("", "", {}, ""), "\"\";\"\";\"\";\"\"\r\n"},
        RowCase{"TitleStartingWithEqualsIsText", OneRow("a", "b", {}, "=1+2"),
                "\"a\";\"b\";\"'=1+2\";\"\"\r\n"},
        RowCase{"TitleStartingWithPlusIsText", OneRow("a", "b", {}, "+7 home"),
                "\"a\";\"b\";\"'+7 home\";\"\"\r\n"},
        RowCase{"TitleStartingWithMinusIsText", OneRow("a", "b", {}, "-cmd"),
                "\"a\";\"b\";\"'-cmd\";\"\"\r\n"},
        RowCase{"TitleStartingWithAtIsText", OneRow("a", "b", {}, "@SUM(1)"),
                "\"a\";\"b\";\"'@SUM(1)\";\"\"\r\n"},
        RowCase{"FormulaSignInsideTheTitleIsKept", OneRow("a", "b", {}, " x =a-b"),
                "\"a\";\"b\";\" x =a-b\";\"\"\r\n"},
        // A spreadsheet looks past leading spaces and tabs for the formula sign; so does the
        // guard, and its apostrophe goes in front of them. A CR in front is a space by then.
        RowCase{"ListLineStartingLikeAFormulaAfterSpacesOrTabsIsText",
                Rows({" =cmd", "\t+1", " \t -x", "  @A1", "\r=cmd", "   ", " \t"}),
                "\"' =cmd\";\"\";\"\";\"\"\r\n"
                "\"'\t+1\";\"\";\"\";\"\"\r\n"
                "\"' \t -x\";\"\";\"\";\"\"\r\n"
                "\"'  @A1\";\"\";\"\";\"\"\r\n"
                "\"' =cmd\";\"\";\"\";\"\"\r\n"
                "\"   \";\"\";\"\";\"\"\r\n"
                "\" \t\";\"\";\"\";\"\"\r\n"},
        RowCase{"ListLineAndTitleStartingLikeAFormulaAfterASpaceAreText",
                OneRow(" -1", "https://a.ru", {}, "\t=HYPERLINK(\"x\")"),
                "\"' -1\";\"https://a.ru\";\"'\t=HYPERLINK(\"\"x\"\")\";\"\"\r\n"},
        // Every field is written with its quotes doubled, so that a quote followed by ";" cannot
        // end the field.
        RowCase{"QuotesOfTheListLineAddressAndTitleAreDoubled",
                OneRow("a\";\"b", "https://a\";\"b", {}, "T \"x\""),
                "\"a\"\";\"\"b\";\"https://a\"\";\"\"b\";\"T \"\"x\"\"\";\"\"\r\n"},
        RowCase{"NulCrAndLfBecomeSpacesInEveryField",
                OneRow(QString::fromLatin1("a\0b\rc", 5), "u\n", {Number("1\r\n")}, "t\r\nu"),
                "\"a b c\";\"u \";\"t  u\";\"1  \"\r\n"},
        // A terminal that shows the file would run ESC sequences and ring BEL; VT, FF, DEL and
        // the C1 controls (CSI, NEL) are no text either. The tab stays.
        RowCase{"ControlCharactersButTheTabBecomeSpacesInEveryField",
                OneRow("a\x1b]0;x\x07y", QString("https://a.ru/\x1b[2J") + QChar(0x9B) + "c",
                       {Number("1\x0bx"), Number("3\x0c")},
                       QString("t\tu\x7fv") + QChar(0x85) + "w\x01"),
                "\"a ]0;x y\";\"https://a.ru/ [2J c\";\"t\tu v w \";\"1 x|3 \"\r\n"},
        RowCase{"ListLineStartingLikeAFormulaIsText",
                Rows({"=HYPERLINK(\"x\")", "+7 495", "-1", "@A1", "a=b"}),
                "\"'=HYPERLINK(\"\"x\"\")\";\"\";\"\";\"\"\r\n"
                "\"'+7 495\";\"\";\"\";\"\"\r\n"
                "\"'-1\";\"\";\"\";\"\"\r\n"
                "\"'@A1\";\"\";\"\";\"\"\r\n"
                "\"a=b\";\"\";\"\";\"\"\r\n"}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(ResultsCsv, RowsFollowTableOrder) {
  const ResultTable table =
      TableOf({{"1", "u1", {Number("p1"), Number("p2")}, "t1"}, {"2", "u2", {}, "t2"}});
  EXPECT_EQ(ResultsCsv(table),
            kHeader + "\"1\";\"u1\";\"t1\";\"p1|p2\"\r\n\"2\";\"u2\";\"t2\";\"\"\r\n");
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

TEST(WriteResultsFile, ReplacesAFileOfTheSameName) {
  QTemporaryDir dir;
  const QString path = dir.filePath("results-20260102030405.csv");
  const ResultTable first = OneRow("a.ru", "https://a.ru", {Number("1"), Number("2"), Number("3")},
                                   "long title of the first");
  const ResultTable second = OneRow("b.ru", "https://b.ru", {}, "B");
  WriteResultsFile(path, first);
  WriteResultsFile(path, second);
  EXPECT_EQ(ReadAll(path), ResultsCsv(second));
}

TEST(WriteResultsFile, ReportsAFileThatCannotBeCreated) {
  QTemporaryDir dir;
  // The message names the path and the system's reason; a directory in the file's place stays.
  const struct {
    QString path;
    QString reason;
  } cases[] = {{dir.filePath("no such folder/results.csv"), "No such file or directory"},
               {dir.path(), "directory"}};
  for (const auto& c : cases) {
    try {
      WriteResultsFile(c.path, ResultTable{});
      ADD_FAILURE() << "no error for " << c.path.toStdString();
    } catch (const HarvestError& e) {
      EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(c.path))) << e.what();
      EXPECT_TRUE(e.message().contains(c.reason)) << e.what();
    }
  }
  EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

// A device that answers every write with "no space": a node of our own when the system lets us
// make one, else /dev/full where the test cannot replace it; empty when neither is safe.
QString FullDevice(const QTemporaryDir& dir) {
  const QString own = dir.filePath("full");
  if (::mknod(own.toLocal8Bit().constData(), S_IFCHR | 0600, makedev(1, 7)) == 0) return own;
  if (QFile::exists("/dev/full") && ::access("/dev", W_OK) != 0) return "/dev/full";
  return QString();
}

bool IsCharacterDevice(const QString& path) {
  struct stat info {};
  return ::stat(path.toLocal8Bit().constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

TEST(WriteResultsFile, ReportsAFailedWrite) {
  QTemporaryDir dir;
  const QString full = FullDevice(dir);
  if (full.isEmpty()) GTEST_SKIP() << "no full device that this test may safely write";
  try {
    WriteResultsFile(full, ResultTable{});
    ADD_FAILURE() << "no error for " << full.toStdString();
  } catch (const HarvestError& e) {
    EXPECT_TRUE(e.message().contains(full + " (No space left on device)")) << e.what();
  }
  EXPECT_TRUE(IsCharacterDevice(full));  // written into, not replaced by a file
}

// A pipe is written straight, never replaced by a file renamed over it.
TEST(WriteResultsFile, WritesIntoAPipeInPlace) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("results.csv");
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  QByteArray received;
  std::thread reader([&] {
    QFile file(fifo);
    if (file.open(QIODevice::ReadOnly)) received = file.readAll();
  });
  const ResultTable table = OneRow("a.ru", "https://a.ru", {Number("1")}, "A");
  EXPECT_NO_THROW(WriteResultsFile(fifo, table));
  reader.join();
  EXPECT_EQ(received, ResultsCsv(table));
  struct stat info {};
  ASSERT_EQ(::stat(fifo.toLocal8Bit().constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A size limit stops the write part-way: the file that was there stays byte for byte and no
// part of the new one is left behind. The limit is set in a forked child (the death test's
// fast style, so the child writes to this test's folder), where a write beyond it fails with
// EFBIG (SIGXFSZ ignored) instead of ending the process.
TEST(WriteResultsFile, AFailedWriteKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("results.csv");
  QStringList oldLines;
  for (int i = 0; i < 1000; ++i) oldLines << QString("old-%1.ru").arg(i);
  WriteResultsFile(path, Rows(oldLines));
  const QByteArray old = ReadAll(path);
  ASSERT_GT(old.size(), 16 * 1024);

  // Smaller than Qt's write buffer, which would hide the reason of a short write.
  QStringList newLines;
  for (int i = 0; i < 500; ++i) newLines << QString("new-%1.ru").arg(i);
  const ResultTable bigger = Rows(newLines);
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
        try {
          WriteResultsFile(path, bigger);
        } catch (const HarvestError& e) {
          fprintf(stderr, "%s\n", e.what());
          _exit(1);
        }
        _exit(0);
      },
      testing::ExitedWithCode(1), "results.csv \\(File too large\\)");
  EXPECT_EQ(ReadAll(path), old);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"results.csv"}));
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Everything in the folder, links to nowhere and hidden files too.
QStringList Entries(const QTemporaryDir& dir) {
  return QDir(dir.path())
      .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

const QDateTime kExportTime(QDate(2026, 12, 14), QTime(12, 0, 0));

// A name that the user did not give never replaces a file: another run's file of that name
// stays as it was, and every later export of the same second takes the next number.
TEST(WriteResultsFilesUnderNewNames, ATakenNameGetsTheNextNumber) {
  QTemporaryDir dir;
  WriteFile(dir.filePath("results-20261214120000.csv"), "another run");
  const auto exportCsv = [&](const QByteArray& bytes) {
    return WriteResultsFilesUnderNewNames(dir.path(), kExportTime, {{ResultsFormat::kCsv, bytes}});
  };
  EXPECT_EQ(exportCsv("second"), QStringList({dir.filePath("results-20261214120000-2.csv")}));
  EXPECT_EQ(exportCsv("third"), QStringList({dir.filePath("results-20261214120000-3.csv")}));
  EXPECT_EQ(ReadAll(dir.filePath("results-20261214120000.csv")), "another run");
  EXPECT_EQ(ReadAll(dir.filePath("results-20261214120000-2.csv")), "second");
  EXPECT_EQ(ReadAll(dir.filePath("results-20261214120000-3.csv")), "third");
  EXPECT_EQ(Entries(dir),
            QStringList({"results-20261214120000-2.csv", "results-20261214120000-3.csv",
                         "results-20261214120000.csv"}));  // no temporary file left
}

// The CSV and the workbook of one export share a name: when either name is taken, both take
// the next number, and no file is left under a name the export gave up. A link to nowhere takes
// its name too, although the name seems free until the file is put in place.
TEST(WriteResultsFilesUnderNewNames, TheFilesOfOneExportMoveOnTogether) {
  const struct {
    const char* taken;
    QStringList files;  // made before the export; "->" makes a link to nowhere
    QString stem;
  } cases[] = {
      {"nothing", {}, "results-20261214120000"},
      {"the CSV", {"results-20261214120000.csv"}, "results-20261214120000-2"},
      {"the workbook", {"results-20261214120000.xlsx"}, "results-20261214120000-2"},
      {"the CSV, then the workbook of the next number",
       {"results-20261214120000.csv", "results-20261214120000-2.xlsx"},
       "results-20261214120000-3"},
      {"a file of another format", {"results-20261214120000.jsonl"}, "results-20261214120000"},
      {"the workbook, by a link to nowhere",
       {"->results-20261214120000.xlsx"},
       "results-20261214120000-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taken);
    QTemporaryDir dir;
    QStringList expected;
    for (const QString& file : c.files) {
      if (file.startsWith("->")) {
        ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath(file.mid(2))));
        expected.append(file.mid(2));
      } else {
        WriteFile(dir.filePath(file), "taken");
        expected.append(file);
      }
    }
    const QStringList paths = WriteResultsFilesUnderNewNames(
        dir.path(), kExportTime, {{ResultsFormat::kCsv, "csv"}, {ResultsFormat::kXlsx, "xlsx"}});
    EXPECT_EQ(paths, QStringList({dir.filePath(c.stem + ".csv"), dir.filePath(c.stem + ".xlsx")}));
    EXPECT_EQ(ReadAll(dir.filePath(c.stem + ".csv")), "csv");
    EXPECT_EQ(ReadAll(dir.filePath(c.stem + ".xlsx")), "xlsx");
    expected << c.stem + ".csv" << c.stem + ".xlsx";
    expected.sort();
    EXPECT_EQ(Entries(dir), expected);
    for (const QString& file : c.files) {
      if (!file.startsWith("->")) {
        EXPECT_EQ(ReadAll(dir.filePath(file)), "taken") << file.toStdString();
      }
    }
  }
}

// A workbook that cannot be written (a size limit, set in a forked child as above) stops the
// export with the system's reason, and takes the CSV written before it away: no export is left
// in part, and no temporary file either.
TEST(WriteResultsFilesUnderNewNames, AFailedWriteLeavesNoFileOfTheExport) {
  QTemporaryDir dir;
  const QByteArray bigWorkbook(16 * 1024, 'x');
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
        try {
          WriteResultsFilesUnderNewNames(
              dir.path(), kExportTime,
              {{ResultsFormat::kCsv, "csv"}, {ResultsFormat::kXlsx, bigWorkbook}});
        } catch (const HarvestError& e) {
          fprintf(stderr, "%s\n", e.what());
          _exit(1);
        }
        _exit(0);
      },
      testing::ExitedWithCode(1), "results-20261214120000.xlsx \\(File too large\\)");
  EXPECT_EQ(Entries(dir), QStringList());
}

mode_t ModeOf(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0) << path.toStdString();
  return info.st_mode & 0777;
}

// A file under a new name gets the mode of a file under a given name: what the umask leaves of
// rw-rw-rw-, so that a user whose umask keeps files private gets private results.
TEST(WriteResultsFilesUnderNewNames, TheUmaskSetsTheModeAsForAGivenName) {
  for (const mode_t mask : {022, 077, 002}) {
    QTemporaryDir dir;
    const mode_t before = ::umask(mask);
    const QString given = dir.filePath("given.csv");
    WriteResultsFile(given, QByteArray("given"));
    const QString named =
        WriteResultsFilesUnderNewNames(dir.path(), kExportTime, {{ResultsFormat::kCsv, "new"}})[0];
    ::umask(before);
    EXPECT_EQ(ModeOf(given), 0666 & ~mask) << std::oct << mask;
    EXPECT_EQ(ModeOf(named), 0666 & ~mask) << std::oct << mask;
  }
}

}  // namespace
