/*
 * Builds results files in three formats and writes them to disk. ResultsBytes builds the CSV here
 * and hands the workbook and JSON Lines to their own builders. WriteResultsFile replaces a named
 * file through whole_file::Write. WriteResultsFilesUnderNewNames finds one timestamp number free
 * for all files and writes each one new, taking back this export's files on a clash or a failure.
 * Every CSV field is cleaned of control characters first, then has its quotes doubled, then list
 * lines and titles are guarded against formulas.
 */
#include "results_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "errors.h"
#include "results_json_lines.h"
#include "results_workbook.h"
#include "support/whole_file.h"
#include "text/codepage.h"

namespace {

// A spreadsheet treats a cell that begins with one of these as a formula, even inside quotes
// and after spaces or tabs; list lines and page titles come from outside, so such a value is
// written as text.
QString GuardedAgainstFormula(QString value) {
  // Leading spaces and tabs are skipped, but the apostrophe goes at the very start: "  =SUM(A1)"
  // becomes "'  =SUM(A1)".
  qsizetype first = 0;
  while (first < value.size() && (value[first] == u' ' || value[first] == u'\t')) ++first;
  if (first < value.size()) {
    const QChar c = value[first];
    // An empty or all-blank value is returned unchanged.
    if (c == u'=' || c == u'+' || c == u'-' || c == u'@') value.prepend(u'\'');
  }
  return value;
}

// CR and LF would end the row for a spreadsheet, NUL the field, and ESC, BEL and the other
// control characters would reach a terminal that shows the file as commands; they become
// spaces. A tab is text in a quoted field.
QString WithoutControlCharacters(QString value) {
  for (QChar& c : value) {
    // The tab is itself an Other_Control character, which is why it needs the explicit exception.
    if (c.category() == QChar::Other_Control && c != u'\t') c = u' ';
  }
  return value;
}

// A quote inside a quoted field is written twice.
QString DoubledQuotes(QString value) {
  value.replace(u'"', QStringLiteral("\"\""));
  return value;
}

HarvestError WriteFailure(const QString& path, const QString& reason) {
  return HarvestError(QStringLiteral("Не удалось записать файл %1 (%2).\nПроверьте, что папка "
                                     "доступна для записи, на диске есть место и файл с тем же "
                                     "именем не открыт в другой программе.")
                          .arg(QDir::toNativeSeparators(path), reason));
}

void RemoveFiles(const QStringList& paths) {
  for (const QString& path : paths) QFile::remove(path);
}

void AppendLine(QByteArray& out, const QString& f1, const QString& f2, const QString& f3,
                const QString& f4) {
  // The outer quotes open the first field and close the last, and each separator closes one field
  // and opens the next, giving "a";"b";"c";"d".
  const QString separator = QStringLiteral("\";\"");
  const QString line = u'"' + f1 + separator + f2 + separator + f3 + separator + f4 + u'"';
  // The whole line is converted to Windows-1251 at once; CR LF is added as raw bytes.
  out += codepage::ToCp1251(line);
  out += "\r\n";
}

}  // namespace

QString FormatName(ResultsFormat format) {
  switch (format) {
    case ResultsFormat::kXlsx:
      return QStringLiteral("xlsx");
    case ResultsFormat::kJsonLines:
      return QStringLiteral("jsonl");
    case ResultsFormat::kCsv:
      break;
  }
  return QStringLiteral("csv");
}

std::optional<ResultsFormat> FormatNamed(const QString& name) {
  for (const ResultsFormat format :
       {ResultsFormat::kCsv, ResultsFormat::kXlsx, ResultsFormat::kJsonLines}) {
    // The comparison is case-sensitive: "XLSX" finds no format here, and FormatOfFileName
    // lowercases before asking.
    if (name == FormatName(format)) return format;
  }
  return std::nullopt;
}

ResultsFormat FormatOfFileName(const QString& path) {
  // Only the text after the last dot counts: "a.tar.jsonl" gives JSON Lines, and "results.csv.bak"
  // falls back to CSV.
  return FormatNamed(QFileInfo(path).suffix().toLower()).value_or(ResultsFormat::kCsv);
}

