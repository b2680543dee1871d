// The memory budget of a run's bodies: shares within it, the earliest request always served,
// and every share given back.

#include "fetch/body_budget.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(BodyBudget, SharesStayWithinItAndTheEarliestRequestNeverWaits) {
  BodyBudget budget(100);
  auto first = std::make_unique<BodyBudget::Share>(budget, 1);
  BodyBudget::Share second(budget, 2);
  EXPECT_TRUE(first->Grow(80));
  EXPECT_FALSE(second.Grow(30)) << "over the budget, and not the earliest";
  EXPECT_TRUE(second.Grow(20));
  EXPECT_EQ(budget.Used(), 100);

  // An earlier line's request goes on whatever the others hold.
  {
    BodyBudget::Share earlier(budget, 0);
    EXPECT_TRUE(earlier.Grow(1000));
    EXPECT_EQ(budget.Used(), 1100);
  }
  EXPECT_EQ(budget.Used(), 100);

  first.reset();
  EXPECT_EQ(budget.Used(), 20);
  // Now the earliest holder, the second share grows past the budget too.
  EXPECT_TRUE(second.Grow(500));
  EXPECT_EQ(budget.Used(), 520);
}

TEST(BodyBudget, AShareOfNothingHoldsNoPlace) {
  BodyBudget budget(10);
  BodyBudget::Share idle(budget, 0);  // never grown: later requests are not held behind it
  BodyBudget::Share later(budget, 5);
  EXPECT_TRUE(later.Grow(10));
  BodyBudget::Share latest(budget, 9);
  EXPECT_FALSE(latest.Grow(1));
}

}  // namespace
