/*
 * Tests the Windows-1251 conversions and the lenient UTF-8 decoder of codepage. The 1251 tests
 * check that all 256 bytes survive a trip to text and back, check a table of character and byte
 * pairs in both directions, and check that characters outside the code page encode as '?'. The
 * UTF-8 tests compare FromUtf8Lenient and IsWellFormedUtf8 with hand-written cases. They then
 * compare all three UTF-8 functions with LiteralUtf8Lenient, a byte-by-byte restatement of the
 * replacement rule, on thousands of seeded random inputs.
 */
#include "text/codepage.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <QByteArray>
#include <QString>
#include <ostream>
#include <random>


namespace {

TEST(Windows1251, EveryByteSurvivesARoundTripThroughText) {
  // Qt::Uninitialized skips filling the array, which is safe here only because the loop writes all
  // 256 bytes before any read.
  QByteArray all(256, Qt::Uninitialized);
  for (int i = 0; i < 256; ++i) all[i] = char(i);
  const QString text = codepage::FromCp1251(all);
  // One UTF-16 unit per byte is required, so that text[i] below is the character decoded from byte
  // i.
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(codepage::ToCp1251(text), all);
  // Checks the single-unit encoder as well as the whole-string one, and streams i so that a
  // failure names the byte.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(codepage::ToCp1251Byte(text[i].unicode()), char(i)) << i;
}

TEST(Windows1251, MapsKnownCharacters) {
  // Each pair is checked both ways. U+0098 maps to 0x98 and back, while U+0080 and U+009F are
  // checked below as having no byte.
  const std::pair<char16_t, unsigned char> cases[] = {
      {u'А', 0xC0},   {u'я', 0xFF}, {u'Ё', 0xA8},   {u'ё', 0xB8}, {u'№', 0xB9},
      {0x00A0, 0xA0}, {u'…', 0x85}, {u'€', 0x88},   {u'«', 0xAB}, {u'»', 0xBB},
      {u'Ђ', 0x80},   {u'—', 0x97}, {0x0098, 0x98}, {u'A', 0x41}, {0x0000, 0x00},
  };
  for (const auto& [unit, byte] : cases) {
    const QByteArray bytes(1, char(byte));
    EXPECT_EQ(codepage::FromCp1251(bytes), QString(QChar(unit))) << int(byte);
    EXPECT_EQ(codepage::ToCp1251(QString(QChar(unit))), bytes) << int(byte);
  }
}

TEST(Windows1251, CharactersItLacksBecomeQuestionMarks) {
  // Covers a Latin letter outside the page, a CJK ideograph, two C1 controls, both halves of a
  // surrogate pair, the byte-order mark and U+FFFD itself; each must encode as '?'.
  const char16_t lacking[] = {0x00E4, 0x4E2D, 0x0080, 0x009F, 0xD83D, 0xDE00, 0xFEFF, 0xFFFD};
  for (char16_t unit : lacking) {
    EXPECT_EQ(codepage::ToCp1251Byte(unit), '?') << int(unit);
  }
  // The emoji is two UTF-16 units and gives two '?' bytes, so "Ä", the emoji and "я" encode as
  // three '?' followed by 0xFF.
  EXPECT_EQ(codepage::ToCp1251(u"Ä\U0001F600я"), QByteArray("???\xFF"));
}

TEST(Utf8Lenient, DecodesWellFormedAndReplacesIllFormedSequences) {
  // The name is streamed on failure so that the case can be found among the table entries.
  struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
  };
  const Case cases[] = {
      {"empty", "", u""_qs},
      {"ASCII", "tel: 8-800", u"tel: 8-800"_qs},
      {"two, three and four bytes", "\xD0\xBF\xE2\x82\xAC\xF0\x9F\x98\x80", u"п€\U0001F600"_qs},
      {"lowest of each length", QByteArray("\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80"),
       u"\u0080\u0800\U00010000"_qs},
      {"highest code points", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\uFFFF\U0010FFFF"_qs},
      {"byte-order mark kept", "\xEF\xBB\xBFok", u"\uFEFFok"_qs},
      {"truncated two bytes", "\xD0", u"\uFFFD"_qs},
      {"truncated three bytes at the end", "\xE2\x82", u"\uFFFD"_qs},
      {"truncated four bytes at the end", "\xF0\x9F\x98", u"\uFFFD"_qs},
      {"truncated before ASCII", "\xE2\x82z", u"\uFFFDz"_qs},
      {"truncated after a good sequence", "\xE2\x82\xAC\xD0", u"€\uFFFD"_qs},
      {"overlong two bytes", "\xC0\xAF\xC1\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"_qs},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"_qs},
      {"overlong four bytes", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"_qs},
      {"encoded surrogates", "\xED\xA0\x80\xED\xBF\xBF", QString(6, QChar(0xFFFD))},
      {"above U+10FFFF", "\xF4\x90\x80\x80", QString(4, QChar(0xFFFD))},
      {"lead byte F5", "\xF5\x80\x80\x80", QString(4, QChar(0xFFFD))},
      {"stray continuation bytes", "a\x80\xBFz", u"a\uFFFD\uFFFDz"_qs},
      {"bytes FE and FF", "\xFF\xFE", u"\uFFFD\uFFFD"_qs},
      {"NUL kept", QByteArray("a\0b", 3), u"a"_qs + QChar(0) + u"b"_qs},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codepage::FromUtf8Lenient(c.bytes), c.text) << c.name;
    // Well-formedness must agree with the decoder: input counts as well formed exactly when
    // decoding produced no U+FFFD. For this to hold, no case may encode U+FFFD itself in its
    // bytes.
    EXPECT_EQ(codepage::IsWellFormedUtf8(c.bytes), !c.text.contains(QChar(0xFFFD))) << c.name;
  }
}

// The decoding rule, one byte at a time as it is written down: a well-formed sequence gives its
// code point, an ill-formed one gives U+FFFD for its maximal subpart.
QString LiteralUtf8Lenient(const QByteArray& bytes, bool* wellFormed) {
  QString text;
  *wellFormed = true;
  // Reads each byte as unsigned, so that comparisons with 0x80 to 0xF4 hold where char is signed.
  const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
  for (qsizetype i = 0; i < bytes.size();) {
    const unsigned char b = at(i);
    // need is the sequence length that the lead byte announces. It stays 0 for bytes that cannot
    // start a sequence: 0x80 to 0xC1 and 0xF5 to 0xFF.
    int need = 0;
    // lo and hi bound only the first continuation byte; later continuation bytes always take 0x80
    // to 0xBF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80) {
      text += QChar(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      need = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 3;
      // Under the UTF-8 standard, E0 needs A0 or more to rule out overlong forms, and ED stops at
      // 9F to rule out encoded surrogates.
      lo = b == 0xE0 ? 0xA0 : 0x80;
      hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 4;
      // F0 starts at 90, because anything lower is overlong, and F4 stops at 8F, because anything
      // higher is above U+10FFFF.
      lo = b == 0xF0 ? 0x90 : 0x80;
      hi = b == 0xF4 ? 0x8F : 0xBF;
    }
    // got counts the bytes accepted so far, lead byte included; it stays 0 when the byte cannot
    // start a sequence.
    int got = need == 0 ? 0 : 1;
    // Keeps the lead byte's payload bits. When need is 0 the value is never used.
    char32_t cp = need == 2 ? (b & 0x1F) : need == 3 ? (b & 0x0F) : (b & 0x07);
    // Stops at the first byte out of range or at the end of the input. For E2 82 7A, it accepts E2
    // and 82 and then breaks on 7A with got equal to 2.
    while (got > 0 && got < need && i + got < bytes.size()) {
      const unsigned char c = at(i + got);
      if (c < (got == 1 ? lo : 0x80) || c > (got == 1 ? hi : 0xBF)) break;
      cp = (cp << 6) | (c & 0x3F);
      ++got;
    }
    // An incomplete or impossible sequence gives one U+FFFD for its maximal subpart. E2 82 7A thus
    // gives U+FFFD and then 'z', as in the "truncated before ASCII" case.
    if (need == 0 || got < need) {
      text += QChar(0xFFFD);
      *wellFormed = false;
      // Skips only the accepted bytes, or one byte if none was accepted, so the byte that broke
      // the sequence is read again as a possible new start.
      i += std::max(got, 1);
      continue;
    }
    // fromUcs4 writes code points above U+FFFF as a surrogate pair.
    text += QString::fromUcs4(&cp, 1);
    i += need;
  }
  return text;
}

TEST(Utf8Lenient, EqualsTheLiteralRuleOnRandomBytes) {
  // A fixed seed keeps every run on the same inputs, so a failure always reproduces.
  std::mt19937 rng(8);
  // Mixes valid sequences, ASCII and the ill-formed kinds from the table above. Joining pieces
  // makes truncated sequences meet whatever byte follows.
  const QByteArray pieces[] = {"a", "<p class=\"x\">", "\xD0\xBF", "\xD1\x8F", "\xE2\x82\xAC",
                               "\xF0\x9F\x98\x80", "\xD0", "\xE2\x82", "\x80", "\xC0\xAF",
                               "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "01234567"};
  for (int round = 0; round < 5000; ++round) {
    QByteArray bytes;
    const int length = std::uniform_int_distribution<int>(0, 48)(rng);
    for (int i = 0; i < length; ++i) {
      // Every third round uses raw random bytes instead, which reach byte values that no piece
      // contains.
      if (round % 3 == 0) {
        bytes += char(std::uniform_int_distribution<int>(0, 255)(rng));
      } else {
        bytes += pieces[std::uniform_int_distribution<int>(0, std::size(pieces) - 1)(rng)];
      }
    }
    bool wellFormed = false;
    const QString literal = LiteralUtf8Lenient(bytes, &wellFormed);
    // ASSERT stops the test at the first mismatch, and the input printed in hex is enough to
    // rebuild it.
    ASSERT_EQ(codepage::FromUtf8Lenient(bytes), literal) << bytes.toHex().toStdString();
    ASSERT_EQ(codepage::IsWellFormedUtf8(bytes), wellFormed) << bytes.toHex().toStdString();
    // FromWellFormedUtf8 must return the decoded text only for well-formed input, and nullopt for
    // anything else.
    ASSERT_EQ(codepage::FromWellFormedUtf8(bytes),
              wellFormed ? std::optional<QString>(literal) : std::nullopt)
        << bytes.toHex().toStdString();
  }
}

}  // namespace
