#include "support/recording_view.h"

#include <QRegularExpression>

QStringList Unstamped(QStringList lines) {
  static const QRegularExpression stamp(QStringLiteral("^[^:]*\\d{1,2}:\\d{2}:\\d{2}: "));
  for (QString& line : lines) line.remove(stamp);
  return lines;
}

QStringList RecordingView::UnstampedLog() const { return Unstamped(log); }
