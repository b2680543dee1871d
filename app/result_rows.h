#pragma once
// What the workbook and the JSON Lines make of a row of the result table: its numbers one by
// one and its title as the page wrote it.

#include <QString>
#include <QStringList>

// The numbers of a phone list, in its order; none for an empty list.
QStringList NumbersOf(const QString& phoneList);

// The title with the doubled quotes of the result table (the CSV's quoting) single again.
QString TitleAsWritten(const QString& storedTitle);

// The E.164 forms of the numbers, each once, in the order of their first number; a number
// without one is left out.
QStringList E164FormsOf(const QStringList& numbers);
