#include "results_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "errors.h"

namespace {

const QByteArray kHeader =
    "\"URL \xE8\xE7 \xF1\xEF\xE8\xF1\xEA\xE0\";\"URL "
    "\xE7\xE0\xE3\xF0\xF3\xE6\xE5\xED\xED\xFB\xE9\";"
    "\"\xC7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA\";\"\xD2\xE5\xEB\xE5\xF4\xEE\xED\"\r\n";

ResultTable OneRow(const QString& line, const QString& url, const QString& phones,
                   const QString& title) {
  ResultTable table;
  table.Data_OrigUrl << line;
  table.Data_UrlParsed << url;
  table.Data_ICQ << phones;
  table.Data_Title << title;
  return table;
}

TEST(ResultsFileName, ZeroPadsEveryPart) {
  EXPECT_EQ(ResultsFileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
            QStringLiteral("results-20260102030405.csv"));
  EXPECT_EQ(ResultsFileName(QDateTime(QDate(999, 12, 31), QTime(23, 59, 59))),
            QStringLiteral("results-09991231235959.csv"));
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
        RowCase{"NoNumbersGiveAnEmptyLastField", OneRow("a.ru", "https://a.ru", "", "A"),
                "\"a.ru\";\"https://a.ru\";\"A\";\"\"\r\n"},
        RowCase{"NumbersAreSeparatedByBars",
                OneRow("a.ru", "https://a.ru", "+7 495 1,8 800 2,(812) 3", "A"),
                "\"a.ru\";\"https://a.ru\";\"A\";\"+7 495 1|8 800 2|(812) 3\"\r\n"},
        RowCase{"StoredDoubledQuoteIsWrittenAsStored",
                OneRow("a.ru", "https://a.ru", "", "Say \"\"hi\"\""),
                "\"a.ru\";\"https://a.ru\";\"Say \"\"hi\"\"\";\"\"\r\n"},
        RowCase{"CharactersOutsideTheCodePageBecomeQuestionMarks",
                OneRow(QString::fromUtf8("r\xC3\xA9.fr"), QString::fromUtf8("https://r\xC3\xA9.fr"),
                       "", QString::fromUtf8("\xE2\x82\xAC \xD0\xAF \xF0\x9F\x98\x80")),
                "\"r?.fr\";\"https://r?.fr\";\"\x88 \xDF ??\";\"\"\r\n"},
        RowCase{"EmptyLineOfTheList", OneRow("", "", "", ""), "\"\";\"\";\"\";\"\"\r\n"},
        RowCase{"TitleStartingWithEqualsIsText", OneRow("a", "b", "", "=1+2"),
                "\"a\";\"b\";\"'=1+2\";\"\"\r\n"},
        RowCase{"TitleStartingWithPlusIsText", OneRow("a", "b", "", "+7 home"),
                "\"a\";\"b\";\"'+7 home\";\"\"\r\n"},
        RowCase{"TitleStartingWithMinusIsText", OneRow("a", "b", "", "-cmd"),
                "\"a\";\"b\";\"'-cmd\";\"\"\r\n"},
        RowCase{"TitleStartingWithAtIsText", OneRow("a", "b", "", "@SUM(1)"),
                "\"a\";\"b\";\"'@SUM(1)\";\"\"\r\n"},
        RowCase{"FormulaSignInsideTheTitleIsKept", OneRow("a", "b", "", " =x a-b"),
                "\"a\";\"b\";\" =x a-b\";\"\"\r\n"}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(ResultsCsv, RowsFollowTableOrder) {
  ResultTable table = OneRow("1", "u1", "p1,p2", "t1");
  table.Data_OrigUrl << "2";
  table.Data_UrlParsed << "u2";
  table.Data_ICQ << "";
  table.Data_Title << "t2";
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
  const ResultTable first = OneRow("a.ru", "https://a.ru", "1,2,3", "long title of the first");
  const ResultTable second = OneRow("b.ru", "https://b.ru", "", "B");
  WriteResultsFile(path, first);
  WriteResultsFile(path, second);
  EXPECT_EQ(ReadAll(path), ResultsCsv(second));
}

TEST(WriteResultsFile, ReportsAFileThatCannotBeCreated) {
  QTemporaryDir dir;
  const QString cases[] = {dir.filePath("no such folder/results.csv"), dir.path()};
  for (const QString& path : cases) {
    try {
      WriteResultsFile(path, ResultTable{});
      ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const HarvestError& e) {
      EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << e.what();
    }
  }
}

TEST(WriteResultsFile, ReportsAFailedWrite) {
  if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  EXPECT_THROW(WriteResultsFile("/dev/full", ResultTable{}), HarvestError);
}

}  // namespace
