#pragma once
// What the window and batch mode share of run control, so that both front ends follow one rule:
// the page limit and the sites at once as the user types them.

#include <QString>
#include <optional>

namespace run_control {

constexpr int kMinPageLimit = 1;
constexpr int kMaxPageLimit = 99;
constexpr int kDefaultPageLimit = 5;

// A typed or pasted page limit: a whole number set into 1 to 99, where one beyond a bound,
// however many digits it has, becomes that bound. Nullopt when the text is not a whole number
// (the limit in force then stays).
std::optional<int> ParsePageLimit(const QString& typed);

// The same rule for any range: a whole number set into minimum to maximum.
std::optional<int> ParseWholeNumberWithin(const QString& typed, int minimum, int maximum);

// The number of sites loaded at once, typed or pasted: the page limit's rule, within
// kMinParallelSites to kMaxParallelSites (1 to 64).
std::optional<int> ParseParallelSites(const QString& typed);

}  // namespace run_control
