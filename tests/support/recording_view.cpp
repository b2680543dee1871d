#include "support/recording_view.h"

#include <QRegularExpression>

QStringList RecordingView::UnstampedLog() const {
  static const QRegularExpression stamp(QStringLiteral("^[^:]*\\d{1,2}:\\d{2}:\\d{2}: "));
  QStringList lines;
  for (QString line : log) lines.append(line.remove(stamp));
  return lines;
}
