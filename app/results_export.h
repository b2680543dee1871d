#pragma once
// The results file: the result table as a semicolon-separated Windows-1251 file that a
// spreadsheet opens directly. Used by the window's export button and by batch mode.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "run/result_table.h"

// "results-YYYYMMDDhhmmss.csv" for the given local date and time.
QString ResultsFileName(const QDateTime& when);

// The whole file: the header line, then one line per row; four quoted fields separated by ";",
// every line ending with CR LF, in Windows-1251 ("?" for a character it lacks).
QByteArray ResultsCsv(const ResultTable& table);

// Writes ResultsCsv(table) to path, replacing a file of that name. Throws HarvestError with a
// message for the user when the file cannot be created or written.
void WriteResultsFile(const QString& path, const ResultTable& table);
