#pragma once
// The results file: the result table as a semicolon-separated Windows-1251 file that a
// spreadsheet opens directly. Used by the window's export button and by batch mode.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "run/result_table.h"

// Whether the file begins with the header line; batch mode can leave it out, so that the parts
// of a list run apart join into one file.
enum class CsvHeader { kIncluded, kLeftOut };

// "results-YYYYMMDDhhmmss.csv" for the given local date and time.
QString ResultsFileName(const QDateTime& when);

// The whole file: the header line, then one line per row; four quoted fields separated by ";",
// every line ending with CR LF, in Windows-1251 ("?" for a character it lacks). No value can
// break its row: the quotes of the list line and the address are doubled (the title is stored
// with its quotes doubled already), NUL, CR and LF become spaces, and a list line or title
// that starts like a formula gets an apostrophe in front.
QByteArray ResultsCsv(const ResultTable& table, CsvHeader header = CsvHeader::kIncluded);

// Writes ResultsCsv(table) to path, replacing a file of that name. Throws HarvestError with a
// message for the user, naming the path and the reason, when the file cannot be written; an
// existing file of that name is then left as it was.
void WriteResultsFile(const QString& path, const ResultTable& table,
                      CsvHeader header = CsvHeader::kIncluded);