QString ResultsFileName(const QDateTime& when, ResultsFormat format, int number) {
  const QDate d = when.date();
  const QTime t = when.time();
  // Each part is zero-padded, so month 3 and hour 9 are written as 03 and 09.
  const QString stamp = QString::asprintf("results-%.4d%.2d%.2d%.2d%.2d%.2d", d.year(), d.month(),
                                          d.day(), t.hour(), t.minute(), t.second());
  // Number 1 has no suffix, and number 2 adds "-2".
  const QString numbered = number > 1 ? stamp + u'-' + QString::number(number) : stamp;
  return numbered + u'.' + FormatName(format);
}

QByteArray ResultsCsv(const ResultTable& table, CsvHeader header) {
  QByteArray out;
  if (header == CsvHeader::kIncluded) {
    AppendLine(out, QStringLiteral("URL из списка"), QStringLiteral("URL загруженный"),
               QStringLiteral("Заголовок"), QStringLiteral("Телефон"));
  }
  for (const SiteRecord& row : table.rows) {
    // Only the list line and the title get the formula guard, which runs last so that its
    // apostrophe is not affected by the quote doubling.
    AppendLine(out, GuardedAgainstFormula(DoubledQuotes(WithoutControlCharacters(row.origUrl))),
               DoubledQuotes(WithoutControlCharacters(row.urlParsed)),
               GuardedAgainstFormula(DoubledQuotes(WithoutControlCharacters(row.title))),
               WithoutControlCharacters(JoinWritten(row.numbers, u"|")));
  }
  return out;
}

QByteArray ResultsBytes(const ResultTable& table, ResultsFormat format, CsvHeader header) {
  switch (format) {
    case ResultsFormat::kXlsx:
      return ResultsXlsx(table);
    case ResultsFormat::kJsonLines:
      return ResultsJsonLines(table);
    case ResultsFormat::kCsv:
      break;
  }
  return ResultsCsv(table, header);
}

void WriteResultsFile(const QString& path, const QByteArray& bytes) {
  QString reason;
  if (!whole_file::Write(path, bytes, &reason)) throw WriteFailure(path, reason);
}

void WriteResultsFile(const QString& path, const ResultTable& table, ResultsFormat format,
                      CsvHeader header) {
  WriteResultsFile(path, ResultsBytes(table, format, header));
}

QStringList WriteResultsFilesUnderNewNames(const QString& folder, const QDateTime& when,
                                           const QList<ResultsFileBytes>& files) {
  const QDir dir(folder);
  // The loop has no bound; it ends only by returning the paths or by throwing.
  for (int number = 1;; ++number) {
    QStringList paths;
    for (const ResultsFileBytes& file : files) {
      paths.append(dir.filePath(ResultsFileName(when, file.format, number)));
    }
    // All the names of one number are checked together, so every file of the export shares one
    // number.
    if (std::any_of(paths.cbegin(), paths.cend(),
                    [](const QString& path) { return QFileInfo::exists(path); })) {
      continue;
    }
    QStringList written;
    for (qsizetype i = 0; i < files.size(); ++i) {
      QString reason;
      // kAlreadyThere means the name was taken after the check above.
      const whole_file::NewFile result = whole_file::WriteNew(paths[i], files[i].bytes, &reason);
      if (result == whole_file::NewFile::kFailed) {
        RemoveFiles(written);
        throw WriteFailure(paths[i], reason);
      }
      // Leaving this number: the files written so far are removed below, and the loop tries the
      // next number.
      if (result == whole_file::NewFile::kAlreadyThere) break;
      written.append(paths[i]);
    }
    // For example, with a CSV and an XLSX where only the XLSX name of number 1 exists, both move
    // to number 2 and end in "-2". An empty list of files returns an empty list.
    if (written.size() == paths.size()) return paths;
    RemoveFiles(written);  // another export took a name meanwhile: all move on together
  }
}
