#include "run/log_line.h"

#include <QLocale>

namespace log_line {

QString Timestamp(const QDateTime& when) {
  const QLocale locale = QLocale::system();
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  // The long time format may carry a zone name ("t"); the log shows wall-clock time only.
  timeFormat.remove(QLatin1Char('t'));
  timeFormat = timeFormat.trimmed();
  return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(when.time(), timeFormat);
}

QString Stamped(const QString& text) {
  return Timestamp(QDateTime::currentDateTime()) + QStringLiteral(": ") + text;
}

}  // namespace log_line
