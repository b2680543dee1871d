// The batch progress line: what it counts from what the run tells and how it reads.

#include "progress_line.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

struct TextCase {
  const char* name;
  RunTally tally;
  qint64 elapsedMs;
  QString expected;
};

class ProgressLineTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ProgressLineTextTest, Reads) {
  EXPECT_EQ(ProgressLineText(GetParam().tally, GetParam().elapsedMs), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLineTextTest,
    testing::Values(TextCase{"BeforeTheFirstSite",
                             {0, 200, 0, 0},
                             400,
                             "0/200 sites, 0 pages, 0 numbers, 0:00 spent, ? left"},
                    TextCase{"TimeLeftFromTheRateSoFar",
                             {12, 200, 47, 30},
                             42'000,
                             "12/200 sites, 47 pages, 30 numbers, 0:42 spent, about 10:58 left"},
                    TextCase{
                        "Hours",
                        {1, 1000, 5, 2},
                        3'725'000,
                        "1/1000 sites, 5 pages, 2 numbers, 1:02:05 spent, about 1033:41:15 left"},
                    TextCase{"Done",
                             {3, 3, 9, 4},
                             61'999,
                             "3/3 sites, 9 pages, 4 numbers, 1:01 spent, about 0:00 left"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(RunTally, CountsFromTheRunsLines) {
  RunTally tally;
  const QString stamp = QStringLiteral("14.12.2026 09:00:00: ");
  for (const QString& text :
       {QStringLiteral("Начинаем работу."), QStringLiteral("Загружаем сайт: https://a.ru"),
        QStringLiteral("Найден телефон: 8 (916) 123-45-67"),
        QStringLiteral("и страницу: https://a.ru/kontakty"),
        QStringLiteral("и страницу: https://a.ru/o-nas"),
        QStringLiteral("Ошибка: Not Found"),  // the page just requested
        QStringLiteral("Загружаем сайт: https://b.ru"),
        QStringLiteral("Ошибка: ERROR_out of memory")}) {  // the whole run
    tally.CountLogLine(stamp + text);
  }
  tally.CountLogLine(QString());
  EXPECT_EQ(tally.pagesLoaded, 3);

  tally.CountResultLine(QStringLiteral("8 (916) 123-45-67,+7 495 123 45 67"));
  tally.CountResultLine(QString());
  tally.CountResultLine(QStringLiteral("84951234567"));
  EXPECT_EQ(tally.numbersFound, 3);

  tally.CountProgress(5, 4);
  tally.CountProgress(5, 0);  // the run's closing reset of its bar
  EXPECT_EQ(tally.sitesDone, 4);
  EXPECT_EQ(tally.sitesTotal, 5);
}

}  // namespace
