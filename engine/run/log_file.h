#pragma once
// The run's log file: "log-%d.txt" beside the executable, named from the system's millisecond
// tick count, written in Windows-1251 with CR LF after every line.

#include <QString>

namespace log_file {

// Milliseconds since the system started, as a 32-bit value read as signed: past 2^31 ms of
// uptime it is negative, and so is the number in the file name.
qint32 TickCount();

// "log-" + the tick count as a signed decimal + ".txt".
QString FileName(qint32 tickCount);

// Writes the log text (lines separated by "\n", each line ended by one) to path, replacing any
// file there: every line followed by CR LF, Windows-1251, no byte-order mark. Throws HarvestError
// when the file cannot be written.
void Save(const QString& path, const QString& logText);

}  // namespace log_file
