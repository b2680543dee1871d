#include "support/recording_view.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

#include "run/scraper.h"

QStringList Unstamped(QStringList lines) {
  static const QRegularExpression stamp(QStringLiteral("^[^:]*\\d{1,2}:\\d{2}:\\d{2}: "));
  for (QString& line : lines) line.remove(stamp);
  return lines;
}

QStringList RecordingView::UnstampedLog() const { return Unstamped(log); }

void RecordingView::ListenTo(TScraper& scraper) {
  QObject::connect(
      &scraper, &TScraper::LogLinesAdded, &scraper,
      [this](const QStringList& lines) {
        for (const QString& line : lines) {
          log.append(line);
          ++logLinesTold;
          if (onLogLine) onLogLine(line);
        }
      },
      Qt::DirectConnection);
  QObject::connect(
      &scraper, &TScraper::RowAdded, &scraper,
      [this](const SiteRecord& row) {
        results.append(row.phones);
        ++rowsTold;
      },
      Qt::DirectConnection);
  QObject::connect(
      &scraper, &TScraper::ProgressChanged, &scraper,
      [this](const RunProgress& state) { progress.emplace_back(state.total, state.finished); },
      Qt::DirectConnection);
  QObject::connect(
      &scraper, &TScraper::RunEnded, &scraper, [this](const RunOutcome&) { ++endCalls; },
      Qt::DirectConnection);
}

void OnTestThreadAfter(int ms, std::function<void()> action) {
  QCoreApplication* const app = QCoreApplication::instance();
  QMetaObject::invokeMethod(app, [ms, app, action = std::move(action)] {
    QTimer::singleShot(ms, app, action);
  });
}
