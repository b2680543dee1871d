/*
 * Turns a stored result row into the pieces an export writes: the numbers split out of the
 * comma-separated list, the title with CSV doubled quotes undone, and E.164 forms. E164Forms
 * caches each conversion, so Distinct, built on Of, reads a repeated number only once.
 */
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

QString E164Forms::Of(const QString& number) {
  const auto known = forms_.constFind(number);
  if (known != forms_.constEnd()) return *known;
  // An empty form is cached as well, so a number that has none is also read only once.
  const QString form = phone_numbers::E164(number);
  forms_.insert(number, form);
  return form;
}

QStringList E164Forms::Distinct(const QStringList& numbers) {
  QStringList forms;
  QSet<QString> seen;
  for (const QString& number : numbers) {
    const QString form = Of(number);
    if (form.isEmpty() || seen.contains(form)) continue;
    seen.insert(form);
    forms.append(form);
  }
  return forms;
}
