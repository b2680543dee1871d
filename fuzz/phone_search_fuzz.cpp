// The phone search over any page.
//
// The cleaning and the search give what the steps written out give (the cleaning searched
// again from the start after every cut, each pattern scanned from every position, the head of
// a longer number skipped); the UTF-8 of the cleaned text (what "page.html" shows) is
// well-formed whatever the page holds; no written form holds a line break, a "," or a "|", none
// is listed twice, each number has the page's address, and searching the page again with its
// own list adds nothing. Both cost time linear in the page.
//
// The search for every written form keeps the patterns' numbers that a reader sees, in their
// order and ahead of its own (each as the patterns wrote it, or with the plus written apart
// before it), then adds numbers whose E.164 forms differ from those of every number before
// them, or local numbers without one, and adds nothing on a second search with its own list;
// it too costs time linear in the page, each number read anew.

#include "harvest/phone_numbers.h"
#include "harvest/phone_search.h"
#include "literal/literal_rules.h"
#include "support/fuzz_support.h"

#include <QSet>

namespace {

const QString kPageUrl = QStringLiteral("https://example.ru/contacts/");

// The invariants of any list the search gives for the page: each written form once, on one
// line, with no separator of the joined lists, found on the page by the finder that how names.
void CheckList(const PhoneList& numbers, const QString& page) {
  QSet<QString> written;
  for (const FoundNumber& number : numbers) {
    fuzz::Check(!number.written.contains(u'\r') && !number.written.contains(u'\n'),
                "FindPhones: a line break in a number", page);
    fuzz::Check(!number.written.contains(u',') && !number.written.contains(u'|'),
                "FindPhones: a list separator in a number", page);
    fuzz::Check(!written.contains(number.written), "FindPhones: a number listed twice", page);
    written.insert(number.written);
    fuzz::Check(number.page == kPageUrl, "FindPhones: a number without the page's address", page);
    fuzz::Check(number.how == FoundNumber::How::kWideSearch || number.extension.isEmpty(),
                "FindPhones: a pattern's number with an extension", page);
  }
}

// A number written without its area code: 5 to 7 digits in groups.
bool LooksLocal(const QString& written) {
  int digits = 0;
  for (const QChar c : written) {
    if (c.isDigit()) ++digits;
    else if (c != u'-' && c != u' ' && c != u'\u2011') return false;
  }
  return digits >= 5 && digits <= 7;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PhoneLog ignore = [](const QString&) {};
  for (const QString& page : fuzz::Readings(QByteArrayView(data, qsizetype(size)))) {
    QStringList log;
    const PhoneLog collect = [&log](const QString& matched) { log.append(matched); };
    const PhoneList numbers = FindPhones(page, {}, collect, NumberSearch::kPatterns, kPageUrl);
    const QString phones = JoinWritten(numbers, u",");
    const QByteArray searchText = SearchTextUtf8(page);
    fuzz::Check(literal::IsWellFormedUtf8(searchText), "SearchTextUtf8: not well-formed UTF-8",
                page);
    CheckList(numbers, page);
    for (const FoundNumber& number : numbers) {
      fuzz::Check(number.how == FoundNumber::How::kPattern,
                  "FindPhones: the patterns alone gave another finder's number", page);
    }

    const QStringList firstLog = log;
    log.clear();
    fuzz::Check(FindPhones(page, numbers, collect, NumberSearch::kPatterns, kPageUrl) == numbers,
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

    const PhoneList allForms = FindPhones(page, {}, ignore, NumberSearch::kAllForms, kPageUrl);
    CheckList(allForms, page);
    // The patterns' numbers that a reader sees lead the list, in the patterns' order, each as
    // the patterns wrote it or with a plus apart before it.
    qsizetype kept = 0;
    while (kept < allForms.size() && allForms[kept].how == FoundNumber::How::kPattern) ++kept;
    qsizetype next = 0;
    for (const FoundNumber& number : allForms.first(kept)) {
      while (next < numbers.size() &&
             !(numbers[next].e164 == number.e164 &&
               (numbers[next].written == number.written ||
                (number.written.startsWith(u'+') &&
                 number.written.sliced(1).trimmed() == numbers[next].written)))) {
        ++next;
      }
      fuzz::Check(next < numbers.size(), "FindPhones: every form listed a number no pattern gave",
                  page);
      ++next;
    }
    QSet<QString> forms;
    for (const FoundNumber& number : allForms.first(kept)) forms.insert(number.e164);
    for (const FoundNumber& added : allForms.sliced(kept)) {
      fuzz::Check(added.how == FoundNumber::How::kWideSearch,
                  "FindPhones: every form added a number by a pattern", page);
      fuzz::Check(added.e164.isEmpty() || !forms.contains(added.e164),
                  "FindPhones: every form added a number known", page);
      fuzz::Check(!added.e164.isEmpty() || LooksLocal(added.written),
                  "FindPhones: every form added no number", page);
      if (!added.e164.isEmpty()) forms.insert(added.e164);
    }
    fuzz::Check(FindPhones(page, allForms, ignore, NumberSearch::kAllForms, kPageUrl) == allForms,
                "FindPhones: every form added the page's own numbers again", page);

    fuzz::CheckLinearTime("PrepareTextForSearch", page,
                          [](const QString& p) { PrepareTextForSearch(p); });
    fuzz::CheckLinearTime("FindPhones", page,
                          [&ignore](const QString& p) { FindPhones(p, {}, ignore); });
    fuzz::CheckLinearTime("SearchTextUtf8", page, [](const QString& p) { SearchTextUtf8(p); });
    fuzz::CheckLinearTime("FindPhones with every form", page, [&ignore](const QString& p) {
      phone_numbers::ForgetNumbersMet();
      FindPhones(p, {}, ignore, NumberSearch::kAllForms);
    });
  }
  return 0;
}
