#pragma once
// The priority markers of a run: words whose presence in a link's path puts it first.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The lines of programFolder + "/prioritymarkers.txt" as ParsePriorityMarkers reads them, or an
// empty list when there is no such file. Throws HarvestError, naming the file, when it exists
// but cannot be read.
QStringList LoadPriorityMarkers(const QString& programFolder);

// The markers a marker file's content holds: its lines, untrimmed. The text is UTF-8, UTF-16
// LE or UTF-16 BE by its byte-order mark, else Windows-1251; it ends at a NUL character; lines
// end at CR LF, LF or CR.
QStringList ParsePriorityMarkers(const QByteArray& bytes);
