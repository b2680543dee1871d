#include "harvest/area_codes.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

#include "harvest/phone_search.h"

std::ostream& operator<<(std::ostream& os, const FoundNumber& n) {
  return os << "{\"" << n.written.toStdString() << "\", \"" << n.e164.toStdString() << "\", "
            << (n.how == FoundNumber::How::kPattern ? "kPattern" : "kWideSearch")
            << (n.areaCodeFromSite ? ", areaCodeFromSite" : "") << ", \"" << n.page.toStdString()
            << "\"}";
}

namespace {

const QString kHomeUrl = u"https://example.ru/"_qs;
const QString kPageUrl = u"https://example.ru/contacts/"_qs;

FoundNumber ByPattern(const QString& written, const QString& e164) {
  return {written, e164, QString(), kPageUrl, FoundNumber::How::kPattern};
}

FoundNumber Wide(const QString& written, const QString& e164) {
  return {written, e164, QString(), kPageUrl, FoundNumber::How::kWideSearch};
}

// A number written without its area code, that no code was found for.
FoundNumber Local(const QString& written) {
  return {written, QString(), QString(), kPageUrl, FoundNumber::How::kWideSearch};
}

// One that was completed with the code its page or its site states.
FoundNumber Completed(const QString& written, const QString& e164) {
  return {written, e164, QString(), kPageUrl, FoundNumber::How::kWideSearch, true};
}

QString Digits(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    if (c.isDigit()) digits += c;
  }
  return digits;
}

struct Search {
  PhoneList numbers;
  QStringList log;
};

Search FindEveryForm(const QString& page, const PhoneList& numbers = {},
                     const QString& pageUrl = kPageUrl) {
  Search search;
  search.numbers = FindPhones(
      page, numbers, [&search](const QString& matched) { search.log << matched; },
      NumberSearch::kAllForms, pageUrl);
  return search;
}

// ---------------------------------------------------------------------------------------------
// The local numbers of a page

struct PageCase {
  const char* name;
  QString page;
  PhoneList numbers;
};

class LocalNumbersTest : public testing::TestWithParam<PageCase> {};

