#pragma once
// The results file: the result table as a semicolon-separated Windows-1251 file that a
// spreadsheet opens directly, as an XLSX workbook (results_workbook.h) or as JSON Lines for
// scripts (results_json_lines.h). Used by the window's export button and by batch mode.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "run/result_table.h"

enum class ResultsFormat { kCsv, kXlsx, kJsonLines };

// "csv", "xlsx" or "jsonl": the format's file name extension, and its name on the command line.
QString FormatName(ResultsFormat format);
// The format of that name; none for any other text.
std::optional<ResultsFormat> FormatNamed(const QString& name);
// The format a file name asks for by its extension, in any letter case: ".xlsx" and ".jsonl";
// CSV for any other name.
ResultsFormat FormatOfFileName(const QString& path);

// Whether the file begins with the header line; batch mode can leave it out, so that the parts
// of a list run apart join into one file.
enum class CsvHeader { kIncluded, kLeftOut };

// "results-YYYYMMDDhhmmss.csv" (".xlsx", ".jsonl") for the given local date and time; from
// number 2 on, the number before the extension: "results-YYYYMMDDhhmmss-2.csv".
QString ResultsFileName(const QDateTime& when, ResultsFormat format = ResultsFormat::kCsv,
                        int number = 1);

// The whole file: the header line, then one line per row; four quoted fields separated by ";",
// the row's numbers joined by "|", every line ending with CR LF, in Windows-1251 ("?" for a
// character it lacks). No value can break its row or reach a terminal as a command: the quotes
// of the list line, the address and the title are doubled, every control character but the
// tab (NUL, CR, LF, ESC, ...) becomes a space, and a list line or title that starts like a
// formula, after any spaces and tabs, gets an apostrophe in front.
QByteArray ResultsCsv(const ResultTable& table, CsvHeader header = CsvHeader::kIncluded);

// The whole file in the format; the header choice is the CSV's alone. Throws HarvestError
// when a workbook cannot be made.
QByteArray ResultsBytes(const ResultTable& table, ResultsFormat format,
                        CsvHeader header = CsvHeader::kIncluded);

// Writes the bytes of a results file to path, replacing a file of that name. Throws
// HarvestError with a message for the user, naming the path and the reason, when the file
// cannot be written; an existing file of that name is then left as it was.
void WriteResultsFile(const QString& path, const QByteArray& bytes);

// WriteResultsFile of ResultsBytes.
void WriteResultsFile(const QString& path, const ResultTable& table,
                      ResultsFormat format = ResultsFormat::kCsv,
                      CsvHeader header = CsvHeader::kIncluded);

// The bytes of one results file in its format.
struct ResultsFileBytes {
  ResultsFormat format;
  QByteArray bytes;
};

// Writes the files of one export into folder under the names that the user did not choose,
// ResultsFileName of when, one number for all of them. Never over another file: when any of
// the names is taken (also by another program meanwhile), all of them take the next number.
// Each file is written whole or not at all. Returns the paths written, in the order given.
// Throws HarvestError, as WriteResultsFile does, when a file cannot be written; the files of
// this export written before it are removed again.
QStringList WriteResultsFilesUnderNewNames(const QString& folder, const QDateTime& when,
                                           const QList<ResultsFileBytes>& files);
