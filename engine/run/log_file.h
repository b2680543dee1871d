#pragma once
// The run's log file: "log-%d.txt" beside the executable, named from the system's millisecond
// tick count, written in Windows-1251 with CR LF after every line.

#include <QString>
#include <QStringList>

namespace log_file {

// Milliseconds since the system started, as a 32-bit value read as signed: past 2^31 ms of
// uptime it is negative, and so is the number in the file name.
qint32 TickCount();

// "log-" + the tick count as a signed decimal + ".txt".
QString FileName(qint32 tickCount);

// Writes the log text (lines separated by "\n", each line ended by one) to path, whole or not
// at all, replacing any file there: every line followed by CR LF, Windows-1251, no byte-order
// mark. On failure returns false and sets *reason.
bool Save(const QString& path, const QString& logText, QString* reason);

// The log file at the end of a run: the run's log lines, then its closing line
// "Работа завершена, лог записан в " + the file's name, named from tickCount. A file already
// there under that name (a run that ended in the same millisecond, in another process, or one
// from before the last restart, when the count began again) is never written over: the next
// count without a file names the log. When the file cannot be written, the closing line the
// log shows is "Работа завершена, лог не записан в " + the path + ": " + the reason.
struct Saved {
  bool written = false;
  QString closingLine;  // time-stamped
};
Saved SaveAtRunEnd(const QStringList& lines, const QString& programFolder,
                   qint32 tickCount = TickCount());

}  // namespace log_file
