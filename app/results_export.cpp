#include "results_export.h"

#include <QDir>
#include <QFileInfo>

#include "errors.h"
#include "results_json_lines.h"
#include "results_workbook.h"
#include "support/whole_file.h"
#include "text/codepage.h"

namespace {

// A spreadsheet treats a cell that begins with one of these as a formula, even inside quotes;
// list lines and page titles come from outside, so such a value is written as text.
QString GuardedAgainstFormula(QString value) {
  if (!value.isEmpty()) {
    const QChar first = value.front();
    if (first == u'=' || first == u'+' || first == u'-' || first == u'@') value.prepend(u'\'');
  }
  return value;
}

// NUL, CR and LF would end the row (or the field) for a spreadsheet, so they become spaces.
QString WithoutRowBreaks(QString value) {
  for (QChar& c : value) {
    if (c == u'\0' || c == u'\r' || c == u'\n') c = u' ';
  }
  return value;
}

// A quote inside a quoted field is written twice.
QString DoubledQuotes(QString value) {
  value.replace(u'"', QStringLiteral("\"\""));
  return value;
}

void AppendLine(QByteArray& out, const QString& f1, const QString& f2, const QString& f3,
                const QString& f4) {
  const QString separator = QStringLiteral("\";\"");
  const QString line = u'"' + f1 + separator + f2 + separator + f3 + separator + f4 + u'"';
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
    if (name == FormatName(format)) return format;
  }
  return std::nullopt;
}

ResultsFormat FormatOfFileName(const QString& path) {
  return FormatNamed(QFileInfo(path).suffix().toLower()).value_or(ResultsFormat::kCsv);
}

QString ResultsFileName(const QDateTime& when, ResultsFormat format) {
  const QDate d = when.date();
  const QTime t = when.time();
  return QString::asprintf("results-%.4d%.2d%.2d%.2d%.2d%.2d.", d.year(), d.month(), d.day(),
                           t.hour(), t.minute(), t.second()) +
         FormatName(format);
}

QByteArray ResultsCsv(const ResultTable& table, CsvHeader header) {
  QByteArray out;
  if (header == CsvHeader::kIncluded) {
    AppendLine(out, QStringLiteral("URL из списка"), QStringLiteral("URL загруженный"),
               QStringLiteral("Заголовок"), QStringLiteral("Телефон"));
  }
  for (const SiteRecord& row : table.rows) {
    AppendLine(out, GuardedAgainstFormula(DoubledQuotes(WithoutRowBreaks(row.origUrl))),
               DoubledQuotes(WithoutRowBreaks(row.urlParsed)),
               GuardedAgainstFormula(DoubledQuotes(WithoutRowBreaks(row.title))),
               WithoutRowBreaks(JoinWritten(row.numbers, u"|")));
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
  if (!whole_file::Write(path, bytes, &reason)) {
    throw HarvestError(QStringLiteral("Не удалось записать файл %1 (%2).\nПроверьте, что папка "
                                      "доступна для записи, на диске есть место и файл с тем же "
                                      "именем не открыт в другой программе.")
                           .arg(QDir::toNativeSeparators(path), reason));
  }
}

void WriteResultsFile(const QString& path, const ResultTable& table, ResultsFormat format,
                      CsvHeader header) {
  WriteResultsFile(path, ResultsBytes(table, format, header));
}
