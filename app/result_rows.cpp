#include "result_rows.h"

#include <QSet>

#include "harvest/phone_numbers.h"

QStringList NumbersOf(const QString& phoneList) {
  if (phoneList.isEmpty()) return {};
  return phoneList.split(u',');
}

QString TitleAsWritten(const QString& storedTitle) {
  QString title = storedTitle;
  title.replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return title;
}

QStringList E164FormsOf(const QStringList& numbers) {
  QStringList forms;
  QSet<QString> seen;
  for (const QString& number : numbers) {
    const QString form = E164(number);
    if (form.isEmpty() || seen.contains(form)) continue;
    seen.insert(form);
    forms.append(form);
  }
  return forms;
}
