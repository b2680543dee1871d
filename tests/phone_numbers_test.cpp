#include "harvest/phone_numbers.h"

#include <gtest/gtest.h>
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include "support/qt_print.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using phone_numbers::E164;
using phone_numbers::FindWrittenNumbers;
using phone_numbers::WrittenNumber;

struct E164Case {
  QString written;
  QString e164;
};

class E164Test : public testing::TestWithParam<E164Case> {};

TEST_P(E164Test, ReadsTheNumberAsDialledInRussia) {
  EXPECT_EQ(E164(GetParam().written), GetParam().e164);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, E164Test,
    testing::Values(E164Case{u"8 (916) 123-45-67"_qs, u"+79161234567"_qs},
                    E164Case{u"+7 916 123 45 67"_qs, u"+79161234567"_qs},
                    E164Case{u"(495) 123-45-67"_qs, u"+74951234567"_qs},
                    E164Case{u"8-800-8-808-008"_qs, u"+78008808008"_qs},
                    E164Case{u"+7\u00A0(8452)\u00A0532-472"_qs, u"+78452532472"_qs},
                    E164Case{u"+375 29 173-96-17"_qs, u"+375291739617"_qs},
                    // An extension is no part of the E.164 form.
                    E164Case{u"8 (495) 123-45-67 доб. 123"_qs, u"+74951234567"_qs},
                    // What the patterns may take that is no number.
                    E164Case{u"(1) 23-45"_qs, u""_qs}, E164Case{u"8 (495) 123-45-6"_qs, u""_qs},
                    E164Case{u"звоните"_qs, u""_qs}, E164Case{u""_qs, u""_qs}));

// The matcher over the whole text, as the library's documentation uses it, less the numbers
// whose digits it made up of an extension label's letters ("916916/8 ext"), which the search
// leaves out.
std::vector<WrittenNumber> WholeTextMatches(const QString& text) {
  using namespace i18n::phonenumbers;
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  const std::string utf8 = text.toStdString();
  PhoneNumberMatcher matcher(util, utf8, "RU", PhoneNumberMatcher::VALID,
                             std::numeric_limits<int>::max());
  std::vector<WrittenNumber> found;
  PhoneNumberMatch match;
  while (matcher.Next(&match)) {
    const bool letters = std::any_of(match.raw_string().begin(), match.raw_string().end(),
                                     [](char c) { return std::isalpha(uchar(c)); });
    if (letters && !match.number().has_extension()) continue;
    std::string e164;
    util.Format(match.number(), PhoneNumberUtil::E164, &e164);
    found.push_back({QString::fromStdString(match.raw_string()), QString::fromStdString(e164),
                     QString::fromStdString(match.number().extension())});
  }
  return found;
}

// The numbers that the filter has no word on: those not written as one block of digits (the
// tables of the phone search test the filter).
QStringList Grouped(const std::vector<WrittenNumber>& numbers) {
  QStringList list;
  for (const WrittenNumber& n : numbers) {
    const QList<uint> written = n.written.toUcs4();
    qsizetype next = 0;
    while (next < written.size() && QChar::isDigit(written[next])) ++next;
    while (next < written.size() && QChar::isSpace(written[next])) ++next;
    const bool grouped =
        next == 0 ||
        (next < written.size() && (QChar::isDigit(written[next]) ||
                                   QStringView(u"+-–()[]./~xX").contains(QChar(written[next]))));
    if (grouped) list << n.written + u" = "_qs + n.e164 + u" ext "_qs + n.extension;
  }
  return list;
}

