#include "run_control.h"

#include <QRegularExpression>
#include <algorithm>

#include "run/log_line.h"
#include "run/run_view.h"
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
  if (!fits) return text.startsWith(u'-') ? minimum : maximum;
  return static_cast<int>(std::clamp<qlonglong>(n, minimum, maximum));
}

void StopRun(TScraper& scraper, RunView& view) {
  // Stop first, then release the pause: a worker woken by the release must already see the
  // stop, or it would carry on past the checkpoint where it held.
  scraper.Terminate();
  scraper.SetPauseRequested(false);
  view.AddLogLine(log_line::Stamped(QStringLiteral("Останавливаем работу")));
}

}  // namespace run_control
