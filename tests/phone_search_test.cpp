#include "harvest/phone_search.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <random>
#include <set>
#include <vector>

#include "errors.h"
#include "harvest/phone_matcher.h"
#include "harvest/phone_numbers.h"
#include "literal/literal_rules.h"
#include "text/codepage.h"

// Readable failure messages for the matches and the numbers found.

namespace phone_matcher {
void PrintTo(const MatchRange& m, std::ostream* os) {
  *os << '[' << m.begin << ", " << m.end << ')';
}
}  // namespace phone_matcher

std::ostream& operator<<(std::ostream& os, FoundNumber::How how) {
  return os << (how == FoundNumber::How::kPattern ? "kPattern" : "kWideSearch");
}

std::ostream& operator<<(std::ostream& os, const FoundNumber& n) {
  return os << "{\"" << n.written.toStdString() << "\", \"" << n.e164.toStdString() << "\", \""
            << n.extension.toStdString() << "\", \"" << n.page.toStdString() << "\", " << n.how
            << (n.areaCodeFromSite ? ", areaCodeFromSite" : "") << '}';
}

namespace {

using phone_matcher::MatchRange;
using phone_matcher::Pattern;
using phone_matcher::ScanEnd;

// ---------------------------------------------------------------------------------------------
// The matcher's character classes

struct ClassCase {
  const char* pattern;
  std::set<int> bytes;  // exactly the bytes the pattern matches alone
};

const std::set<int> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0xB2, 0xB3, 0xB9};
const std::set<int> kSpaces = {'\t', '\n', '\v', '\f', '\r', ' ', 0x85, 0xA0};

class CharacterClassTest : public testing::TestWithParam<ClassCase> {};