// The search runs the matcher over short windows around the digits rather than over the whole
// text; both must find the same numbers, whatever stands around them.
TEST(FindWrittenNumbers, FindsWhatTheMatcherFindsInTheWholeText) {
  const std::vector<QString> pieces = {
      u"8 (916) 123-45-67"_qs,
      u"+7 495 123 45 67"_qs,
      u"8-843-215-48-88"_qs,
      u"+683 4002"_qs,
      u"8"_qs,
      u"916"_qs,
      u"123"_qs,
      u"45"_qs,
      u"67"_qs,
      u"+7"_qs,
      u"+"_qs,
      u" "_qs,
      u"  "_qs,
      u"-"_qs,
      u"      "_qs,
      u"("_qs,
      u")"_qs,
      u"/"_qs,
      u"."_qs,
      u"x"_qs,
      u"X"_qs,
      u"\u00A0"_qs,
      u"–"_qs,
      u"доб. "_qs,
      u" ext. 12"_qs,
      u"#"_qs,
      u","_qs,
      u";"_qs,
      u"abc"_qs,
      u"Тел.: "_qs,
      u"звоните "_qs,
      u"<br>"_qs,
      u"\"tel:"_qs,
      u"12.05.2023"_qs,
      u"2012-01-02 08"_qs,
      u"\u0668\u0669\u0661"_qs,  // Arabic-Indic digits
      u"\U0001D7D6"_qs,          // a mathematical digit, beyond the first plane
      u"\U0001F600"_qs,
      u"\xD800"_qs,
      u"ё"_qs,
      u"q"_qs};
  std::mt19937 rng(7495);
  std::uniform_int_distribution<int> count(0, 40);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  int numbers = 0;
  for (int i = 0; i < 3000; ++i) {
    QString text;
    for (int n = count(rng); n > 0; --n) text += pieces[pick(rng)];
    const QStringList expected = Grouped(WholeTextMatches(text));
    ASSERT_EQ(Grouped(FindWrittenNumbers(text)), expected) << text.toStdString();
    numbers += int(expected.size());
  }
  EXPECT_GT(numbers, 1000);  // the texts did hold numbers
}

// The extension is read apart from the number's E.164 form; the written form keeps it.
TEST(FindWrittenNumbers, ReadsTheExtensionApart) {
  const std::vector<WrittenNumber> found =
      FindWrittenNumbers(u"<p>Тел.: 8-843-215-48-88, доб. 12</p><p>Факс: 8-843-215-48-89</p>"_qs);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].written, u"8-843-215-48-88, доб. 12"_qs);
  EXPECT_EQ(found[0].e164, u"+78432154888"_qs);
  EXPECT_EQ(found[0].extension, u"12"_qs);
  EXPECT_EQ(found[1].written, u"8-843-215-48-89"_qs);
  EXPECT_EQ(found[1].extension, u""_qs);
}

// A plus that the matcher leaves out, apart from the country code by a space it does not take
// (a thin space, as typography puts one), is part of the number as written; one that cannot be
// the number's (after a digit, before no country code, on the line before) is not.
struct PlusCase {
  QString text;
  QString written;
};

class PlusApartTest : public testing::TestWithParam<PlusCase> {};

TEST_P(PlusApartTest, KeepsThePlusOfTheCountryCode) {
  const std::vector<WrittenNumber> found = FindWrittenNumbers(GetParam().text);
  ASSERT_EQ(found.size(), 1u) << GetParam().text.toStdString();
  EXPECT_EQ(found[0].written, GetParam().written);
  // Where it stands in the text: the search for local numbers reads around it.
  EXPECT_EQ(GetParam().text.sliced(found[0].begin, found[0].written.size()), found[0].written);
}

INSTANTIATE_TEST_SUITE_P(
    Pluses, PlusApartTest,
    testing::Values(
        PlusCase{u"Приёмная: +\u20097 (3532) 44-15-12"_qs, u"+\u20097 (3532) 44-15-12"_qs},
        PlusCase{u"+\u2009\u202F7 912 345-67-89."_qs, u"+\u2009\u202F7 912 345-67-89"_qs},
        PlusCase{u"+\u20097 (3532) 44-15-12, доб. 5"_qs, u"+\u20097 (3532) 44-15-12, доб. 5"_qs},
        PlusCase{u"1+\u20097 (3532) 44-15-12"_qs, u"7 (3532) 44-15-12"_qs},
        PlusCase{u"+\u20098 (3532) 44-15-12"_qs, u"8 (3532) 44-15-12"_qs},
        PlusCase{u"Тел.: +\n7 (3532) 44-15-12"_qs, u"7 (3532) 44-15-12"_qs}));

