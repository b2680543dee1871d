#pragma once
// The priority markers of a run: words whose presence in a link's path or in its text puts it
// first.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The markers a program folder gets when it has no marker file: the words that the paths and
// the link texts of Russian sites' contacts, about, requisites and directions pages hold, in
// Latin and in Cyrillic ("Контакты", "Связаться", "Как проехать", "Где купить", "Реквизиты").
QStringList DefaultPriorityMarkers();

// Writes programFolder + "/prioritymarkers.txt" with the default markers (UTF-8 with a
// byte-order mark, one a line) when the folder holds no such file; an existing file, an empty
// one included, is never replaced. Returns "" when the file is there, else why it could not be
// written.
QString WriteDefaultPriorityMarkers(const QString& programFolder);

// The lines of programFolder + "/prioritymarkers.txt" as ParsePriorityMarkers reads them, or an
// empty list when there is no such file. Throws HarvestError, naming the file, when it exists
// but cannot be read, or is no file: a symbolic link (never followed), a folder, a pipe (never
// waited on).
QStringList LoadPriorityMarkers(const QString& programFolder);

// The markers a marker file's content holds: its lines, untrimmed. The text is UTF-8, UTF-16
// LE or UTF-16 BE by its byte-order mark, else Windows-1251; it ends at a NUL character; lines
// end at CR LF, LF or CR.
QStringList ParsePriorityMarkers(const QByteArray& bytes);