// Each number listed is logged, and nothing else is: a reader of the log sees no junk either.
TEST_P(LocalNumbersTest, ListsWhatAReaderTakesForNumbers) {
  const Search search = FindEveryForm(GetParam().page);
  EXPECT_EQ(search.numbers, GetParam().numbers);
  for (const QString& line : search.log) {
    EXPECT_TRUE(std::any_of(
        search.numbers.begin(), search.numbers.end(),
        [&](const FoundNumber& n) { return Digits(line).startsWith(Digits(n.written)); }))
        << "logged but not listed: " << line.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Completed, LocalNumbersTest,
    testing::Values(
        // The pattern finds the first number; the second takes its code.
        PageCase{"FooterListAfterACode",
                 u"<footer><p>Тел.: (4852) 45-67-89, 45-67-90</p></footer>"_qs,
                 {ByPattern(u"(4852) 45-67-89"_qs, u"+74852456789"_qs),
                  Completed(u"45-67-90"_qs, u"+74852456790"_qs)}},
        PageCase{"NoBreakSpacesAroundTheCode",
                 u"<p>Тел.: 8&nbsp;(4852)&nbsp;45-67-89, 45-67-90</p>"_qs,
                 {Wide(u"8 (4852) 45-67-89"_qs, u"+74852456789"_qs),
                  Completed(u"45-67-90"_qs, u"+74852456790"_qs)}},
        PageCase{"CodeInATagOfItsOwn",
                 u"<p>Телефон:<span class=\"code\">(4852)</span> 45-67-89, 45-67-90</p>"_qs,
                 {Wide(u"(4852) 45-67-89"_qs, u"+74852456789"_qs),
                  Completed(u"45-67-90"_qs, u"+74852456790"_qs)}},
        PageCase{"CodeStatedBeforeTheList",
                 u"<div class=\"contacts\"><p>Код города: 4852. Телефоны: 45-67-89, 45-67-90"
                 u"</p></div>"_qs,
                 {Completed(u"45-67-89"_qs, u"+74852456789"_qs),
                  Completed(u"45-67-90"_qs, u"+74852456790"_qs)}},
        PageCase{"CodeInARemark",
                 u"<p>Офис в Ярославле (код 4852): тел. 45-67-89</p>"_qs,
                 {Completed(u"45-67-89"_qs, u"+74852456789"_qs)}},
        PageCase{"CodeWithTheTrunkPrefix",
                 u"<p>8 (4852) — приёмная: 45-67-89</p>"_qs,
                 {Completed(u"45-67-89"_qs, u"+74852456789"_qs)}},
        // A label between the numbers of a list; the pattern takes the first with a space.
        PageCase{"LabelsInTheList",
                 u"<p>(4852) 30-30-30 — приёмная, 30-30-31 — бухгалтерия</p>"_qs,
                 {ByPattern(u"(4852) 30-30-30"_qs, u"+74852303030"_qs),
                  Completed(u"30-30-31"_qs, u"+74852303031"_qs)}},
        PageCase{"FaxAfterTheNumber",
                 u"<p>Тел.: <b>+7 (4852) 30-30-30</b>, факс 30-30-31</p>"_qs,
                 {ByPattern(u"+7 (4852) 30-30-30"_qs, u"+74852303030"_qs),
                  Completed(u"30-30-31"_qs, u"+74852303031"_qs)}},
        PageCase{"SevenDigitsAfterAThreeDigitCode",
                 u"<p>Тел.: 8 (495) 123-45-67, 123-45-68</p>"_qs,
                 {ByPattern(u"8 (495) 123-45-67"_qs, u"+74951234567"_qs),
                  Completed(u"123-45-68"_qs, u"+74951234568"_qs)}}),
    [](const testing::TestParamInfo<PageCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    WithoutCode, LocalNumbersTest,
    testing::Values(
        PageCase{"PhoneWord", u"<p>Телефон: 45-67-89</p>"_qs, {Local(u"45-67-89"_qs)}},
        PageCase{"EveryShape",
                 u"<p>Тел./факс: 748-78-96</p><p>т. 4-56-78</p><p>Тел. 45 67 89</p>"
                 u"<p>☎\uFE0F 45-67-90</p>"_qs,
                 {Local(u"748-78-96"_qs), Local(u"4-56-78"_qs), Local(u"45 67 89"_qs),
                  Local(u"45-67-90"_qs)}},
        PageCase{"RemarksAndLabels",
                 u"<p>Тел.: 45-67-89 (приёмная), 45-67-90 (бухгалтерия)</p>"
                 u"<p>Телефон отдела продаж: 45-67-91</p>"_qs,
                 {Local(u"45-67-89"_qs), Local(u"45-67-90"_qs), Local(u"45-67-91"_qs)}},
        // A number of six digits written like a date, right after its phone word.
        PageCase{"DateShapedNumber", u"<p>Тел.: 12-05-20</p>"_qs, {Local(u"12-05-20"_qs)}},
        // Path data of an icon just before the number is no text.
        PageCase{"SvgIconBeforeTheNumber",
                 u"<p class=\"phone\">Тел.:<svg class=\"icon\" viewBox=\"0 0 24 24\"><path d=\""
                 u"M12-34-56 78-90-12zM6.62 10.79c1.44 2.83 3.76 5.14 6.59 6.59l2.2-2.2c.27-.27"
                 u".67-.36 1.02-.24z\"/></svg>45-67-89</p>"_qs,
                 {Local(u"45-67-89"_qs)}},
        // A mobile number states no code, and a code of three digits does not fit six.
        PageCase{"CodeThatDoesNotFit",
                 u"<p>Тел.: 8 (916) 123-45-67, 45-67-89</p><p>Тел.: (495) 765-43-21, 45-67-90"
                 u"</p>"_qs,
                 {ByPattern(u"8 (916) 123-45-67"_qs, u"+79161234567"_qs),
                  ByPattern(u"(495) 765-43-21"_qs, u"+74957654321"_qs), Local(u"45-67-89"_qs),
                  Local(u"45-67-90"_qs)}},
        // The Moscow number is no part of the list that the phone word begins.
        PageCase{"CodeOfAnotherTown",
                 u"<p>Москва: (495) 123-45-67. Ярославль, тел. 245-67-89</p>"_qs,
                 {ByPattern(u"(495) 123-45-67"_qs, u"+74951234567"_qs), Local(u"245-67-89"_qs)}}),
    [](const testing::TestParamInfo<PageCase>& info) { return info.param.name; });

// Digits in groups that are no telephone number, as firms' pages write them.
INSTANTIATE_TEST_SUITE_P(
    Junk, LocalNumbersTest,
    testing::Values(
        PageCase{"Dates",
                 u"<p>Акция с 12-05-20 по 31-05-20. Обновлено 12.05.2020, 12-05-2020</p>"_qs,
                 {}},
        PageCase{"DateAfterAPhoneNumber",
                 u"<p>Тел.: 45-67-89. Обновлено 12-05-20</p><p>Тел.: 45-67-90, 12-05-20 г.</p>"_qs,
                 {Local(u"45-67-89"_qs), Local(u"45-67-90"_qs)}},
        PageCase{"Prices",
                 u"<p>Телефон: 12 345-67 руб.</p><p>Тел.: 45-67-89, цена 1 250 руб.</p>"
                 u"<p>Тел.: 12-34-56 руб.</p>"_qs,
                 {Local(u"45-67-89"_qs)}},
        PageCase{"Requisites",
                 u"<div class=\"requisites\"><p>ИНН 7701234567, КПП 770101001, ОГРН "
                 u"1027700132195</p><p>150000, г. Ярославль, тел. 45-67-89</p><p>Р/с 40702 810 9 "
                 u"3800 0012345, к/с 30101 810 4 0000 0000225, БИК 047888670</p></div>"_qs,
                 {Local(u"45-67-89"_qs)}},
        PageCase{"OrderAndModelNumbers",
                 u"<p>Тел.: заказ № 12-34-56</p><p>Телефон KD-45-67-89, арт. 12-34-56</p>"
                 u"<p>т.е. 12-34-56, в т.ч. 45-67-89</p>"_qs,
                 {}},
        PageCase{"LongerRunsAndTimes",
                 u"<p>Тел.: 45-67-89-10, 045-67-89, 21-548, 12-34 45-67-89</p>"
                 u"<p>Тел.: 45-67-90, с 09-00 до 18-00</p>"_qs,
                 {Local(u"45-67-90"_qs)}},
        PageCase{"AttributesScriptsAndComments",
                 u"<div data-phone=\"45-67-89\" title=\"Тел.: 45-67-90\">Тел.:</div><script>"
                 u"var t = \"Тел.: 45-67-91\";</script><!-- Тел.: 45-67-92 --><p>Звоните!</p>"_qs,
                 {}},
        PageCase{"NoContext",
                 u"<p>45-67-89</p><p>Работаем с 2005 года, 748-78-96 довольных клиентов</p>"
                 u"<p>Телефон:</p><p>45-67-90</p>"_qs,
                 {}},
        // A year in brackets is no area code: the pattern's match, which a reader sees
        // written so, stays as the patterns list it, and nothing is added to it.
        PageCase{"YearInBrackets",
                 u"<p>Отчёт (2023) 45-67-89</p>"_qs,
                 {ByPattern(u"(2023) 45-67-89"_qs, u""_qs)}}),
    [](const testing::TestParamInfo<PageCase>& info) { return info.param.name; });

// The patterns alone list no local number.
TEST(LocalNumbers, PatternsAloneListNone) {
  QStringList log;
  const PhoneList numbers = FindPhones(
      u"<p>Телефон: 45-67-89</p>"_qs, {}, [&log](const QString& m) { log << m; },
      NumberSearch::kPatterns, kPageUrl);
  EXPECT_EQ(numbers, PhoneList());
  EXPECT_EQ(log, QStringList());
}

// A local number that an earlier page listed, completed or not, is not listed again.
TEST(LocalNumbers, ListsANumberOnce) {
  const PhoneList earlier = {Local(u"45-67-89"_qs), Completed(u"45-67-90"_qs, u"+74852456790"_qs)};
  EXPECT_EQ(FindEveryForm(u"<p>Тел.: 45-67-89, 45-67-90</p>"_qs, earlier).numbers, earlier);
  EXPECT_EQ(FindEveryForm(u"<p>Тел.: 8-4852-45-67-90</p>"_qs, earlier).numbers, earlier);
}

// ---------------------------------------------------------------------------------------------
// The codes of a site

struct SiteCase {
  const char* name;
  PhoneList numbers;
  PhoneList completed;
};

class CompleteAreaCodesTest : public testing::TestWithParam<SiteCase> {};

TEST_P(CompleteAreaCodesTest, CompletesWithTheOneCodeThatFits) {
  PhoneList numbers = GetParam().numbers;
  CompleteAreaCodes(numbers);
  EXPECT_EQ(numbers, GetParam().completed);
}

INSTANTIATE_TEST_SUITE_P(
    Sites, CompleteAreaCodesTest,
    testing::Values(
        SiteCase{"OneCodeOfTheLength",
                 {ByPattern(u"+7 (4852) 30-30-30"_qs, u"+74852303030"_qs), Local(u"45-67-89"_qs)},
                 {ByPattern(u"+7 (4852) 30-30-30"_qs, u"+74852303030"_qs),
                  Completed(u"45-67-89"_qs, u"+74852456789"_qs)}},
        SiteCase{"TwoCodesOfTheLength",
                 {Wide(u"(4852) 30-30-30"_qs, u"+74852303030"_qs),
                  Wide(u"8-4855-22-33-44"_qs, u"+74855223344"_qs), Local(u"45-67-89"_qs)},
                 {Wide(u"(4852) 30-30-30"_qs, u"+74852303030"_qs),
                  Wide(u"8-4855-22-33-44"_qs, u"+74855223344"_qs), Local(u"45-67-89"_qs)}},
        // Each local number takes the code that makes ten digits with it; none fits five.
        SiteCase{"CodesOfOtherLengths",
                 {Wide(u"8 (495) 123-45-67"_qs, u"+74951234567"_qs),
                  Wide(u"+7 4852 30-30-30"_qs, u"+74852303030"_qs), Local(u"45-67-89"_qs),
                  Local(u"245-67-89"_qs), Local(u"2-12-34"_qs)},
                 {Wide(u"8 (495) 123-45-67"_qs, u"+74951234567"_qs),
                  Wide(u"+7 4852 30-30-30"_qs, u"+74852303030"_qs),
                  Completed(u"45-67-89"_qs, u"+74852456789"_qs),
                  Completed(u"245-67-89"_qs, u"+74952456789"_qs), Local(u"2-12-34"_qs)}},
        SiteCase{"FiveDigitCode",
                 {Wide(u"8 (34342) 2-12-34"_qs, u"+73434221234"_qs), Local(u"2-12-35"_qs)},
                 {Wide(u"8 (34342) 2-12-34"_qs, u"+73434221234"_qs),
                  Completed(u"2-12-35"_qs, u"+73434221235"_qs)}},
        // Mobile and toll-free numbers have no area code: "916" is no code for "123-45-68".
        SiteCase{"MobileAndTollFreeStateNoCode",
                 {Wide(u"8 (916) 123-45-67"_qs, u"+79161234567"_qs),
                  Wide(u"8 800 555-35-35"_qs, u"+78005553535"_qs), Local(u"123-45-68"_qs)},
                 {Wide(u"8 (916) 123-45-67"_qs, u"+79161234567"_qs),
                  Wide(u"8 800 555-35-35"_qs, u"+78005553535"_qs), Local(u"123-45-68"_qs)}},
        // Kazakhstan shares +7; its codes are no Russian town's.
        SiteCase{"ForeignNumberStatesNoCode",
                 {Wide(u"+7 (7172) 55-66-77"_qs, u"+77172556677"_qs), Local(u"55-66-78"_qs)},
                 {Wide(u"+7 (7172) 55-66-77"_qs, u"+77172556677"_qs), Local(u"55-66-78"_qs)}},
        // The digits of a link's number do not tell where its code ends.
        SiteCase{"CodeNotSetApart",
                 {ByPattern(u"+74852303030"_qs, u"+74852303030"_qs), Local(u"45-67-89"_qs)},
                 {ByPattern(u"+74852303030"_qs, u"+74852303030"_qs), Local(u"45-67-89"_qs)}},
        SiteCase{"NumberListedWithItsCode",
                 {ByPattern(u"(4852) 45-67-89"_qs, u"+74852456789"_qs), Local(u"45-67-89"_qs),
                  Local(u"45-67-90"_qs)},
                 {ByPattern(u"(4852) 45-67-89"_qs, u"+74852456789"_qs),
                  Completed(u"45-67-90"_qs, u"+74852456790"_qs)}},
        SiteCase{"NumberWrittenTwice",
                 {Wide(u"(4852) 30-30-30"_qs, u"+74852303030"_qs), Local(u"45-67-89"_qs),
                  Local(u"45 67 89"_qs)},
                 {Wide(u"(4852) 30-30-30"_qs, u"+74852303030"_qs),
                  Completed(u"45-67-89"_qs, u"+74852456789"_qs)}},
        SiteCase{"CodeCompletedOnAPage",
                 {Completed(u"45-67-89"_qs, u"+74852456789"_qs), Local(u"45-67-90"_qs)},
                 {Completed(u"45-67-89"_qs, u"+74852456789"_qs),
                  Completed(u"45-67-90"_qs, u"+74852456790"_qs)}},
        // A pattern's match without an E.164 form is no local number.
        SiteCase{
            "PatternsMatchWithoutForm",
            {Wide(u"8 (34342) 2-12-34"_qs, u"+73434221234"_qs), ByPattern(u"(1) 23-45"_qs, u""_qs)},
            {Wide(u"8 (34342) 2-12-34"_qs, u"+73434221234"_qs),
             ByPattern(u"(1) 23-45"_qs, u""_qs)}}),
    [](const testing::TestParamInfo<SiteCase>& info) { return info.param.name; });

// A sub-page's local number takes the code that the home page writes its number with.
TEST(CompleteAreaCodes, CompletesANumberOfAnotherPage) {
  PhoneList numbers =
      FindEveryForm(u"<header><div class=\"phone\">+7 (4852) 30-30-30</div></header>"_qs, {},
                    kHomeUrl)
          .numbers;
  numbers = FindEveryForm(u"<h1>Контакты</h1><p>Телефон: 45-67-89</p>"_qs, numbers).numbers;
  CompleteAreaCodes(numbers);
  PhoneList expected = {ByPattern(u"+7 (4852) 30-30-30"_qs, u"+74852303030"_qs),
                        Completed(u"45-67-89"_qs, u"+74852456789"_qs)};
  expected.front().page = kHomeUrl;
  EXPECT_EQ(numbers, expected);
}

}  // namespace
