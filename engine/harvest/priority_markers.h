#pragma once
// The priority markers of a run: words whose presence in a link's path puts it first.

#include <QString>
#include <QStringList>

// The lines of programFolder + "/prioritymarkers.txt", untrimmed, or an empty list when there
// is no such file. The text is UTF-8, UTF-16 LE or UTF-16 BE by its byte-order mark, else
// Windows-1251; it ends at a NUL character; lines end at CR LF, LF or CR.
// Throws HarvestError, naming the file, when it exists but cannot be read.
QStringList LoadPriorityMarkers(const QString& programFolder);
