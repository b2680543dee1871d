#pragma once
// The memory that the bodies of a run's pages may take together. A body that would pass it
// waits for its share, as a slow server would make it wait, so that many large pages arriving
// at once cannot take the machine's memory. The request of the earliest list line among those
// holding a share never waits, so one of them always goes on and gives its share back.

#include <QtGlobal>
#include <cstdint>
#include <map>
#include <mutex>

class BodyBudget {
 public:
  explicit BodyBudget(qint64 bytes) : limit_(bytes) {}
  BodyBudget(const BodyBudget&) = delete;
  BodyBudget& operator=(const BodyBudget&) = delete;

  // One body's share, given back whole when the share is destroyed.
  class Share {
   public:
    // order: the list line of the request (the smaller, the earlier).
    Share(BodyBudget& budget, std::int64_t order) : budget_(budget), order_(order) {}
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    // Takes bytes more for the body; false, taking nothing, when the budget cannot spare them
    // to this request now.
    bool Grow(qint64 bytes);

   private:
    BodyBudget& budget_;
    const std::int64_t order_;
    qint64 bytes_ = 0;
  };

  // The bytes held by all shares now; for tests and benchmarks.
  qint64 Used() const;

 private:
  mutable std::mutex mutex_;
  const qint64 limit_;
  qint64 used_ = 0;
  std::map<std::int64_t, int> holders_;  // order -> shares of that order holding bytes
};
