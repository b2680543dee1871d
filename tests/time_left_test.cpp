// What is left of a run's time, from the recent rate of the sites it loads.

#include "time_left.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A site ended at each of these moments (ms since the start), out of toLoad.
std::optional<qint64> LeftAfter(const std::vector<qint64>& ends, int toLoad, qint64 nowMs) {
  TimeLeft timeLeft;
  timeLeft.Start(0);
  int loaded = 0;
  for (const qint64 end : ends) timeLeft.Note(++loaded, toLoad, end);
  return timeLeft.LeftMs(nowMs);
}

std::vector<qint64> Every(qint64 stepMs, int count, qint64 fromMs = 0) {
  std::vector<qint64> ends;
  for (int i = 1; i <= count; ++i) ends.push_back(fromMs + stepMs * i);
  return ends;
}

TEST(TimeLeft, GoesByTheRecentRateOfTheSitesToLoad) {
  EXPECT_EQ(LeftAfter({}, 100, 5'000), std::nullopt);  // no site has ended yet
  EXPECT_EQ(LeftAfter(Every(1'000, 10), 100, 10'000), 90'000);
  // Until the next site ends, the rate falls with the time that passes.
  EXPECT_EQ(LeftAfter(Every(1'000, 10), 100, 20'000), 180'000);
  // Five slow sites at the head, then fast ones: the last half minute's rate counts.
  std::vector<qint64> ends = Every(10'000, 5);
  for (const qint64 end : Every(1'000, 60, 50'000)) ends.push_back(end);
  const std::optional<qint64> left = LeftAfter(ends, 165, 110'000);
  ASSERT_TRUE(left);
  EXPECT_NEAR(double(*left), 100'000, 5'000);
  // With a site a minute, the rate is that of the last five sites, not of the last one.
  std::vector<qint64> slow = Every(60'000, 10);
  slow.push_back(slow.back() + 1'000);
  // (from the sixth site's end: 241 s over five sites, ten sites left)
  EXPECT_EQ(LeftAfter(slow, 21, slow.back()), 482'000);
  EXPECT_EQ(LeftAfter(Every(1'000, 10), 10, 10'000), std::nullopt);  // every site has ended
}

TEST(TimeLeft, APauseTakesNoTime) {
  TimeLeft timeLeft;
  timeLeft.Start(0);
  for (int i = 1; i <= 5; ++i) timeLeft.Note(i, 10, i * 1'000);
  timeLeft.Pause(5'000);
  EXPECT_EQ(timeLeft.LeftMs(60'000), 5'000);  // as at the pause
  timeLeft.Resume(105'000);
  EXPECT_EQ(timeLeft.LeftMs(105'000), 5'000);
  timeLeft.Note(6, 10, 106'000);
  EXPECT_EQ(timeLeft.LeftMs(106'000), 4'000);
}

}  // namespace
