#include "text/url_encoding.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "literal/literal_rules.h"

namespace {

struct EncodingCase {
  QStringView input;
  QStringView encoded;
};

TEST(PunycodeEncodeLabel, EncodesKnownLabels) {
  const EncodingCase cases[] = {
      {u"пример", u"xn--e1afmkfd"},
      {u"рф", u"xn--p1ai"},
      {u"пример-1", u"xn---1-mlcluqhd"},  // ASCII kept before the delimiter
      {u"café", u"xn--caf-dma"},          // a Latin letter outside ASCII
      {u"ПРИМЕР", u"xn--h0afmkfd"},       // no mapping to lower case
      {u"«", u"xn--iba"},
      {u"рф/дом", u"xn--/-htbyhhy"},
      // Sample strings of RFC 3492 (those without mixed-case annotation).
      {u"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
       u"\u0628\u064A\u061F",
       u"xn--egbpdaj6bu4bxfgehfvwxn"},
      {u"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", u"xn--ihqwcrb4cv8a8dqg056pqjye"},
      {u"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", u"xn--3B-ww4c5e180e575a65lsy2b"},
      {u"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
       u"xn---with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
      {u"Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240",
       u"xn--Hello-Another-Way--fc4qua05auwb3674vfr0b"},
      {u"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B2", u"xn--2-u9tlzr9756bt3uc0v"},
      {u"Maji\u3067Koi\u3059\u308B5\u79D2\u524D", u"xn--MajiKoi5-783gue6qz075azm5e"},
      {u"\u30D1\u30D5\u30A3\u30FCde\u30EB\u30F3\u30D0", u"xn--de-jg4avhby1noc0d"},
      {u"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", u"xn--d9juau41awczczp"},
      // Characters beyond the BMP count as their two surrogate units.
      {u"\U0001F600", u"xn--8c9bk9h"},
      {u"a\xD83D", u"xn--a-8f4g"},
      // Labels of basic units only pass unchanged.
      {u"", u""},
      {u"example", u"example"},
      {u"xn--p1ai", u"xn--p1ai"},
      {u"a b\"c", u"a b\"c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PunycodeEncodeLabel(c.input), c.encoded) << c.input.toString().toStdString();
  }
}

TEST(PunycodeDigit, MapsValuesToLettersThenDigits) {
  const std::pair<int, char16_t> cases[] = {{0, u'a'}, {25, u'z'}, {26, u'0'}, {35, u'9'}};
  for (const auto& [value, digit] : cases) EXPECT_EQ(PunycodeDigit(value), QChar(digit)) << value;
}

TEST(PunycodeAdapt, MatchesBiasAdaptation) {
  struct Case {
    int delta;
    int numpoints;
    bool first;
    int bias;
  };
  const Case cases[] = {
      {0, 1, true, 0},
      {699, 1, true, 0},  // damped by 700 on the first adaptation
      {700, 1, true, 1},
      {910, 1, false, 50},
      {1000, 2, false, 48},
      {35, 3, false, 13},
      {100000, 5, true, 29},
      {2147483647, 1, false, 198},
      {2147483647, 1, true, 136},
      {2147483647, 1000, false, 192},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PunycodeAdapt(c.delta, c.numpoints, c.first), c.bias)
        << c.delta << " " << c.numpoints << " " << c.first;
  }
}

TEST(PunycodeAdapt, OutOfRangeArgumentsDoNotDivideByZero) {
  EXPECT_EQ(PunycodeAdapt(100, 0, false), PunycodeAdapt(100, 1, false));
  EXPECT_EQ(PunycodeAdapt(-38, 1, false), PunycodeAdapt(0, 1, false));
}

TEST(EncodeUrlForRequest, EncodesHostLabelsAndPath) {
  const EncodingCase cases[] = {
      {u"", u""},
      {u"https://пример.рф/контакты",
       u"https://xn--e1afmkfd.xn--p1ai/%D0%BA%D0%BE%D0%BD%D1%82%D0%B0%D0%BA%D1%82%D1%8B"},
      // All-ASCII addresses come back unchanged, spaces and escapes included.
      {u"http://example.com/a b%20c?x=1&y=2#top", u"http://example.com/a b%20c?x=1&y=2#top"},
      {u"https://xn--e1afmkfd.xn--p1ai/", u"https://xn--e1afmkfd.xn--p1ai/"},
      // Path units from 128 to 191 stay, U+00C0 and up are escaped.
      {u"http://a.ru/\u00AB\u00A0\u00BF\u00C0", u"http://a.ru/\u00AB\u00A0\u00BF%C3%80"},
      {u"http://a.ru/п?q=да#я", u"http://a.ru/%D0%BF?q=%D0%B4%D0%B0#%D1%8F"},
      {u"http://a.ru/\u20AC\uFFFF", u"http://a.ru/%E2%82%AC%EF%BF%BF"},
      // Empty labels are kept: trailing, leading and doubled dots.
      {u"https://пример.рф./", u"https://xn--e1afmkfd.xn--p1ai./"},
      {u"https://.пример..рф", u"https://.xn--e1afmkfd..xn--p1ai"},
      // No path, no "/" added.
      {u"https://пример.рф", u"https://xn--e1afmkfd.xn--p1ai"},
      // Without a scheme the path still starts at the first "/" from index 8 on...
      {u"пример.рф/путь", u"xn--e1afmkfd.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C"},
      // ...and a "/" before it belongs to a label.
      {u"рф/дом", u"xn--/-htbyhhy"},
      // After "http://" the search starts at the host's second character.
      {u"http://a/б", u"http://a/%D0%B1"},
      {u"https://ПРИМЕР.рф", u"https://xn--h0afmkfd.xn--p1ai"},
      {u"https://пример-1.café.рф", u"https://xn---1-mlcluqhd.xn--caf-dma.xn--p1ai"},
      // A port, query, fragment or user name in the host part stays out of the labels.
      {u"https://пример.рф:8080/путь",
       u"https://xn--e1afmkfd.xn--p1ai:8080/%D0%BF%D1%83%D1%82%D1%8C"},
      {u"https://пример.рф?q=да", u"https://xn--e1afmkfd.xn--p1ai?q=%D0%B4%D0%B0"},
      {u"https://пример.рф#я", u"https://xn--e1afmkfd.xn--p1ai#%D1%8F"},
      {u"http://я:пароль@пример.рф",
       u"http://%D1%8F:%D0%BF%D0%B0%D1%80%D0%BE%D0%BB%D1%8C@"
       u"xn--e1afmkfd.xn--p1ai"},
      {u"https://рф?a@b", u"https://xn--p1ai?a@b"},
      {u"https://рф?q=\u00AB", u"https://xn--p1ai?q=%C2%AB"},  // all of the host part is escaped
      {u"mailto:info@пример.рф", u"mailto:info@xn--e1afmkfd.xn--p1ai"},
      // A surrogate pair in the path is one character; a lone surrogate is U+FFFD.
      {u"http://a.ru/\U0001F600", u"http://a.ru/%F0%9F%98%80"},
      {u"http://a.ru/\xD83Dx", u"http://a.ru/%EF%BF%BDx"},
      {u"http://a.ru/\xDE00\xD83D", u"http://a.ru/%EF%BF%BD%EF%BF%BD"},
      // A scheme part before "://" is kept as it stands.
      {u"хттп://рф", u"хттп://xn--p1ai"},
      // Control characters are escaped wherever they stand: raw, they would end the request
      // line or a header and start lines of their own.
      {u"http://a.ru/x\r\nX-Injected: yes", u"http://a.ru/x%0D%0AX-Injected: yes"},
      {QStringView(u"http://a.ru/b\0c", 15), u"http://a.ru/b%00c"},
      {u"http://a.ru/\t\x1F\x7F\x80", u"http://a.ru/%09%1F%7F\x80"},
      {u"http://a\r\n.ru/", u"http://a%0D%0A.ru/"},
      {u"ht\ntp://a.ru", u"ht%0Atp://a.ru"},
      {u"http://u\n@a.ru:8\r?q\n", u"http://u%0A@a.ru:8%0D?q%0A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeUrlForRequest(c.input.toString()), c.encoded)
        << c.input.toString().toStdString();
  }
}

TEST(EncodeUrlForRequest, SurvivesBadInput) {
  const QString nul =
      QStringLiteral("https://при") + QChar(0) + QStringLiteral("мер.рф/а") + QChar(0);
  const QString encoded = EncodeUrlForRequest(nul);
  EXPECT_TRUE(encoded.startsWith(u"https://xn--"));
  EXPECT_TRUE(encoded.endsWith(QStringLiteral("/%D0%B0%00")));
  EXPECT_FALSE(encoded.contains(QChar(0)));
  EXPECT_EQ(EncodeUrlForRequest(QString(1, QChar(0xD800))), u"xn--ib9b");
  EXPECT_EQ(EncodeUrlForRequest(QStringLiteral("...")), u"...");
  EXPECT_EQ(EncodeUrlForRequest(QStringLiteral("://")), u"://");
}

// Builds a random address from ASCII, Cyrillic, separators, units 128..191, surrogates and
// control characters.
QString RandomAddress(std::mt19937& random) {
  static const QString alphabet = QStringLiteral("abcXYZ019-_ %.:/?#@\"абвгдЁё\u00AB\u00A0\u00C0") +
                                  QChar(0xD83D) + QChar(0xDE00) +
                                  QStringLiteral("....////\r\n\x7F") + QChar(0);
  static const QStringView prefixes[] = {u"", u"https://", u"http://", u"https://www."};
  QString address = prefixes[random() % 4].toString();
  const int length = int(random() % 30);
  for (int i = 0; i < length; ++i) address += alphabet[random() % alphabet.size()];
  return address;
}

TEST(EncodeUrlForRequest, EncodingTwiceEqualsEncodingOnce) {
  const QStringView fixed[] = {
      u"https://пример.рф/контакты",
      u"абвгдежз://пример/x",         // the "/" of "://" lies at index 8
      u"abcdef/г.рф",                 // encoding moves a label's "/" past index 8
      u"д«11/Z%.Z«_XaаЁ«@..X/?./#b",  // escaping the user name moves a "/" past index 8
      u"х\n\nps://пример.рф",           // escaping the scheme's controls moves its "/" past 8
  };
  for (QStringView address : fixed) {
    const QString once = EncodeUrlForRequest(address.toString());
    EXPECT_EQ(EncodeUrlForRequest(once), once) << address.toString().toStdString();
  }
  std::mt19937 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    const QString address = RandomAddress(random);
    const QString once = EncodeUrlForRequest(address);
    ASSERT_EQ(EncodeUrlForRequest(once), once) << address.toStdString();
  }
}

TEST(PunycodeEncodeLabel, AgreesWithTheStepByStepEncodingOnRandomLabels) {
  std::mt19937 random(7);
  const char16_t pools[][6] = {
      {u'a', u'-', u'я', u'б', u'я', u'1'},
      {u'x', 0x80, 0xFFFF, 0xD800, 0x4E2D, 0x80},
      {0x430, 0x431, 0x432, 0x433, 0x434, 0x435},
  };
  for (int i = 0; i < 3000; ++i) {
    const auto& pool = pools[i % 3];
    QString label;
    const int length = 1 + int(random() % 40);
    for (int k = 0; k < length; ++k) label += QChar(pool[random() % 6]);
    ASSERT_EQ(PunycodeEncodeLabel(label), literal::PunycodeEncodeLabel(label))
        << label.toStdString();
  }
}

TEST(PunycodeEncodeLabel, LongLabelsNeedMoreThan32Bits) {
  // (0xFFFF - 128) x 50001 overflows a signed 32-bit delta.
  EXPECT_EQ(PunycodeEncodeLabel(QString(50000, u'a') + QChar(0xFFFF)),
            "xn--" + QString(50000, u'a') + "-1x18808x");
  EXPECT_EQ(PunycodeEncodeLabel(QString(3, QChar(0xFFFF)) + QString(40000, u'a') + QChar(0x100)),
            "xn--" + QString(40000, u'a') + "-im623b1i91089vaa");
}

TEST(PunycodeEncodeLabel, HundredThousandUnitLabelsFinish) {
  QString distinct;
  for (int i = 0; i < 100000; ++i) distinct += QChar(char16_t(0x80 + i % (0x10000 - 0x80)));
  const QString encoded = PunycodeEncodeLabel(distinct);
  EXPECT_TRUE(encoded.startsWith(u"xn--"));
  EXPECT_EQ(EncodeUrlForRequest("https://" + distinct + "/"), "https://" + encoded + "/");

  const QString same(100000, QChar(u'я'));
  EXPECT_EQ(PunycodeEncodeLabel(same), literal::PunycodeEncodeLabel(same));
}

}  // namespace
