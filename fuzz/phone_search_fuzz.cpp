// The phone search over any page.
//
// The cleaning and the search give what the steps written out give (the cleaning searched
// again from the start after every cut, each pattern scanned from every position, the head of
// a longer number skipped); the UTF-8 of the cleaned text (what "page.html" shows) is
// well-formed whatever the page holds; the list holds no line break and no number twice, and
// searching the page again with its own list adds nothing. Both cost time linear in the page.
//
// The search for every written form only appends to the patterns' list, numbers whose E.164
// forms differ from those of every number before them, and adds nothing on a second search
// with its own list; it too costs time linear in the page, each number read anew.

#include "harvest/phone_numbers.h"
#include "harvest/phone_search.h"
#include "literal/literal_rules.h"
#include "support/fuzz_support.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const QString& page : fuzz::Readings(QByteArrayView(data, qsizetype(size)))) {
    QStringList log;
    const PhoneLog collect = [&log](const QString& line) { log.append(line); };
    const QString phones = FindPhones(page, QString(), collect);
    const QByteArray searchText = SearchTextUtf8(page);
    fuzz::Check(literal::IsWellFormedUtf8(searchText), "SearchTextUtf8: not well-formed UTF-8",
                page);
    fuzz::Check(!phones.contains(u'\r') && !phones.contains(u'\n'),
                "FindPhones: a line break in the list", page);
    const QStringList numbers = phones.split(u',', Qt::SkipEmptyParts);
    fuzz::Check(QSet<QString>(numbers.begin(), numbers.end()).size() == numbers.size(),
                "FindPhones: a number listed twice", page);

    const QStringList firstLog = log;
    log.clear();
    fuzz::CheckEqual(FindPhones(page, phones, collect), phones,
                     "FindPhones: the page's own numbers added again", page);
    fuzz::CheckEqual(log, firstLog, "FindPhones: a second search logs otherwise", page);

    if (page.size() <= fuzz::kLiteralLimit) {
      const literal::PhoneSearch expected = literal::FindPhones(page, QString());
      fuzz::CheckEqual(PrepareTextForSearch(page), expected.searchText,
                       "PrepareTextForSearch: differs from the steps", page);
      fuzz::CheckEqual(phones, expected.phones, "FindPhones: the list differs from the steps",
                       page);
      fuzz::CheckEqual(firstLog, expected.log, "FindPhones: the log differs from the steps", page);
      fuzz::CheckEqual(searchText, literal::Utf8(expected.searchText),
                       "SearchTextUtf8: differs from the cleaned text", page);
    }

    const QString allForms = FindPhones(
        page, QString(), [](const QString&) {}, NumberSearch::kAllForms);
    fuzz::Check(allForms.startsWith(phones), "FindPhones: every form changed the patterns' list",
                page);
    QSet<QString> forms;
    for (const QString& phone : phones.split(u',', Qt::SkipEmptyParts)) {
      forms.insert(phone_numbers::E164(phone));
    }
    for (const QString& added : allForms.sliced(phones.size()).split(u',', Qt::SkipEmptyParts)) {
      const QString form = phone_numbers::E164(added);
      fuzz::Check(!form.isEmpty() && !forms.contains(form),
                  "FindPhones: every form added a number known or no number", page);
      forms.insert(form);
    }
    fuzz::CheckEqual(FindPhones(
                         page, allForms, [](const QString&) {}, NumberSearch::kAllForms),
                     allForms, "FindPhones: every form added the page's own numbers again", page);

    fuzz::CheckLinearTime("PrepareTextForSearch", page,
                          [](const QString& p) { PrepareTextForSearch(p); });
    fuzz::CheckLinearTime("FindPhones", page, [](const QString& p) {
      FindPhones(p, QString(), [](const QString&) {});
    });
    fuzz::CheckLinearTime("SearchTextUtf8", page, [](const QString& p) { SearchTextUtf8(p); });
    fuzz::CheckLinearTime("FindPhones with every form", page, [](const QString& p) {
      phone_numbers::ForgetNumbersMet();
      FindPhones(
          p, QString(), [](const QString&) {}, NumberSearch::kAllForms);
    });
  }
  return 0;
}
