/*
 * Tests the text search and text-file helpers against fixed cases and one randomized comparison.
 * The cases cover trimming of codes 0 through 32, and case-insensitive search that folds Latin and
 * Cyrillic but keeps Ё apart from Е. Forward and backward search must stay inside a view's bounds,
 * and line breaks are removed, turned into spaces or split on. Bytes are decoded by their byte
 * order mark or, without one, as UTF-8 when well-formed and as Windows-1251 otherwise.
 */
#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <ostream>
#include <random>
#include <string>

#include "text/text_file.h"
#include "text/text_search.h"


namespace {

TEST(Trim, RemovesEveryCodeUpTo32AtBothEnds) {
  QString edges;
  // Each of the 33 codes from 0 through 32, NUL included, so every one must be trimmed.
  for (int c = 0; c <= 32; ++c) edges += QChar(c);
  EXPECT_EQ(text::Trim(edges + u"a b\tc"_qs + edges), u"a b\tc"_qs);
  EXPECT_EQ(text::Trim(edges), u""_qs);
  EXPECT_EQ(text::Trim(u""_qs), u""_qs);
  // Code 33 and the no-break space are not trimmed.
  EXPECT_EQ(text::Trim(u"\u00A0!x!\u00A0"_qs), u"\u00A0!x!\u00A0"_qs);
  EXPECT_EQ(text::TrimView(u"\r\n https://пример.рф \r\n"), u"https://пример.рф");
}

TEST(IndexOfIgnoreCase, FoldsLatinAndCyrillic) {
  struct Case {
    QStringView haystack;
    QStringView needle;
    qsizetype from;
    qsizetype position;
  };
  // from is where the search starts: with from 1, "ёлка" skips the match at 0 and is found at 7.
  // An empty needle is found at from while from is within the size (1 in "abc") but not past the
  // end (4).
  const Case cases[] = {
      {u"<META Content-TYPE>", u"content-type", 0, 6},
      {u"Наши КОНТАКТЫ", u"контакты", 0, 5},
      {u"ЁЛКА и ёлка", u"ёлка", 0, 0},
      {u"ЁЛКА и ёлка", u"ёлка", 1, 7},
      {u"елка", u"ёлка", 0, -1},  // Ё is not Е
      {u"abc", u"abcd", 0, -1},
      {u"abc", u"C", 0, 2},
      {u"abc", u"C", 3, -1},
      {u"abc", u"", 1, 1},
      {u"abc", u"", 4, -1},
      {u"", u"a", 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::IndexOfIgnoreCase(c.haystack, c.needle, c.from), c.position)
        << c.haystack.toString().toStdString() << " / " << c.needle.toString().toStdString();
  }
  EXPECT_TRUE(text::ContainsIgnoreCase(u"Телефон", u"ТЕЛЕФОН"));
  EXPECT_TRUE(text::EqualsIgnoreCase(u"Пример.РФ", u"пРИМЕР.рф"));
  EXPECT_FALSE(text::EqualsIgnoreCase(u"пример", u"пример1"));
  // Only letters change: Cyrillic ё and ж and Latin a are uppercased, the digit stays.
  EXPECT_EQ(text::FoldUpper(u"ёжa1"), u"ЁЖA1"_qs);
}

TEST(LastIndexOf, FindsTheLastCaseSensitiveOccurrence) {
  EXPECT_EQ(text::LastIndexOf(u"<a><b>", u"<"), 3);
  EXPECT_EQ(text::LastIndexOf(u"x<", u"<"), 1);
  EXPECT_EQ(text::LastIndexOf(u"abAB", u"ab"), 0);
  EXPECT_EQ(text::LastIndexOf(u"abc", u"<"), -1);
  EXPECT_EQ(text::LastIndexOf(u"", u"<"), -1);
  // Unlike a search that finds an empty needle at the end, an empty needle gives -1 here.
  EXPECT_EQ(text::LastIndexOf(u"abc", u""), -1);
  EXPECT_EQ(text::LastIndexOf(u"ab", u"abc"), -1);
  EXPECT_EQ(text::LastIndexOf(u"a,b,", QChar(u',')), 3);
  EXPECT_EQ(text::LastIndexOf(u"", QChar(u',')), -1);
}

// A view cut from a longer text ends before the text does: the unit after the view must never
// be found. With Qt 6.4's own lastIndexOf the first cases give 3, the position just past the view.
TEST(LastIndexOf, NeverFindsTheUnitAfterAView) {
  struct Case {
    QStringView text;
    qsizetype viewSize;
    QStringView needle;
    qsizetype position;
  };
  const Case cases[] = {
      {u"<a><b>", 3, u"<", 0}, {u"ab<", 2, u"<", -1}, {u"<p><<", 3, u"<<", -1},
      {u"x<<", 2, u"<<", -1},  {u"a>b>", 2, u">", 1},
  };
  for (const auto& c : cases) {
    // The cut-off rest of the text stays in memory right after the view, so a search that reads
    // past the view's end would find it: "ab<" cut to 2 must give -1 for "<".
    const QStringView view = c.text.first(c.viewSize);
    EXPECT_EQ(text::LastIndexOf(view, c.needle), c.position) << c.text.toString().toStdString();
    if (c.needle.size() == 1) {
      EXPECT_EQ(text::LastIndexOf(view, c.needle.front()), c.position)
          << c.text.toString().toStdString();
    }
  }
  // A start equal to the view's size leaves only the unit beyond the view as a candidate.
  EXPECT_EQ(text::IndexOf(QStringView(u"ab<").first(2), QChar(u'<'), 2), -1);
  EXPECT_EQ(text::IndexOf(QStringView(u"ab<").first(2), u"<", 2), -1);
}

// Both directions against a literal search of every position, on views cut from random texts.
TEST(IndexOf, EqualsALiteralSearchOnRandomViews) {
  // A negative from is clamped to 0, and each start where the whole needle fits is tried.
  const auto literalFirst = [](QStringView h, QStringView n, qsizetype from) -> qsizetype {
    for (qsizetype i = std::max<qsizetype>(from, 0); i + n.size() <= h.size(); ++i) {
      if (h.sliced(i, n.size()) == n) return i;
    }
    return -1;
  };
  const auto literalLast = [](QStringView h, QStringView n) -> qsizetype {
    // -1 for an empty text or needle, matching LastIndexOf's rule in the tests above.
    if (h.isEmpty() || n.isEmpty()) return -1;
    for (qsizetype i = h.size() - n.size(); i >= 0; --i) {
      if (h.sliced(i, n.size()) == n) return i;
    }
    return -1;
  };
  // A fixed seed draws the same 20000 cases on every run, so a failure repeats.
  std::mt19937 rng(8);
  // A four-character alphabet makes repeated and overlapping matches frequent even in short texts.
  const QString alphabet = u"<>ab"_qs;
  std::uniform_int_distribution<int> letter(0, int(alphabet.size()) - 1);
  std::uniform_int_distribution<int> length(0, 8);
  for (int round = 0; round < 20000; ++round) {
    QString text;
    for (int n = length(rng); n > 0; --n) text += alphabet[letter(rng)];
    QString needle;
    // Needles have 1 to 3 characters, so the single-character overloads below always have a first
    // character to take.
    for (int n = 1 + length(rng) % 3; n > 0; --n) needle += alphabet[letter(rng)];
    const qsizetype cut = std::uniform_int_distribution<qsizetype>(0, text.size())(rng);
    const QStringView view = QStringView(text).first(cut);
    // Starts range from -1 to one past the cut, covering a negative start and starts at or beyond
    // the view's end.
    const qsizetype from = std::uniform_int_distribution<qsizetype>(-1, cut + 1)(rng);
    const std::string shown = text.toStdString() + " cut " + std::to_string(cut) + " / " +
                              needle.toStdString() + " from " + std::to_string(from);
    ASSERT_EQ(text::LastIndexOf(view, needle), literalLast(view, needle)) << shown;
    ASSERT_EQ(text::IndexOf(view, needle, from), literalFirst(view, needle, from)) << shown;
    const QStringView one = QStringView(needle).first(1);
    ASSERT_EQ(text::LastIndexOf(view, one.front()), literalLast(view, one)) << shown;
    ASSERT_EQ(text::IndexOf(view, one.front(), from), literalFirst(view, one, from)) << shown;
  }
}

TEST(LineBreaks, AreRemovedOrTurnedIntoSpaces) {
  EXPECT_EQ(text::WithoutLineBreaks(u"a\r\nb\rc\n"_qs), u"abc"_qs);
  // Each break character becomes its own space, so "\r\n" gives two spaces.
  EXPECT_EQ(text::LineBreaksToSpaces(u"a\r\nb\rc\n"_qs), u"a  b c "_qs);
}

TEST(SplitLines, TakesEveryKindOfLineBreak) {
  struct Case {
    QStringView text;
    QStringList lines;
  };
  // "\n\r" counts as one break, like "\r\n"; in "a\n\r\nb" the LF CR pair is one break and the
  // lone LF a second, which leaves one empty line.
  const Case cases[] = {
      {u"", {}},
      {u"a", {u"a"_qs}},
      {u"a\r\nb", {u"a"_qs, u"b"_qs}},
      {u"a\n\rb", {u"a"_qs, u"b"_qs}},
      {u"a\rb\nc", {u"a"_qs, u"b"_qs, u"c"_qs}},
      {u"a\n", {u"a"_qs}},  // a trailing break makes no empty last line
      {u"a\r\n\r\nb", {u"a"_qs, u""_qs, u"b"_qs}},
      {u"a\n\nb", {u"a"_qs, u""_qs, u"b"_qs}},
      {u"a\r\rb", {u"a"_qs, u""_qs, u"b"_qs}},
      {u"a\n\r\nb", {u"a"_qs, u""_qs, u"b"_qs}},  // LF CR, then LF
      {u"\n", {u""_qs}},
      {u" a \n", {u" a "_qs}},
  };
  for (const auto& c : cases) {
    const QString shown = c.text.toString().replace(u'\r', u"\\r"_qs).replace(u'\n', u"\\n"_qs);
    EXPECT_EQ(text_file::SplitLines(c.text), c.lines) << shown.toStdString();
    EXPECT_EQ(text_file::CountLines(c.text), c.lines.size()) << shown.toStdString();
    // Asking for the line just past the last one gives "".
    for (qsizetype k = 0; k <= c.lines.size(); ++k) {
      EXPECT_EQ(text_file::LineAt(c.text, k), k < c.lines.size() ? c.lines[k] : u""_qs)
          << shown.toStdString() << " line " << k;
    }
  }
}

TEST(DecodeWithBom, ChoosesTheEncodingByTheMark) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
  };
  // Without a mark, one byte that is not UTF-8 makes the whole input decode as Windows-1251. After
  // a UTF-8 mark, a bad byte becomes U+FFFD instead, and a mark alone gives "".
  const Case cases[] = {
      {"UTF-8", "\xEF\xBB\xBF\xD0\xBF\r\nb", u"п\r\nb"_qs},
      {"UTF-16 LE", QByteArray("\xFF\xFE\x3F\x04\x0A\x00", 6), u"п\n"_qs},
      {"UTF-16 BE", QByteArray("\xFE\xFF\x04\x3F\x00\x0A", 6), u"п\n"_qs},
      {"none: Windows-1251", "\xEF\xF0\xE8\xEC\xE5\xF0.\xF0\xF4", u"пример.рф"_qs},
      {"none, well-formed UTF-8: UTF-8", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84\n",
       u"пример.рф\n"_qs},
      {"none, ASCII", "firm.ru\r\n", u"firm.ru\r\n"_qs},
      {"none, UTF-8 with one bad byte: Windows-1251", "\xD0\xBF\xFF", u"Рї\u044F"_qs},
      {"mark only", "\xEF\xBB\xBF", u""_qs},
      {"empty", "", u""_qs},
      {"UTF-8 mark with a bad byte", "\xEF\xBB\xBF\xFF", u"\uFFFD"_qs},
  };
  for (const auto& c : cases) EXPECT_EQ(text_file::DecodeWithBom(c.bytes), c.text) << c.name;
}

}  // namespace
