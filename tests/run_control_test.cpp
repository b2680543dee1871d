#include "run_control.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The window's spin box and batch mode's --pages both go through this one rule.
TEST(ParsePageLimit, CropsWholeNumbersOfAnyLengthAndRefusesTheRest) {
  const struct {
    const char* typed;
    std::optional<int> limit;
  } cases[] = {
      {"5", 5},
      {" 42\t", 42},
      {"+7", 7},
      {"007", 7},
      {"0", 1},
      {"-0", 1},
      {"-3", 1},
      {"100", 99},
      {"9223372036854775807", 99},
      {"100000000000000000000", 99},  // beyond any integer type: still the upper bound
      {"-100000000000000000000", 1},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"7 pages", std::nullopt},
      {"1e3", std::nullopt},
      {"2.5", std::nullopt},
      {"\xD9\xA3", std::nullopt},  // an Arabic-Indic three: digits of other scripts are refused
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_control::ParsePageLimit(QString::fromUtf8(c.typed)), c.limit) << c.typed;
  }
}

// The same rule within the bounds of the sites at once.
TEST(ParseParallelSites, CropsToOneToSixtyFour) {
  const struct {
    const char* typed;
    std::optional<int> sites;
  } cases[] = {{"8", 8},
               {"1", 1},
               {"64", 64},
               {"65", 64},
               {"0", 1},
               {"-5", 1},
               {"100000000000000000000", 64},
               {"16 sites", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(run_control::ParseParallelSites(QString::fromUtf8(c.typed)), c.sites) << c.typed;
  }
}

}  // namespace
