/*
 * Grow and the destructor keep used_ and holders_ in step under the budget's mutex. A share's
 * order is counted in holders_ from its first bytes until the share is destroyed.
 */
#include "fetch/body_budget.h"

BodyBudget::Share::~Share() {
  if (bytes_ == 0) return;
  std::lock_guard lock(budget_.mutex_);
  budget_.used_ -= bytes_;
  const auto holder = budget_.holders_.find(order_);
  if (--holder->second == 0) budget_.holders_.erase(holder);
}

bool BodyBudget::Share::Grow(qint64 bytes) {
  std::lock_guard lock(budget_.mutex_);
  // The lowest order still holding bytes, or any order when none holds, is let past the limit.
  const bool earliest = budget_.holders_.empty() || order_ <= budget_.holders_.begin()->first;
  if (budget_.used_ + bytes > budget_.limit_ && !earliest) return false;
  if (bytes_ == 0 && bytes > 0) ++budget_.holders_[order_];
  budget_.used_ += bytes;
  bytes_ += bytes;
  return true;
}

qint64 BodyBudget::Used() const {
  std::lock_guard lock(mutex_);
  return used_;
}
