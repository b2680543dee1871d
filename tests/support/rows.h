#pragma once
// Rows of a result table as a run leaves them, and its columns, for the tests.

#include <QString>
#include <initializer_list>

#include "run/result_table.h"

// A number the patterns found: written so, with its E.164 form ("" for none) and the page it
// was found on ("" when the row does not say).
inline FoundNumber Number(const QString& written, const QString& e164 = QString(),
                          const QString& page = QString()) {
  return {written, e164, QString(), page, FoundNumber::How::kPattern};
}

// A number written with its extension, as the wide search keeps it: one number, its E.164 form
// without the extension.
inline FoundNumber NumberWithExtension(
    const QString& page = QStringLiteral("https://a.ru/kontakty")) {
  return {QStringLiteral("8-843-215-48-88 доб. 12"), QStringLiteral("+78432154888"),
          QStringLiteral("12"), page, FoundNumber::How::kWideSearch};
}

inline ResultTable TableOf(std::initializer_list<SiteRecord> rows) {
  ResultTable table;
  for (const SiteRecord& row : rows) table.Append(row);
  return table;
}

// One column of a table, for comparing a run's rows with a list of expected values.
template <typename Field>
QStringList ColumnOf(const ResultTable& table, Field field) {
  QStringList column;
  for (const SiteRecord& row : table.rows) column.append(field(row));
  return column;
}
inline QStringList OrigUrls(const ResultTable& table) {
  return ColumnOf(table, [](const SiteRecord& row) { return row.origUrl; });
}
inline QStringList UrlsParsed(const ResultTable& table) {
  return ColumnOf(table, [](const SiteRecord& row) { return row.urlParsed; });
}
// Each row's phone list as the results view shows it: the written forms joined by ",".
inline QStringList PhoneLists(const ResultTable& table) {
  return ColumnOf(table, [](const SiteRecord& row) { return PhoneListText(row); });
}
inline QStringList Titles(const ResultTable& table) {
  return ColumnOf(table, [](const SiteRecord& row) { return row.title; });
}
inline QStringList Errors(const ResultTable& table) {
  return ColumnOf(table, [](const SiteRecord& row) { return row.error; });
}
// For each row, the page of each of its numbers.
inline QList<QStringList> NumberPages(const ResultTable& table) {
  QList<QStringList> pages;
  for (const SiteRecord& row : table.rows) {
    QStringList rowPages;
    for (const FoundNumber& number : row.numbers) rowPages.append(number.page);
    pages.append(rowPages);
  }
  return pages;
}