// The area code as the number is written: the library reads every Russian code as three digits
// (8 (485) 230-30-30), so only the written groups tell a code of four or five.
struct AreaCodeCase {
  QString written;
  QString e164;
  QString code;
};

class StatedAreaCodeTest : public testing::TestWithParam<AreaCodeCase> {};

TEST_P(StatedAreaCodeTest, ReadsTheCodeAsWritten) {
  EXPECT_EQ(phone_numbers::StatedAreaCode(GetParam().written, GetParam().e164), GetParam().code)
      << GetParam().written.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, StatedAreaCodeTest,
    testing::Values(
        AreaCodeCase{u"+7 (4852) 30-30-30"_qs, u"+74852303030"_qs, u"4852"_qs},
        AreaCodeCase{u"8-4852-30-30-30"_qs, u"+74852303030"_qs, u"4852"_qs},
        AreaCodeCase{u"(4852) 303030"_qs, u"+74852303030"_qs, u"4852"_qs},
        AreaCodeCase{u"8 485 230-30-30"_qs, u"+74852303030"_qs, u"485"_qs},
        AreaCodeCase{u"8 (34342) 2-12-34"_qs, u"+73434221234"_qs, u"34342"_qs},
        // A code that begins with the digit of the trunk prefix, and an extension after it.
        AreaCodeCase{u"(812) 555-66-77 доб. 1234"_qs, u"+78125556677"_qs, u"812"_qs},
        AreaCodeCase{u"8 (812) 555-66-77"_qs, u"+78125556677"_qs, u"812"_qs},
        // No group tells where the code ends, or the group is no code.
        AreaCodeCase{u"84852303030"_qs, u"+74852303030"_qs, u""_qs},
        AreaCodeCase{u"+74852303030"_qs, u"+74852303030"_qs, u""_qs},
        AreaCodeCase{u"8 48 52 30 30 30"_qs, u"+74852303030"_qs, u""_qs},
        // Mobile, toll-free and foreign numbers have none.
        AreaCodeCase{u"8 (916) 123-45-67"_qs, u"+79161234567"_qs, u""_qs},
        AreaCodeCase{u"8 800 555-35-35"_qs, u"+78005553535"_qs, u""_qs},
        AreaCodeCase{u"+7 (7172) 55-66-77"_qs, u"+77172556677"_qs, u""_qs},
        AreaCodeCase{u"+375 (17) 123-45-67"_qs, u"+375171234567"_qs, u""_qs},
        // The written digits are another number's.
        AreaCodeCase{u"(4852) 30-30-31"_qs, u"+74852303030"_qs, u""_qs}));

// A directory's table: numbers so close together that the search reads them in a chain of
// windows, cut between two numbers wherever the chain grows too long for one.
QString DirectoryPage(int numbers, QStringList* written) {
  QString page = u"<table>"_qs;
  for (int i = 0; i < numbers; ++i) {
    const QString number = u"8-843-2%1-%2-88"_qs.arg(10 + i / 100).arg(i % 100, 2, 10, QChar(u'0'));
    page += u"<tr><td>Отдел %1</td><td>"_qs.arg(i) + number + u"</td></tr>"_qs;
    *written << number;
  }
  return page + u"</table>"_qs;
}

QStringList Written(const std::vector<WrittenNumber>& numbers) {
  QStringList list;
  for (const WrittenNumber& n : numbers) list << n.written;
  return list;
}

TEST(FindWrittenNumbers, FindsEveryNumberOfALongTableOnce) {
  QStringList written;
  const QString page = DirectoryPage(300, &written);
  EXPECT_EQ(Written(FindWrittenNumbers(page)), written);
}

TEST(FindWrittenNumbers, SearchesFromSeveralThreadsAtOnce) {
  QStringList written;
  const QString page = DirectoryPage(200, &written);
  std::vector<QStringList> results(4);
  std::vector<std::thread> threads;
  for (QStringList& result : results) {
    threads.emplace_back([&page, &result] {
      for (int k = 0; k < 5; ++k) {
        phone_numbers::ForgetNumbersMet();  // each time read by the library anew
        result = Written(FindWrittenNumbers(page));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const QStringList& result : results) EXPECT_EQ(result, written);
}

}  // namespace
