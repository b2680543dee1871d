/*
 * Records what a TScraper reports by draining its news on each NewsReady signal, and strips the
 * time prefix from log lines for comparison. OnTestThreadAfter schedules work on the application
 * object's thread.
 */
#include "support/recording_view.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

#include "run/scraper.h"

QStringList Unstamped(QStringList lines) {
  // The anchored pattern removes one prefix of non-colon characters ending in a time: "x 5:07:09:
  // done" becomes "done".
  static const QRegularExpression stamp(QStringLiteral("^[^:]*\\d{1,2}:\\d{2}:\\d{2}: "));
  for (QString& line : lines) line.remove(stamp);
  return lines;
}

QStringList RecordingView::UnstampedLog() const { return Unstamped(log); }

void RecordingView::ListenTo(TScraper& scraper) {
  QObject::connect(
      &scraper, &TScraper::NewsReady, &scraper,
      [this, &scraper] {
        const RunNews news = scraper.TakeNews();
        for (const QString& line : news.logLines) {
          log.append(line);
          ++logLinesTold;
          if (onLogLine) onLogLine(line);
        }
        for (const SiteRecord& row : news.rows) {
          results.append(PhoneListText(row));
          ++rowsTold;
        }
        if (news.progress) {
          progress.emplace_back(news.progress->total, news.progress->finished);
          finishedTold = news.progress->finished;
          if (onProgress) onProgress(*news.progress);
        }
        if (news.ended) ++endCalls;
      },
      Qt::DirectConnection);
}

void OnTestThreadAfter(int ms, std::function<void()> action) {
  QCoreApplication* const app = QCoreApplication::instance();
  // Queued to the application object's thread when called from another one, so the timer is
  // created on that thread and fires there.
  QMetaObject::invokeMethod(app, [ms, app, action = std::move(action)] {
    QTimer::singleShot(ms, app, action);
  });
}
