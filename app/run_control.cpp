/*
 * Turns text typed for the page limit and the sites at once into a bounded int through one shared
 * rule.
 */
#include "run_control.h"

#include <QRegularExpression>
#include <algorithm>

#include "run/scraper.h"

namespace run_control {

std::optional<int> ParsePageLimit(const QString& typed) {
  return ParseWholeNumberWithin(typed, kMinPageLimit, kMaxPageLimit);
}

std::optional<int> ParseParallelSites(const QString& typed) {
  return ParseWholeNumberWithin(typed, kMinParallelSites, kMaxParallelSites);
}

std::optional<int> ParseWholeNumberWithin(const QString& typed, int minimum, int maximum) {
  const QString text = typed.trimmed();
  static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
  if (!wholeNumber.match(text).hasMatch()) return std::nullopt;
  bool fits = false;
  const qlonglong n = text.toLongLong(&fits);
  // Digits too many for a qlonglong take the bound on their side: "-99999999999999999999" gives
  // minimum, and "500" within 1 to 99 is clamped to 99.
  if (!fits) return text.startsWith(u'-') ? minimum : maximum;
  return static_cast<int>(std::clamp<qlonglong>(n, minimum, maximum));
}

}  // namespace run_control
