#pragma once
// What the workbook and the JSON Lines make of a row of the result table: its numbers one by
// one and its title as the page wrote it.

#include <QHash>
#include <QString>
#include <QStringList>

// The numbers of a phone list, in its order; none for an empty list.
QStringList NumbersOf(const QString& phoneList);

// The title with the doubled quotes of the result table (the CSV's quoting) single again.
QString TitleAsWritten(const QString& storedTitle);

// E.164 forms (harvest/phone_numbers.h), each number read once per export: reading one takes
// libphonenumber tens of microseconds, and a list repeats numbers (a site listed again, a
// number on many sites).
class E164Forms {
 public:
  // The number's E.164 form, "" when it has none.
  QString Of(const QString& number);
  // The forms of the numbers, each once, in the order of their first number; a number without
  // one is left out.
  QStringList Distinct(const QStringList& numbers);

 private:
  QHash<QString, QString> forms_;
};
