/*
 * Joins a phone list's written forms, and tests whether a written form is already in the list.
 */
#include "harvest/found_number.h"

#include "text/text_search.h"

QString JoinWritten(const PhoneList& numbers, QStringView separator) {
  QString joined;
  for (qsizetype i = 0; i < numbers.size(); ++i) {
    if (i > 0) joined += separator;
    joined += numbers[i].written;
  }
  return joined;
}

bool HoldsWritten(const PhoneList& numbers, QStringView phone) {
  // A list of one number also matches in any letter case; longer lists need the exact spelling.
  if (numbers.size() == 1 && text::EqualsIgnoreCase(numbers.front().written, phone)) return true;
  for (const FoundNumber& number : numbers) {
    if (number.written == phone) return true;
  }
  return false;
}
