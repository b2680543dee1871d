// The batch progress line: what it counts from what the run tells and how it reads.

#include "progress_line.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

struct TextCase {
  const char* name;
  RunTally tally;
  qint64 elapsedMs;
  std::optional<qint64> leftMs;
  QString expected;
};

class ProgressLineTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ProgressLineTextTest, Reads) {
  EXPECT_EQ(ProgressLineText(GetParam().tally, GetParam().elapsedMs, GetParam().leftMs),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLineTextTest,
    testing::Values(TextCase{"BeforeTheFirstSite",
                             {0, 200, 0, 0},
                             400,
                             std::nullopt,
                             "0/200 sites, 0 pages, 0 numbers, 0:00 spent, ? left"},
                    TextCase{"TimeLeftAsEstimated",
                             {12, 200, 47, 30},
                             42'000,
                             658'000,
                             "12/200 sites, 47 pages, 30 numbers, 0:42 spent, about 10:58 left"},
                    TextCase{
                        "Hours",
                        {1, 1000, 5, 2},
                        3'725'000,
                        3'721'275'000,
                        "1/1000 sites, 5 pages, 2 numbers, 1:02:05 spent, about 1033:41:15 left"},
                    TextCase{"Done",
                             {3, 3, 9, 4},
                             61'999,
                             std::nullopt,  // every site has ended
                             "3/3 sites, 9 pages, 4 numbers, 1:01 spent, about 0:00 left"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The tally counts events by kind: a file problem or the run's own failure is no page.
TEST(RunTally, CountsTheRunsEventsAndRows) {
  using Kind = RunEvent::Kind;
  RunTally tally;
  for (const Kind kind :
       {Kind::kRunStarted, Kind::kSiteStarted, Kind::kNumberFound, Kind::kSubPage, Kind::kSubPage,
        Kind::kPageFailed,  // the page just requested
        Kind::kFileProblem,  // page.html or the journal: no page of a site
        Kind::kSiteStarted, Kind::kSiteFailed, Kind::kSiteStarted,
        Kind::kRunFailed}) {  // the whole run
    tally.CountEvent(kind);
  }
  EXPECT_EQ(tally.pagesLoaded, 3);

  SiteRecord row;
  row.numbers = {{"8 (916) 123-45-67", "+79161234567", "", "", FoundNumber::How::kPattern},
                 {"8-843-215-48-88 доб. 12", "+78432154888", "12", "",
                  FoundNumber::How::kWideSearch}};
  tally.CountRow(row);
  tally.CountRow(SiteRecord());
  EXPECT_EQ(tally.numbersFound, 2);

  RunProgress progress;
  progress.total = 5;
  progress.finished = 4;
  tally.CountProgress(progress, 0);
  progress.finished = 0;  // a later news never takes back what was done
  tally.CountProgress(progress, 10);
  EXPECT_EQ(tally.sitesDone, 4);
  EXPECT_EQ(tally.sitesTotal, 5);
}

}  // namespace
