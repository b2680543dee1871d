#pragma once
// The time-stamped form of a log line: the local date and time, ": ", then the text.

#include <QDateTime>
#include <QString>

namespace log_line {

// The date and time as the log writes them: the system's short date and its long time
// without a time-zone name, for example "14.12.2026 6:17:47".
QString Timestamp(const QDateTime& when);

// Timestamp(now) + ": " + text.
QString Stamped(const QString& text);

}  // namespace log_line