TEST_P(CharacterClassTest, MatchesExactlyItsBytes) {
  const Pattern pattern(GetParam().pattern);
  for (int b = 0; b < 256; ++b) {
    const char byte = char(b);
    int matches = 0;
    phone_matcher::Scan(pattern, QByteArrayView(&byte, 1), [&](MatchRange) { ++matches; });
    EXPECT_EQ(matches, GetParam().bytes.count(b)) << "byte 0x" << std::hex << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, CharacterClassTest,
                         testing::Values(ClassCase{R"(\d)", kDigits}, ClassCase{R"([\d])", kDigits},
                                         ClassCase{R"(\s)", kSpaces}, ClassCase{R"([\s])", kSpaces},
                                         ClassCase{R"([\d\- ])",
                                                   [] {
                                                     auto s = kDigits;
                                                     s.insert({'-', ' '});
                                                     return s;
                                                   }()},
                                         ClassCase{R"([\s\-])", [] {
                                                     auto s = kSpaces;
                                                     s.insert('-');
                                                     return s;
                                                   }()}));

// ---------------------------------------------------------------------------------------------
// Scans and their limits

std::vector<MatchRange> Matches(const Pattern& pattern, QByteArrayView subject, ScanEnd* end,
                                const phone_matcher::StartRule* rule = nullptr) {
  std::vector<MatchRange> found;
  const auto collect = [&found](MatchRange m) { found.push_back(m); };
  *end = rule ? phone_matcher::ScanFromAnchors(pattern, subject, *rule, collect)
              : phone_matcher::Scan(pattern, subject, collect);
  return found;
}

struct LimitCase {
  const char* name;
  const char* pattern;
  QByteArray subject;
  std::vector<MatchRange> matches;
  ScanEnd end;
};

class ScanLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(ScanLimitTest, StopsAtTheFirstSearchThatFails) {
  ScanEnd end;
  EXPECT_EQ(Matches(Pattern(GetParam().pattern), GetParam().subject, &end), GetParam().matches);
  EXPECT_EQ(end, GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ScanLimitTest,
    testing::Values(
        // Nested repeats over 30 digits need far more than 10000 steps: the scan ends there and
        // the later "(2x" is never reached.
        LimitCase{"MatchLimit",
                  R"(\((?:\d+)+x)",
                  "(1x (" + QByteArray(30, '1') + " (2x",
                  {{0, 3}},
                  ScanEnd::kLimitReached},
        LimitCase{"WithinMatchLimit",
                  R"(\((?:\d+)+x)",
                  "(1x (" + QByteArray(8, '1') + " (2x",
                  {{0, 3}, {14, 17}},
                  ScanEnd::kNoMoreMatches},
        // Each repeat of the group nests one level deeper: 3000 digits pass the depth of 1000.
        LimitCase{"DepthLimit",
                  R"((?:\d|-)*x)",
                  "1x " + QByteArray(3000, '1') + "x",
                  {{0, 2}},
                  ScanEnd::kLimitReached},
        LimitCase{"WithinDepthLimit",
                  R"((?:\d|-)*x)",
                  "1x " + QByteArray(300, '1') + "x",
                  {{0, 2}, {3, 304}},
                  ScanEnd::kNoMoreMatches}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// Random subjects from pieces that make, break and crowd numbers; the scan from anchors must
// give what the plain scan gives.
QByteArray RandomSubject(std::mt19937& rng, const std::vector<QByteArray>& pieces, int maxPieces) {
  std::uniform_int_distribution<int> count(0, maxPieces);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  QByteArray s;
  for (int n = count(rng); n > 0; --n) s += pieces[pick(rng)];
  return s;
}

// Scans subject plainly and from anchors, and adds a failure when the two differ in their
// matches or in how they end; returns how the plain scan ended.
ScanEnd ExpectSameScans(const Pattern& pattern, const phone_matcher::StartRule& rule,
                        const QByteArray& subject, const std::string& what) {
  ScanEnd plainEnd, anchoredEnd;
  const auto plain = Matches(pattern, subject, &plainEnd);
  EXPECT_EQ(Matches(pattern, subject, &anchoredEnd, &rule), plain)
      << what << " over \"" << subject.toStdString() << '"';
  EXPECT_EQ(anchoredEnd, plainEnd) << what << " over \"" << subject.toStdString() << '"';
  return plainEnd;
}

TEST(ScanFromAnchors, FindsWhatThePlainScanFinds) {
  const std::vector<QByteArray> phonePieces = {
      "(",    ")",  "+",      "+7",   "8",     "9",     "1",         "23",    "495",
      "916",  " ",  "  ",     "-",    "\t",    "\xA0",  "\x85",      "\xB9",  "a",
      "\xE0", "\"", "\"tel:", "tel:", "(495)", "(916)", "123-45-67", "12 34", "(1234567)"};
  std::mt19937 rng(20240611);
  for (int i = 0; i < 4 && !HasFailure(); ++i) {
    for (int k = 0; k < 20000 && !HasFailure(); ++k) {
      ExpectSameScans(phone_matcher::PhonePattern(i), phone_matcher::PhoneStartRule(i),
                      RandomSubject(rng, phonePieces, 24), "pattern " + std::to_string(i));
    }
  }
}

TEST(ScanFromAnchors, StopsAtALimitWhereThePlainScanStops) {
  // Reaches the match limit after about 14 digits.
  const Pattern pattern(R"(\d?\((?:\d+)+x)");
  phone_matcher::StartRule rule{"(", 1, {}};
  for (int c = '0'; c <= '9'; ++c) rule.leadBytes[c] = true;
  for (int c : {0xB2, 0xB3, 0xB9}) rule.leadBytes[c] = true;
  const std::vector<QByteArray> pieces = {"(", "x", "1",   "11",  "1111111", "11111111111111",
                                          " ", "a", "(1x", "\xB9"};
  std::mt19937 rng(7);
  int limited = 0;
  for (int k = 0; k < 5000 && !HasFailure(); ++k) {
    const ScanEnd end = ExpectSameScans(pattern, rule, RandomSubject(rng, pieces, 16), "nested");
    limited += end == ScanEnd::kLimitReached;
  }
  EXPECT_GT(limited, 100);  // the limit was really exercised
}

// ---------------------------------------------------------------------------------------------
// Cleaning

struct CleanCase {
  const char* name;
  QString text;
  QString cleaned;
};

class PrepareTextForSearchTest : public testing::TestWithParam<CleanCase> {};

TEST_P(PrepareTextForSearchTest, Cleans) {
  EXPECT_EQ(PrepareTextForSearch(GetParam().text), GetParam().cleaned);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PrepareTextForSearchTest,
    testing::Values(
        CleanCase{"ScriptLeavesItsLastBracket", u"a<script>x</script>b"_qs, u"a>b"_qs},
        CleanCase{"UpperCaseScriptStays", u"a<SCRIPT>x</SCRIPT>b"_qs, u"a<SCRIPT>x</SCRIPT>b"_qs},
        CleanCase{"EveryScriptGoes", u"<script>1</script>a<script src=x></script>b"_qs, u">a>b"_qs},
        CleanCase{"NestedScriptEndsAtFirstClose", u"<script>a<script>b</script>c</script>d"_qs,
                  u">c</script>d"_qs},
        CleanCase{"UnterminatedScriptStaysAndLaterStepsRun",
                  u"<script>x <style>y</style> <input z> <!--c-->"_qs, u"<script>x > >"_qs},
        CleanCase{"Noscript", u"a<noscript>8 916 123 45 67</noscript>b"_qs, u"a>b"_qs},
        CleanCase{"StyleWithoutAttributes", u"a<style>p{}</style>b"_qs, u"a>b"_qs},
        // The bracket left by a cut completes "<style>" again with the text before it.
        CleanCase{"StyleFormedByACut", u"a<style<style>x</style>b</style>c"_qs, u"a>c"_qs},
        CleanCase{"StyleFormedByACutWithoutClose", u"a<style<style>x</style>b"_qs, u"a<style>b"_qs},
        CleanCase{"StyleWithAttributesStays", u"a<style type=text/css>p{}</style>b"_qs,
                  u"a<style type=text/css>p{}</style>b"_qs},
        CleanCase{"Object", u"a<object data=x><param></object>b"_qs, u"a>b"_qs},
        CleanCase{"InputKeepsItsBracket", u"a<input value=\"+7 916 123 45 67\">b"_qs, u"a>b"_qs},
        CleanCase{"InputWithoutBracketStays", u"a<input value=1"_qs, u"a<input value=1"_qs},
        CleanCase{"InputInsideInput", u"<input<input>"_qs, u">"_qs},
        CleanCase{"FirstCommentGoes", u"a<!--1-->b<!--2-->c"_qs, u"ab<!--2-->c"_qs},
        CleanCase{"CommentClosedAtOnce", u"a<!-->b"_qs, u"ab"_qs},
        CleanCase{"UnterminatedCommentLeavesTextUnchanged", u"  a<!-- b  "_qs, u"  a<!-- b  "_qs},
        CleanCase{"CommentCutThenTrimmed", u"<!-- x --> a "_qs, u"a"_qs},
        CleanCase{"BreaksAndLineEndsBecomeSpaces", u"a<br>b\r\nc\td<br/>e<BR>f"_qs,
                  u"a b  c d<br/>e<BR>f"_qs},
        CleanCase{"NoCutNoTrim", u"  a\r\n"_qs, u"  a  "_qs},
        CleanCase{"CutTrimsBothEnds", u" \r\n a<script></script>b \t"_qs, u"a>b"_qs},
        CleanCase{"WholeTextIsABlock", u"  <script>x</script>  "_qs, u">"_qs},
        CleanCase{"BreakInsideMarkerDoesNotJoin", u"<scr<br>ipt>x</script>"_qs,
                  u"<scr ipt>x</script>"_qs},
        CleanCase{"Empty", u""_qs, u""_qs}),
    [](const testing::TestParamInfo<CleanCase>& info) { return info.param.name; });

TEST(PrepareTextForSearch, CleansAsTheStepByStepRules) {
  const std::vector<QString> pieces = {
      u"<script"_qs, u"</script>"_qs, u"<noscript"_qs, u"</noscript>"_qs, u"<style>"_qs,
      u"<style"_qs,  u"</style>"_qs,  u"<object"_qs,   u"</object>"_qs,   u"<input"_qs,
      u">"_qs,       u"<"_qs,         u"/"_qs,         u"<!--"_qs,        u"-->"_qs,
      u"--"_qs,      u"<br>"_qs,      u"<br"_qs,       u"br>"_qs,         u" "_qs,
      u"\r"_qs,      u"\n"_qs,        u"\t"_qs,        u"\x01"_qs,        u"a"_qs,
      u"я"_qs,       u"s"_qs,         u"script"_qs,    u"<scr"_qs,        u"ipt>"_qs,
      u"м"_qs,       u"\uFF1C"_qs,    u"\u8000"_qs,    u"\0"_qs,          u"abcdefgh"_qs};
  std::mt19937 rng(1251);
  std::uniform_int_distribution<int> count(0, 30);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  for (int i = 0; i < 50000; ++i) {
    QString text;
    for (int n = count(rng); n > 0; --n) text += pieces[pick(rng)];
    ASSERT_EQ(PrepareTextForSearch(text), literal::PrepareTextForSearch(text))
        << text.toStdString();
  }
}

// ---------------------------------------------------------------------------------------------
// Phone lists

// A list of the numbers written so, as an earlier page of the site found them.
PhoneList Listed(const QStringList& written) {
  PhoneList numbers;
  for (const QString& phone : written) {
    numbers.append({phone, phone_numbers::E164(phone), QString(), u"https://example.ru/"_qs,
                    FoundNumber::How::kPattern});
  }
  return numbers;
}

struct HoldsCase {
  QStringList list;
  QString phone;
  bool held;
};

class HoldsWrittenTest : public testing::TestWithParam<HoldsCase> {};

TEST_P(HoldsWrittenTest, HoldsOnlyAWholeNumberWrittenSo) {
  EXPECT_EQ(HoldsWritten(Listed(GetParam().list), GetParam().phone), GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, HoldsWrittenTest,
    testing::Values(HoldsCase{{u"123"_qs, u"456"_qs}, u"45"_qs, false},
                    HoldsCase{{u"123"_qs, u"456"_qs}, u"456"_qs, true},
                    HoldsCase{{u"123"_qs}, u"123"_qs, true}, HoldsCase{{}, u"123"_qs, false},
                    HoldsCase{{u"123"_qs, u"456"_qs, u"789"_qs}, u"456"_qs, true},
                    HoldsCase{{u"123"_qs, u"456"_qs}, u"123"_qs, true},
                    HoldsCase{{u"123"_qs, u"456"_qs}, u"12"_qs, false},
                    HoldsCase{{u"123"_qs, u"456"_qs}, u"56"_qs, false},
                    HoldsCase{{u"1234"_qs}, u"123"_qs, false},
                    // Compared as written: the search makes no-break spaces spaces before it
                    // asks.
                    HoldsCase{{u"+7 916"_qs}, u"+7\u00A0916"_qs, false},
                    HoldsCase{{u"1"_qs}, u"+7\u00A0916"_qs, false},
                    // Letter case counts for none but a list's only number.
                    HoldsCase{{u"доб. a"_qs}, u"ДОБ. A"_qs, true},
                    HoldsCase{{u"доб. a"_qs, u"1"_qs}, u"ДОБ. A"_qs, false}));

// ---------------------------------------------------------------------------------------------
// The search of a page

const QString kPageUrl = u"https://example.ru/contacts/"_qs;

struct Found {
  PhoneList numbers;
  QStringList log;
  QString phones() const { return JoinWritten(numbers, u","); }
};

class FindPhonesTest : public testing::Test {
 protected:
  Found Find(const QString& page, const PhoneList& numbers = {},
             NumberSearch search = NumberSearch::kPatterns) {
    Found found;
    found.numbers = FindPhones(
        page, numbers, [&found](const QString& matched) { found.log << matched; }, search,
        kPageUrl);
    lastPage_ = page;
    return found;
  }

  // The cleaned text of the last page searched, as "page.html" shows it.
  QByteArray Dump() const { return SearchTextUtf8(lastPage_); }

  QString lastPage_;
};

struct PageCase {
  const char* name;
  QString page;
  QString phones;
  QStringList matched;  // the texts handed to the log, as matched
};

class FindPhonesCaseTest : public FindPhonesTest, public testing::WithParamInterface<PageCase> {};

TEST_P(FindPhonesCaseTest, ListsAndLogsTheNumbers) {
  const Found found = Find(GetParam().page);
  EXPECT_EQ(found.phones(), GetParam().phones);
  EXPECT_EQ(found.log, GetParam().matched);
  for (const FoundNumber& number : found.numbers) {
    EXPECT_EQ(number.page, kPageUrl) << number;
    EXPECT_EQ(number.how, FoundNumber::How::kPattern) << number;
    EXPECT_EQ(number.extension, u""_qs) << number;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FindPhonesCaseTest,
    testing::Values(
        // The second number is found again by the mobile pattern.
        PageCase{"AreaCodesInParentheses",
                 u"Тел.: +7 (495) 123-45-67, факс 8 (916) 123-45-67."_qs,
                 u"+7 (495) 123-45-67,8 (916) 123-45-67"_qs,
                 {u"+7 (495) 123-45-67"_qs, u"8 (916) 123-45-67"_qs, u"8 (916) 123-45-67"_qs}},
        // The mobile pattern takes a trailing space, which the list does not keep; the
        // international pattern finds the second number again.
        PageCase{"MobileAndInternational",
                 u"звоните 8-916-123-45-67 или +7 916 123 45 67"_qs,
                 u"8-916-123-45-67,+7 916 123 45 67"_qs,
                 {u"8-916-123-45-67 "_qs, u"+7 916 123 45 67"_qs, u"+7 916 123 45 67"_qs}},
        PageCase{"TelephoneLink",
                 u"<a href=\"tel:+74951234567\">Позвонить</a>"_qs,
                 u"+74951234567"_qs,
                 {u"+74951234567"_qs, u"+74951234567"_qs}},
        PageCase{"TelephoneLinkWithEight",
                 u"<a href=\"tel:84951234567\">x</a>"_qs,
                 u"84951234567"_qs,
                 {u"84951234567"_qs}},
        PageCase{"TelephoneLinkInSingleQuotes", u"<a href='tel:84951234567'>x</a>"_qs, u""_qs, {}},
        PageCase{"TelephoneLinkWithSpace", u"<a href=\"tel: 84951234567\">x</a>"_qs, u""_qs, {}},
        // The match must leave one character after it, so it would give up its last digit: the
        // head of a longer number is no number.
        PageCase{"TelephoneLinkAtTheEnd", u"<a href=\"tel:84951234567"_qs, u""_qs, {}},
        // Longer than the international pattern: its first 11 digits are not listed.
        PageCase{"LongNumberInTelephoneLink",
                 u"<a href=\"tel:+375291739617\">+375291739617</a>"_qs,
                 u""_qs,
                 {}},
        PageCase{"LongNumberInText", u"Тел.:+375291739617, факс"_qs, u""_qs, {}},
        // Within the reach of the mobile pattern: listed whole.
        PageCase{"ThirteenDigitsInTelephoneLink",
                 u"<a href=\"tel:8916123456789\">позвонить</a>"_qs,
                 u"8916123456789"_qs,
                 {u"8916123456789"_qs, u"8916123456789"_qs}},
        PageCase{"ThirteenDigitsInText",
                 u"Тел. 8916123456789 доб. 2"_qs,
                 u"8916123456789"_qs,
                 {u"8916123456789 "_qs}},
        // Beyond it, the scan goes on after the head it skipped and finds the next number.
        PageCase{"NumberLongerThanEveryPattern",
                 u"счёт 89161234567890123, тел. 8 916 765-43-21"_qs,
                 u"8 916 765-43-21"_qs,
                 {u"8 916 765-43-21"_qs}},
        PageCase{"AreaCodeFollowedByTooManyDigits", u"(495) 123456789012"_qs, u""_qs, {}},
        PageCase{"TaxNumbers", u"ИНН 7700112233 ОГРН 1007700112233"_qs, u""_qs, {}},
        // No-break spaces count as whitespace only for the international pattern.
        PageCase{"NoBreakSpaces",
                 u"+7\u00A0916\u00A0123\u00A045\u00A067"_qs,
                 u"+7 916 123 45 67"_qs,
                 {u"+7\u00A0916\u00A0123\u00A045\u00A067"_qs}},
        PageCase{"InsideInputTag", u"<input value=\"+7 916 123 45 67\">"_qs, u""_qs, {}},
        PageCase{"InsideFirstComment", u"a <!-- +7 916 123 45 67 --> b"_qs, u""_qs, {}},
        PageCase{"InsideSecondComment",
                 u"<!-- a --> <!-- +7 916 123 45 67 -->"_qs,
                 u"+7 916 123 45 67"_qs,
                 {u"+7 916 123 45 67 "_qs, u"+7 916 123 45 67"_qs}},
        PageCase{"InsideScript", u"<script>var t = '+7 916 123 45 67';</script>"_qs, u""_qs, {}},
        // № is a digit to the matcher.
        PageCase{"NumeroSignAsDigit",
                 u"+7 №16 123 45 67"_qs,
                 u"+7 №16 123 45 67"_qs,
                 {u"+7 №16 123 45 67"_qs}},
        // A character the code page lacks is "?" to the matcher.
        PageCase{"CharacterOutsideCodePage",
                 u"+7 916 123 45 6\u0663"_qs,
                 u"+7 916 123 45 6"_qs,
                 {u"+7 916 123 45 6"_qs}},
        // A character of another charset (a box drawing of IBM866) beside a number.
        PageCase{"CharactersOutsideCodePageAroundNumber",
                 u"\u2550\u25508 (495) 123-45-67\u2551"_qs,
                 u"8 (495) 123-45-67"_qs,
                 {u"8 (495) 123-45-67"_qs}},
        PageCase{"LineBreaksInsideNumber", u"+7\r\n916\r\n123\r\n45\r\n67"_qs, u""_qs, {}},
        PageCase{"NulCharacters",
                 u"\0+7 916 123 45 67\0"_qs,
                 u"+7 916 123 45 67"_qs,
                 {u"+7 916 123 45 67"_qs, u"+7 916 123 45 67"_qs}},
        PageCase{"LoneSurrogates",
                 u"\xD800+7 916 123 45 67\xDC00"_qs,
                 u"+7 916 123 45 67"_qs,
                 {u"+7 916 123 45 67"_qs, u"+7 916 123 45 67"_qs}},
        PageCase{"UnbalancedTags",
                 u"</script><script><!-- <input </noscript><noscript <style> +7 916 123 45 67"_qs,
                 u"+7 916 123 45 67"_qs,
                 {u"+7 916 123 45 67"_qs, u"+7 916 123 45 67"_qs}},
        // A "tel:" link whose number goes on with a parenthesis gives the telephone-link
        // pattern a lone "+7" or "8": fewer than five digits is no number, neither listed nor
        // logged.
        PageCase{"TelephoneLinkWithParentheses",
                 u"<a href=\"tel:+7 (967) 388-88-89\">+7 (967) 388-88-89</a>"_qs,
                 u"+7 (967) 388-88-89"_qs,
                 {u"+7 (967) 388-88-89"_qs, u"+7 (967) 388-88-89"_qs, u"+7 (967) 388-88-89"_qs,
                  u"+7 (967) 388-88-89"_qs}},
        PageCase{"TelephoneLinkWithEightAndParentheses",
                 u"<a href=\"tel:8 (495) 123-45-67\">звоните</a>"_qs,
                 u"8 (495) 123-45-67"_qs,
                 {u"8 (495) 123-45-67"_qs}},
        PageCase{"FourDigitsAreNoNumber", u"пункт (1) 23-4 и далее"_qs, u""_qs, {}},
        PageCase{"FiveDigitsAreANumber",
                 u"пункт (1) 23-45 и далее"_qs,
                 u"(1) 23-45"_qs,
                 {u" (1) 23-45 "_qs}},
        // The no-break space before the number is made a space first, then trimmed away.
        PageCase{"NoBreakSpaceBeforeTheNumber",
                 u"Тел.\u00A0(495) 123-45-67"_qs,
                 u"(495) 123-45-67"_qs,
                 {u"\u00A0(495) 123-45-67"_qs}},
        PageCase{"NoBreakSpaceAfterTheNumber",
                 u"+7 916 123 45 67\u00A0руб."_qs,
                 u"+7 916 123 45 67"_qs,
                 {u"+7 916 123 45 67"_qs, u"+7 916 123 45 67"_qs}},
        PageCase{"EmptyPage", u""_qs, u""_qs, {}}),
    [](const testing::TestParamInfo<PageCase>& info) { return info.param.name; });

TEST_F(FindPhonesTest, ExtendsTheListAndLogsKnownNumbersAgain) {
  const PhoneList earlier = Listed({u"8 (916) 123-45-67"_qs});
  const Found found = Find(u"8 (916) 123-45-67 и 8 (495) 765-43-21"_qs, earlier);
  EXPECT_EQ(found.phones(), u"8 (916) 123-45-67,8 (495) 765-43-21"_qs);
  EXPECT_EQ(found.log.size(), 3);  // the mobile pattern finds the first number again
  // The known number keeps the page it was found on; the new one is this page's, read as
  // E.164 when found.
  EXPECT_EQ(found.numbers.front(), earlier.front());
  EXPECT_EQ(found.numbers.back(), (FoundNumber{u"8 (495) 765-43-21"_qs, u"+74957654321"_qs, u""_qs,
                                               kPageUrl, FoundNumber::How::kPattern}));
}

// A pattern's match that is no valid number is listed all the same, without an E.164 form.
TEST_F(FindPhonesTest, ListsAPatternsMatchThatIsNoValidNumber) {
  const Found found = Find(u"пункт (1) 23-45 и далее"_qs);
  EXPECT_EQ(found.numbers,
            (PhoneList{{u"(1) 23-45"_qs, u""_qs, u""_qs, kPageUrl, FoundNumber::How::kPattern}}));
}

TEST_F(FindPhonesTest, SearchesTheLast250000Characters) {
  const QString number = u"+7 916 123 45 67"_qs;
  for (const qsizetype size : {qsizetype(250000), qsizetype(250001)}) {
    const QString page = number + QString(size - number.size(), u'x');
    const Found found = Find(page);
    EXPECT_EQ(found.phones(), size == 250000 ? number : u""_qs) << size;
    EXPECT_EQ(Dump(), page.right(250000).toUtf8()) << size;
  }
}

TEST_F(FindPhonesTest, DumpsTheCleanedTextInUtf8WithoutMark) {
  Find(u"  Привет<script>x</script>\r\nмир, +7 916 123 45 67 "_qs);
  EXPECT_EQ(Dump(), u"Привет>  мир, +7 916 123 45 67"_qs.toUtf8());
  Find(u"ок"_qs);  // each page replaces the file
  EXPECT_EQ(Dump(), u"ок"_qs.toUtf8());
  Find(u""_qs);
  EXPECT_EQ(Dump(), QByteArray());
}

TEST_F(FindPhonesTest, DumpIsTheUtf8OfTheSearchText) {
  // Runs of one-, two-, three- and four-byte characters in every mix and alignment.
  const std::vector<QString> pieces = {
      u"a"_qs,      u"abcd"_qs, u"я"_qs, u"ёжик"_qs,   u"\u007F"_qs,     u"\u0080"_qs, u"\u07FF"_qs,
      u"\u0800"_qs, u"—"_qs,    u"№"_qs, u"\uFFFF"_qs, u"\U0001F600"_qs, u"8 916"_qs,  u"x"_qs};
  std::mt19937 rng(65001);
  std::uniform_int_distribution<int> count(1, 40);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  for (int i = 0; i < 2000; ++i) {
    QString text;
    for (int n = count(rng); n > 0; --n) text += pieces[pick(rng)];
    Find(text);
    ASSERT_EQ(Dump(), text.toUtf8()) << text.toStdString();
  }
}

TEST_F(FindPhonesTest, DumpOfBrokenTextIsWellFormedUtf8) {
  // The cut splits the surrogate pair at its start.
  const QString page = u"\U0001F600"_qs + QString(249999, u'a');
  Find(page);
  EXPECT_TRUE(codepage::IsWellFormedUtf8(Dump()));
  Find(
      u"a\xDC00"
      u"b\xD800"_qs);
  EXPECT_TRUE(codepage::IsWellFormedUtf8(Dump()));
}

// ---------------------------------------------------------------------------------------------
// The search for every written form

struct FormCase {
  const char* name;
  QString page;
  QString phone;  // the one number listed, as written
  QString e164;
};

class WrittenFormTest : public testing::TestWithParam<FormCase> {};

// Each form, inside the text a firm's page writes it in, is listed once, as written, and reads
// as its E.164 form.
TEST_P(WrittenFormTest, ListsTheNumberOnceAsWritten) {
  QStringList log;
  const PhoneList numbers = FindPhones(
      GetParam().page, {}, [&log](const QString& matched) { log << matched; },
      NumberSearch::kAllForms, kPageUrl);
  EXPECT_EQ(JoinWritten(numbers, u","), GetParam().phone);
  ASSERT_EQ(numbers.size(), 1);
  EXPECT_EQ(numbers.front().e164, GetParam().e164);
  EXPECT_EQ(numbers.front().page, kPageUrl);
  // The log has the number as matched, with its no-break spaces.
  EXPECT_TRUE(log.join(u'|').replace(QChar(0x00A0), u' ').contains(GetParam().phone))
      << log.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WrittenFormTest,
    testing::Values(
        FormCase{
            "LandlineWithDashes",
            u"<div class=\"contacts\"><p>Телефон: 8-843-215-48-88</p><p>Казань, ул. Баумана, 7</p></div>"_qs,
            u"8-843-215-48-88"_qs, u"+78432154888"_qs},
        FormCase{"FourDigitAreaCode", u"<p>Приёмная:&nbsp;<b>+7 (8452) 532-472</b> (пн–пт)</p>"_qs,
                 u"+7 (8452) 532-472"_qs, u"+78452532472"_qs},
        FormCase{"TollFreeWithSpaces",
                 u"<span class=\"phone\">8 800 555 35-35</span><span>звонок бесплатный</span>"_qs,
                 u"8 800 555 35-35"_qs, u"+78005553535"_qs},
        FormCase{"TollFreeInOddGroups", u"<li>Горячая линия 8-800-8-808-008, круглосуточно</li>"_qs,
                 u"8-800-8-808-008"_qs, u"+78008808008"_qs},
        FormCase{"MobileWithTrunkPrefix", u"<p>Менеджер Анна: 8 (916) 123-45-67</p>"_qs,
                 u"8 (916) 123-45-67"_qs, u"+79161234567"_qs},
        FormCase{"MobileWithDashes", u"<td>Моб.</td><td>+7-916-123-45-67</td>"_qs,
                 u"+7-916-123-45-67"_qs, u"+79161234567"_qs},
        FormCase{"InternationalWithSpaces", u"<p>Тел./факс +7 495 123 45 67.</p>"_qs,
                 u"+7 495 123 45 67"_qs, u"+74951234567"_qs},
        FormCase{"NoSpaceAfterTheBracket", u"<p>Склад:8(495)1234567</p>"_qs, u"8(495)1234567"_qs,
                 u"+74951234567"_qs},
        FormCase{"WithoutPrefix", u"<p>Справки по телефону (495) 123-45-67 с 9 до 18</p>"_qs,
                 u"(495) 123-45-67"_qs, u"+74951234567"_qs},
        FormCase{"Dots", u"<p>т. 8.843.215.48.88</p>"_qs, u"8.843.215.48.88"_qs,
                 u"+78432154888"_qs},
        FormCase{"NoBreakSpaces", u"<p>8\u00A0(3452)\u00A068-01-01</p>"_qs, u"8 (3452) 68-01-01"_qs,
                 u"+73452680101"_qs},
        FormCase{"ElevenDigitsInALink", u"<a href='tel:88432154888'>Позвонить</a>"_qs,
                 u"88432154888"_qs, u"+78432154888"_qs},
        FormCase{"AfterRequisites", u"<p>ИНН 1655000000, тел. 8-843-215-48-88</p>"_qs,
                 u"8-843-215-48-88"_qs, u"+78432154888"_qs},
        FormCase{"Belarus", u"<p>Филиал в Минске: +375 29 173-96-17</p>"_qs,
                 u"+375 29 173-96-17"_qs, u"+375291739617"_qs}),
    [](const testing::TestParamInfo<FormCase>& info) { return info.param.name; });

// Every form on one page: each number once, in the order found, the patterns' first.
TEST_F(FindPhonesTest, ListsEachNumberOnceWhateverItsForms) {
  const QString page =
      u"<header><a href=\"tel:+79161234567\">+7 (916) 123-45-67</a></header>"
      u"<main><p>Офис: 8-843-215-48-88, 8 (843) 215-48-88</p><p>Склад: 8 800 555 35-35"
      u" (бесплатно), моб. 8-916-123-45-67</p></main>"
      u"<footer>8(843)2154888 · 8 800 555 35 35</footer>"_qs;
  QStringList forms;
  const Found found = Find(page, {}, NumberSearch::kAllForms);
  for (const FoundNumber& number : found.numbers) forms << number.e164;
  forms.removeDuplicates();
  EXPECT_EQ(forms, (QStringList{u"+79161234567"_qs, u"+78432154888"_qs, u"+78005553535"_qs}))
      << found.phones().toStdString();
}

// A number that an earlier page of the site gave in another form is not listed again.
TEST_F(FindPhonesTest, KeepsTheFormAnEarlierPageGave) {
  const PhoneList earlier = Listed({u"+7 (843) 215-48-88"_qs});
  const Found found =
      Find(u"<p>Тел. 8-843-215-48-88, 8 800 555 35-35</p>"_qs, earlier, NumberSearch::kAllForms);
  EXPECT_EQ(found.phones(), u"+7 (843) 215-48-88,8 800 555 35-35"_qs);
  EXPECT_EQ(found.numbers.front(), earlier.front());
  EXPECT_EQ(found.numbers.back(), (FoundNumber{u"8 800 555 35-35"_qs, u"+78005553535"_qs, u""_qs,
                                               kPageUrl, FoundNumber::How::kWideSearch}));
}

// A number written with an extension is one number: the extension is read apart, and stays in
// the written form, which holds no comma or bar (the separators of the joined lists).
struct ExtensionCase {
  const char* name;
  QString page;
  PhoneList numbers;
  QStringList matched;  // the texts handed to the log, as matched
};

FoundNumber Wide(const QString& written, const QString& e164, const QString& extension = {}) {
  return {written, e164, extension, kPageUrl, FoundNumber::How::kWideSearch};
}

FoundNumber ByPattern(const QString& written, const QString& e164) {
  return {written, e164, QString(), kPageUrl, FoundNumber::How::kPattern};
}

class ExtensionTest : public FindPhonesTest, public testing::WithParamInterface<ExtensionCase> {};

TEST_P(ExtensionTest, ListsTheNumberOnceWithItsExtension) {
  const Found found = Find(GetParam().page, {}, NumberSearch::kAllForms);
  EXPECT_EQ(found.numbers, GetParam().numbers);
  EXPECT_EQ(found.log, GetParam().matched);
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, ExtensionTest,
    testing::Values(
        ExtensionCase{"CommaBeforeTheExtension",
                      u"<div class=\"contacts\"><p>Тел.: 8-843-215-48-88, доб. 12</p>"
                      u"<p>Факс: 8-843-215-48-89</p></div>"_qs,
                      {Wide(u"8-843-215-48-88 доб. 12"_qs, u"+78432154888"_qs, u"12"_qs),
                       Wide(u"8-843-215-48-89"_qs, u"+78432154889"_qs)},
                      {u"8-843-215-48-88, доб. 12"_qs, u"8-843-215-48-89"_qs}},
        // The no-break spaces become spaces, and the spaces that meet at the comma one.
        ExtensionCase{"NoBreakSpacesAfterTheComma",
                      u"<p>Бухгалтерия: 8-843-215-48-88,\u00A0\u00A0доб.\u00A012</p>"
                      u"<p>Пн–Пт с 9 до 18</p>"_qs,
                      {Wide(u"8-843-215-48-88 доб. 12"_qs, u"+78432154888"_qs, u"12"_qs)},
                      {u"8-843-215-48-88,\u00A0\u00A0доб.\u00A012"_qs}},
        ExtensionCase{"LatinExtension",
                      u"<p>Sales: 8-843-215-48-88 ext. 5</p><p>Support: info@example.ru</p>"_qs,
                      {Wide(u"8-843-215-48-88 ext. 5"_qs, u"+78432154888"_qs, u"5"_qs)},
                      {u"8-843-215-48-88 ext. 5"_qs}},
        // The library reads no extension across a bar.
        ExtensionCase{"BarBeforeTheExtension",
                      u"<p>Тел.: 8-843-215-48-88 | доб. 12</p><p>Адрес: Казань</p>"_qs,
                      {Wide(u"8-843-215-48-88"_qs, u"+78432154888"_qs)},
                      {u"8-843-215-48-88"_qs}},
        // A pattern lists the number first, without its extension; the number with it has the
        // same E.164 form, so the search for every form adds nothing.
        ExtensionCase{"ExtensionOfAPatternsNumber",
                      u"<p>Отдел продаж: (495) 123-45-67 доб. 123, с 9 до 18</p>"
                      u"<p>Адрес: Москва</p>"_qs,
                      {ByPattern(u"(495) 123-45-67"_qs, u"+74951234567"_qs)},
                      {u" (495) 123-45-67"_qs, u"(495) 123-45-67 доб. 123"_qs}},
        ExtensionCase{"LatinExtensionOfAPatternsNumber",
                      u"<p>Sales: +7 495 123-45-67 ext. 5</p><p>Support: info@example.ru</p>"_qs,
                      {ByPattern(u"+7 495 123-45-67"_qs, u"+74951234567"_qs)},
                      {u"+7 495 123-45-67"_qs, u"+7 495 123-45-67 ext. 5"_qs}}),
    [](const testing::TestParamInfo<ExtensionCase>& info) { return info.param.name; });

// Pages as firms' sites write them: the search for every form reads the text a reader sees and
// the targets of the telephone links, never drawings, map widgets, other links' addresses or
// scripts, and a number split by markup is read whole.
struct ReaderCase {
  const char* name;
  QString page;
  PhoneList numbers;
};

class WhatAReaderSeesTest : public FindPhonesTest,
                            public testing::WithParamInterface<ReaderCase> {};

TEST_P(WhatAReaderSeesTest, ListsTheNumbersAReaderSees) {
  EXPECT_EQ(Find(GetParam().page, {}, NumberSearch::kAllForms).numbers, GetParam().numbers);
}

// A header number, a menu of some thousands of links with prices and article numbers, longer
// than the part of the page that the patterns read, and the footer's numbers.
QString PageWithALongMenu() {
  QString page =
      u"<!DOCTYPE html><html><head><title>Каталог</title></head><body><header>"
      u"<div class=\"phone\">8-843-215-48-88</div></header><nav><ul class=\"menu\">"_qs;
  for (int i = 0; i < 3000; ++i) {
    page +=
        u"<li><a href=\"/catalog/item-%1/?sort=price&amp;page=2\">Товар %1 — от %2 руб."
        u"</a></li>"_qs.arg(1000 + i)
            .arg(1250 + i * 10);
  }
  return page +
         u"</ul></nav><footer><p>Тел.: 8-843-215-48-89, <a href=\"tel:+78432154890\">позвонить"
         u"</a></p></footer></body></html>"_qs;
}

INSTANTIATE_TEST_SUITE_P(
    Sites, WhatAReaderSeesTest,
    testing::Values(
        ReaderCase{"SvgIconAndDrawing",
                   u"<div class=\"header-phone\"><svg class=\"icon\" viewBox=\"0 0 60 60\">"
                   u"<path d=\"M42.427-42.426c-3.905 3.905-10.237 3.905-14.142 0A91 0 0 1 317-56"
                   u"\"/><polygon points=\"47.597-13.342 12.5,30\"/><text x=\"5\">42.427-42.426"
                   u"</text></svg><span>8-812-666-55-77</span></div>"_qs,
                   {Wide(u"8-812-666-55-77"_qs, u"+78126665577"_qs)}},
        ReaderCase{"MapWidget",
                   u"<div class=\"map\"><iframe src=\"https://yandex.ru/map-widget/v1/?ll=47.597"
                   u"-13.342&amp;z=16&amp;pt=42.427-42.426\" width=\"100%\" height=\"400\">"
                   u"</iframe><script>ymaps.ready(function(){new ymaps.Map('map',{center:"
                   u"[47.597-13.342],zoom:16})});</script></div><p>Склад: 8-843-215-48-88</p>"_qs,
                   {Wide(u"8-843-215-48-88"_qs, u"+78432154888"_qs)}},
        // The international pattern takes "+88002507345" from the link's address, as it reads
        // the source; no reader sees it written so (the text has its digits, but without the
        // plus), and the search for every form reads no address but a telephone link's.
        ReaderCase{
            "SkypeLinks",
            u"<a href=\"skype:+88002507345?call\"><img src=\"/i/skype.svg\" alt=\"\"></a>"
            u"<a href=\"skype:8-800-250-73-46?chat\">Skype</a><p>Тел.: 8-800-250-73-45</p>"_qs,
            {Wide(u"8-800-250-73-45"_qs, u"+78002507345"_qs)}},
        // The plus in a tag of its own, or before the tag of the number.
        ReaderCase{"PlusApartFromTheNumber",
                   u"<p>Приёмная: +&nbsp;<span class=\"phone\">7 3532 44-15-12</span></p>"
                   u"<p>Факс: <b>+</b> 7 3532 44-15-13</p>"_qs,
                   {Wide(u"+ 7 3532 44-15-12"_qs, u"+73532441512"_qs),
                    Wide(u"+ 7 3532 44-15-13"_qs, u"+73532441513"_qs)}},
        ReaderCase{"NoBreakSpacesWrittenAsReferences",
                   u"<p>Тел.: 8&nbsp;(812)&nbsp;555-66-77</p>"_qs,
                   {Wide(u"8 (812) 555-66-77"_qs, u"+78125556677"_qs)}},
        ReaderCase{"AreaCodeInATagOfItsOwn",
                   u"<p>Тел.: <span class=\"code\">(495)</span> 123-45-67</p>"_qs,
                   {Wide(u"(495) 123-45-67"_qs, u"+74951234567"_qs)}},
        ReaderCase{"CountryCodeInBold",
                   u"<p>Моб.: <b>+7</b> 912 345 67 89</p>"_qs,
                   {Wide(u"+7 912 345 67 89"_qs, u"+79123456789"_qs)}},
        ReaderCase{"NumberOfAnIconLink",
                   u"<a class=\"phone-icon\" href=\"tel:+7%20(843)%20215-48-89\"><svg><use "
                   u"xlink:href=\"#phone\"></use></svg></a>"_qs,
                   {Wide(u"+7 (843) 215-48-89"_qs, u"+78432154889"_qs)}},
        ReaderCase{"NumbersInAttributesAndScripts",
                   u"<input type=\"hidden\" value=\"8-843-215-48-88\"><div data-phone="
                   u"\"8-843-215-48-87\" title=\"8-843-215-48-86\"></div><script>var p = "
                   u"'8-843-215-48-85';</script><!-- 8-843-215-48-84 --><template><p>"
                   u"8-843-215-48-83</p></template><p>Звоните</p>"_qs,
                   {}},
        ReaderCase{"FooterAfterALongMenu",
                   PageWithALongMenu(),
                   {ByPattern(u"+78432154890"_qs, u"+78432154890"_qs),
                    Wide(u"8-843-215-48-88"_qs, u"+78432154888"_qs),
                    Wide(u"8-843-215-48-89"_qs, u"+78432154889"_qs)}}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// With every form, a pattern's match is kept only where a reader sees it, and logged only then:
// the patterns read the source, and match numbers in attributes, drawings and addresses.
struct PatternMatchCase {
  const char* name;
  QString page;
  PhoneList numbers;
  QStringList matched;  // the texts handed to the log
};

class PatternMatchesTest : public FindPhonesTest,
                           public testing::WithParamInterface<PatternMatchCase> {};

TEST_P(PatternMatchesTest, KeepsWhatAReaderSees) {
  const Found found = Find(GetParam().page, {}, NumberSearch::kAllForms);
  EXPECT_EQ(found.numbers, GetParam().numbers);
  EXPECT_EQ(found.log, GetParam().matched);
}

INSTANTIATE_TEST_SUITE_P(
    Matches, PatternMatchesTest,
    testing::Values(
        PatternMatchCase{"InTheText",
                         u"<p>Тел.: +7 (495) 123-45-67</p>"_qs,
                         {ByPattern(u"+7 (495) 123-45-67"_qs, u"+74951234567"_qs)},
                         {u"+7 (495) 123-45-67"_qs, u"+7 (495) 123-45-67"_qs}},
        PatternMatchCase{"InATelephoneLinkAlone",
                         u"<a href=\"tel:+74951234567\">Позвонить</a>"_qs,
                         {ByPattern(u"+74951234567"_qs, u"+74951234567"_qs)},
                         {u"+74951234567"_qs, u"+74951234567"_qs, u"+74951234567"_qs}},
        PatternMatchCase{"InAnAttribute",
                         u"<div class=\"map\" data-options='{\"phone\":\"8 (495) 123-45-67\"}'>"
                         u"</div><p>Звоните нам</p>"_qs,
                         {},
                         {}},
        PatternMatchCase{"InTheAddressOfAnotherLink",
                         u"<a href=\"https://wa.me/79161234567?text=+7 916 123 45 67\">WhatsApp"
                         u"</a>"_qs,
                         {},
                         {}},
        PatternMatchCase{"InThePathDataOfAnIcon",
                         u"<svg viewBox=\"0 0 24 24\"><path d=\"M8 916 123 45 67 12.5 20.6c-.55 0-1"
                         u"-.45-1-1V17\"/></svg><p>Тел.: 8-843-215-48-88</p>"_qs,
                         {Wide(u"8-843-215-48-88"_qs, u"+78432154888"_qs)},
                         {u"8-843-215-48-88"_qs}},
        PatternMatchCase{"BesideOneThatIsSeen",
                         u"<div data-phone=\"8 (916) 765-43-21\"></div><p>Тел.: 8 (495) 123-45-67"
                         u"</p>"_qs,
                         {ByPattern(u"8 (495) 123-45-67"_qs, u"+74951234567"_qs)},
                         {u"8 (495) 123-45-67"_qs, u"8 (495) 123-45-67"_qs}},
        // The pattern leaves out the plus that a space parts from the number; the reader's form
        // has it, and is the one listed and logged.
        PatternMatchCase{"PlusApart",
                         u"<p>Приёмная: + 7 (3532) 44-15-12</p>"_qs,
                         {ByPattern(u"+ 7 (3532) 44-15-12"_qs, u"+73532441512"_qs)},
                         {u"+ 7 (3532) 44-15-12"_qs, u"+ 7 (3532) 44-15-12"_qs}},
        // A match that is no valid number is kept where the text shows its digits so.
        PatternMatchCase{"WithoutAFormInTheText",
                         u"<p>пункт (1) 23-45 и далее</p>"_qs,
                         {ByPattern(u"(1) 23-45"_qs, u""_qs)},
                         {u" (1) 23-45 "_qs}},
        PatternMatchCase{"WithoutAFormInAnAttribute",
                         u"<img src=\"/i/map.png\" alt=\"пункт (1) 23-45\"><p>Пункт 1, 2345</p>"_qs,
                         {},
                         {}}),
    [](const testing::TestParamInfo<PatternMatchCase>& info) { return info.param.name; });

TEST_F(FindPhonesTest, PatternsAloneMissTheOtherForms) {
  EXPECT_EQ(Find(u"<p>Телефон: 8-843-215-48-88</p>"_qs).phones(), u""_qs);
}

// Requisites, amounts, dates and codes as firms' pages write them: the search for every form
// lists none of them, neither a number nor a log line. The patterns take a few of them
// ("СНИЛС 89123456789", "Договор № 8 916 123 45 67"), which a reader does not take for
// numbers either, so that search drops them too.
struct JunkCase {
  const char* name;
  QString page;
};

class RequisitesTest : public testing::TestWithParam<JunkCase> {};

TEST_P(RequisitesTest, ListsNoNumber) {
  QStringList log;
  const PhoneList allForms = FindPhones(
      GetParam().page, {}, [&](const QString& matched) { log << matched; },
      NumberSearch::kAllForms);
  EXPECT_EQ(allForms, PhoneList());
  EXPECT_EQ(log, QStringList());
  EXPECT_TRUE(phone_numbers::FindWrittenNumbers(PrepareTextForSearch(GetParam().page)).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, RequisitesTest,
    testing::Values(
        JunkCase{"FirmRequisites",
                 u"<div class=\"requisites\"><h3>Реквизиты</h3><p>ООО «Ромашка»<br>"
                 u"ИНН 7707083893 / КПП 773601001<br>ОГРН 1027700132195<br>"
                 u"Р/с 40702810938000012345 в ПАО «Сбербанк» г. Москва<br>"
                 u"К/с 30101810400000000225<br>БИК 044525225</p></div>"_qs},
        JunkCase{"SoleTrader",
                 u"<p>ИП Иванов Иван Иванович, ИНН 500100732259, ОГРНИП 304500116000157</p>"_qs},
        // Ten-digit ИНН that read as a Russian mobile and as a Kazakh number.
        JunkCase{"TaxNumbersThatLookLikePhones",
                 u"<p>ИНН 9102012345 КПП 910201001</p><p>ИНН: 7701234567</p>"
                 u"<p>7707083893</p>"_qs},
        JunkCase{"RequisitesInATable",
                 u"<table><tr><td>ИНН/КПП</td><td>7707083893/773601001</td></tr>"
                 u"<tr><td>ОГРН</td><td>1027700132195</td></tr><tr><td>Р/сч</td>"
                 u"<td>40702 810 9 3800 0012345</td></tr></table>"_qs},
        JunkCase{"StatisticsCodes",
                 u"<p>ОКПО 00032537, ОКВЭД 64.19, 46.69.9, ОКАТО 45286590000, ОКТМО 45382000, "
                 u"ОКТМО 87701000001, ОКОГУ 4210014, ОКФС 16, ОКОПФ 12267</p>"_qs},
        JunkCase{"InsuranceNumber", u"<p>СНИЛС 112-233-445 95, СНИЛС 89123456789</p>"_qs},
        JunkCase{"Dates",
                 u"<p class=\"date\">Опубликовано 30.12.2023 17:00</p>"
                 u"<p>Акция с 01.09.2023 по 31.05.2024 (01.02.2024–15.03.2024)</p>"
                 u"<time>2023-12-30 17:45</time>"_qs},
        JunkCase{"Prices",
                 u"<p>Цена: 1 250 000 руб.</p><p>Стоимость объекта 3 495 000 000 руб.</p>"
                 u"<p>Бюджет 4 990 000 000 ₽</p><p>от 8 950 000 000 р.</p>"
                 u"<p>Итого: 3 012 202 317,00</p>"_qs},
        JunkCase{"Postcodes",
                 u"<address>125009, г. Москва, ул. Тверская, д. 7, офис 12; "
                 u"620014, Екатеринбург</address>"_qs},
        JunkCase{"OrderNumbers",
                 u"<p>Заказ № 4951234567 оформлен.</p><p>Номер заказа: 84951234567</p>"
                 u"<p>Заказ №2023-0415-7788</p><p>Договор № 8 916 123 45 67</p>"_qs},
        JunkCase{"YearsAndHours",
                 u"<footer>© 2010–2024 ООО «Ромашка». Работаем с 1995 года. "
                 u"Пн–Пт 09:00–18:00, Сб 10:00–16:00, обед с 13.00 до 14.00</footer>"_qs},
        JunkCase{
            "CardsCountersAndCoordinates",
            u"<p>Карта Сбербанка 4276 3800 1234 5678</p>"
            u"<link href=\"/css/main.css?v=1699876543\"><div data-coords=\"55.751244,37.618423\">"
            u"</div><img src=\"/upload/iblock/3218110189.jpg\">"_qs}),
    [](const testing::TestParamInfo<JunkCase>& info) { return info.param.name; });

TEST_F(FindPhonesTest, ErrorOfTheLogEndsTheSearch) {
  EXPECT_THROW(
      FindPhones(u"+7 916 123 45 67"_qs, {}, [](const QString&) { throw HarvestError(u"x"_qs); }),
      HarvestError);
}

}  // namespace
