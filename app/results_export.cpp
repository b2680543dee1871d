#include "results_export.h"

#include <QDir>
#include <QFile>

#include "text/codepage.h"
#include "errors.h"

namespace {

// A spreadsheet treats a cell that begins with one of these as a formula, even inside quotes;
// page titles come from arbitrary sites, so such a title is written as text.
bool StartsLikeFormula(const QString& value) {
  if (value.isEmpty()) return false;
  const QChar first = value.front();
  return first == u'=' || first == u'+' || first == u'-' || first == u'@';
}

void AppendLine(QByteArray& out, const QString& f1, const QString& f2, const QString& f3,
                const QString& f4) {
  const QString separator = QStringLiteral("\";\"");
  const QString line = u'"' + f1 + separator + f2 + separator + f3 + separator + f4 + u'"';
  out += codepage::ToCp1251(line);
  out += "\r\n";
}

}  // namespace

QString ResultsFileName(const QDateTime& when) {
  const QDate d = when.date();
  const QTime t = when.time();
  return QString::asprintf("results-%.4d%.2d%.2d%.2d%.2d%.2d.csv", d.year(), d.month(), d.day(),
                           t.hour(), t.minute(), t.second());
}

QByteArray ResultsCsv(const ResultTable& table) {
  QByteArray out;
  AppendLine(out, QStringLiteral("URL из списка"), QStringLiteral("URL загруженный"),
             QStringLiteral("Заголовок"), QStringLiteral("Телефон"));
  for (qsizetype i = 0; i < table.rowCount(); ++i) {
    QString title = table.Data_Title.value(i);
    if (StartsLikeFormula(title)) title.prepend(u'\'');
    QString phones = table.Data_ICQ.value(i);
    phones.replace(u',', u'|');
    AppendLine(out, table.Data_OrigUrl.value(i), table.Data_UrlParsed.value(i), title, phones);
  }
  return out;
}

void WriteResultsFile(const QString& path, const ResultTable& table) {
  const QString shown = QDir::toNativeSeparators(path);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw HarvestError(QStringLiteral("Не удалось создать файл %1 (%2).\nПроверьте, что папка "
                                      "программы доступна для записи и что файл с тем же именем "
                                      "не открыт в другой программе.")
                           .arg(shown, file.errorString()));
  }
  const QByteArray bytes = ResultsCsv(table);
  const bool written = file.write(bytes) == bytes.size();
  file.close();  // flushes; a failure there shows in error()
  if (!written || file.error() != QFileDevice::NoError) {
    throw HarvestError(QStringLiteral("Не удалось записать файл %1 (%2).\nПроверьте, что на "
                                      "диске есть свободное место.")
                           .arg(shown, file.errorString()));
  }
}
