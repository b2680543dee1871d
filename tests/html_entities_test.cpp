#include "text/html_entities.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
  const char* what;
  QString input;
  QString expected;
};

class HtmlDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(HtmlDecodeTest, Decodes) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(HtmlDecode(c.input), c.expected) << c.what;
}

QString WithNul(const char16_t* before, const char16_t* after) {
  return QString::fromUtf16(before) + QChar(u'\0') + QString::fromUtf16(after);
}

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
