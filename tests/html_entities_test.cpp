/*
 * Checks two HTML reference decoders through GoogleTest value-parameterised suites that share one
 * row type. HtmlDecode is held to a narrow reading: the seven lower-case names in its table, each
 * needing its semicolon, decimal numbers of any length taken modulo 65536, a NUL that ends the
 * input, and a final lone ampersand that vanishes. HtmlDecodeTitle is held to a wider,
 * browser-like reading: more names, hexadecimal numbers and numbers beyond the basic plane, U+FFFD
 * for numbers that name no character, and NUL kept as text.
 */
#include "text/html_entities.h"

#include <gtest/gtest.h>

namespace {

// One row of either suite: what is a label streamed on failure so the broken row can be found,
// input goes to the decoder, and expected is compared with its result.
struct DecodeCase {
  const char* what;
  QString input;
  QString expected;
};

// Each row given to INSTANTIATE_TEST_SUITE_P below becomes its own test instance, so one failing
// row does not hide the others.
class HtmlDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(HtmlDecodeTest, Decodes) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(HtmlDecode(c.input), c.expected) << c.what;
}

// A literal converted to QString stops at its first NUL, so inputs holding one are built from two
// halves joined by an explicit QChar; WithNul(u"a&", u"b") gives the three characters a, NUL, b.
QString WithNul(const char16_t* before, const char16_t* after) {
  return QString::fromUtf16(before) + QChar(u'\0') + QString::fromUtf16(after);
}

// Worked numbers: 65601 is 65536 + 65, so it lands on A; a reference with no digits yields the
// value 0, which is why "&#;x" and "&#x41;" both expect a leading U+0000.
INSTANTIATE_TEST_SUITE_P(
    References, HtmlDecodeTest,
    testing::Values(
        DecodeCase{"empty", "", ""},
        DecodeCase{"no ampersand", "https://a.ru/x?y=1 z", "https://a.ru/x?y=1 z"},
        DecodeCase{"amp", "a&amp;b", "a&b"},
        DecodeCase{"query ampersands", "/p?a=1&amp;b=2&amp;c=3", "/p?a=1&b=2&c=3"},
        DecodeCase{"name without semicolon", "a&ampb", "a&ampb"},
        DecodeCase{"name in capitals", "a&AMP;b", "a&AMP;b"},
        DecodeCase{"all seven names", "&lt;&gt;&quot;&nbsp;&laquo;&raquo;&amp;",
                   QString::fromUtf16(u"<>\" \u00AB\u00BB&")},
        DecodeCase{"lone final ampersand", "a&", "a"}, DecodeCase{"only an ampersand", "&", ""},
        DecodeCase{"double ampersand", "&&amp;", "&&amp;"},
        DecodeCase{"unknown name", "&copy;", "&copy;"},
        DecodeCase{"ampersand and space", "a & b", "a & b"}, DecodeCase{"decimal", "&#65;", "A"},
        DecodeCase{"Cyrillic capital A", "&#1040;", QString::fromUtf16(u"\u0410")},
        DecodeCase{"ended by a space, which is consumed", "&#65 b", "Ab"},
        DecodeCase{"modulo 65536", "&#65601;", "A"},
        DecodeCase{"empty number", "&#;x", QString(QChar(u'\0')) + "x"},
        DecodeCase{"hexadecimal form consumes the x", "&#x41;", QString(QChar(u'\0')) + "41;"},
        DecodeCase{"digits after an inner #", "&#65#66;z", "Az"},
        DecodeCase{"number after ##", "&##65;z", QString(QChar(u'\0')) + "z"},
        DecodeCase{"number at the end", "a&#66", "aB"},
        DecodeCase{"lone &# at the end", "a&#", QString("a") + QChar(u'\0')},
        // Any count of digits is read in full, modulo 65536, without overflow.
        DecodeCase{"ten digits", "&#4294967361;", "A"},               // 2^32 + 65
        DecodeCase{"twenty digits", "&#18446744073709551681;", "A"},  // 2^64 + 65
        DecodeCase{"hundred nines", "&#" + QString(100, u'9') + ";",
                   QString(QChar(char16_t(65535)))},  // (10^100 - 1) mod 65536
        DecodeCase{"NUL ends the input", WithNul(u"a&amp;", u"&amp;b"), "a&"},
        DecodeCase{"ampersand before NUL is final", WithNul(u"a&", u"b"), "a"},
        DecodeCase{"digits before NUL", WithNul(u"&#66", u";c"), "B"}));

}  // namespace

namespace {

// A separate fixture lets the same row type drive HtmlDecodeTitle under its own suite name, so
// both instantiations can be called References.
class HtmlDecodeTitleTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(HtmlDecodeTitleTest, Decodes) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(HtmlDecodeTitle(c.input), c.expected) << c.what;
}

// In the no-character row, 0, the lone surrogate 0xD800, 1114112 (one past the last code point
// 0x10FFFF) and a twenty-digit number each give U+FFFD; in the Windows-1252 row, 129 has no
// mapping there and stays U+0081.
INSTANTIATE_TEST_SUITE_P(
    References, HtmlDecodeTitleTest,
    testing::Values(
        DecodeCase{"the names of links", "&amp;&lt;&gt;&quot;&nbsp;&laquo;&raquo;",
                   QString::fromUtf16(u"&<>\" \u00AB\u00BB")},
        DecodeCase{"the names of real titles",
                   "&mdash;&ndash;&hellip;&bdquo;&ldquo;&rdquo;&copy;&reg;&trade;&numero;&middot;"
                   "&apos;",
                   QString::fromUtf16(u"\u2014\u2013\u2026\u201E\u201C\u201D\u00A9\u00AE\u2122"
                                      u"\u2116\u00B7'")},
        DecodeCase{"decimal", "&#8212;", QString::fromUtf16(u"\u2014")},
        DecodeCase{"hexadecimal", "&#x2014;&#X41;&#xab;", QString::fromUtf16(u"\u2014A\u00AB")},
        DecodeCase{"without its semicolon, the next character kept", "&#8212 b",
                   QString::fromUtf16(u"\u2014 b")},
        DecodeCase{"beyond the basic plane", "&#128222;&#x1F4DE;",
                   QString::fromUtf16(u"\U0001F4DE\U0001F4DE")},
        DecodeCase{"Windows-1252 numbers as browsers read them", "&#151;&#150;&#133;&#129;",
                   QString::fromUtf16(u"\u2014\u2013\u2026\u0081")},
        DecodeCase{"no character", "&#0;&#xD800;&#1114112;&#99999999999999999999;",
                   QString::fromUtf16(u"\uFFFD\uFFFD\uFFFD\uFFFD")},
        DecodeCase{"no digits: no reference", "&#;&#x;&#xg", "&#;&#x;&#xg"},
        DecodeCase{"unknown names and lone ampersands stay", "AT&T &copy &foo; & &&amp; a&",
                   "AT&T &copy &foo; & && a&"},
        DecodeCase{"names in capitals stay", "&AMP;&Mdash;", "&AMP;&Mdash;"},
        DecodeCase{"NUL is a character like any other", WithNul(u"a", u"&amp;"),
                   WithNul(u"a", u"&")}));

}  // namespace
