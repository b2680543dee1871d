#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

#include "text/text_file.h"
#include "text/text_search.h"


namespace {

TEST(Trim, RemovesEveryCodeUpTo32AtBothEnds) {
  QString edges;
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
  EXPECT_EQ(text::FoldUpper(u"ёжa1"), u"ЁЖA1"_qs);
}

TEST(LastIndexOf, FindsTheLastCaseSensitiveOccurrence) {
  EXPECT_EQ(text::LastIndexOf(u"<a><b>", u"<"), 3);
  EXPECT_EQ(text::LastIndexOf(u"x<", u"<"), 1);
  EXPECT_EQ(text::LastIndexOf(u"abAB", u"ab"), 0);
  EXPECT_EQ(text::LastIndexOf(u"abc", u"<"), -1);
  EXPECT_EQ(text::LastIndexOf(u"", u"<"), -1);
  EXPECT_EQ(text::LastIndexOf(u"abc", u""), -1);
}

TEST(LineBreaks, AreRemovedOrTurnedIntoSpaces) {
  EXPECT_EQ(text::WithoutLineBreaks(u"a\r\nb\rc\n"_qs), u"abc"_qs);
  EXPECT_EQ(text::LineBreaksToSpaces(u"a\r\nb\rc\n"_qs), u"a  b c "_qs);
}

TEST(SplitLines, TakesEveryKindOfLineBreak) {
  struct Case {
    QStringView text;
    QStringList lines;
  };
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
  const Case cases[] = {
      {"UTF-8", "\xEF\xBB\xBF\xD0\xBF\r\nb", u"п\r\nb"_qs},
      {"UTF-16 LE", QByteArray("\xFF\xFE\x3F\x04\x0A\x00", 6), u"п\n"_qs},
      {"UTF-16 BE", QByteArray("\xFE\xFF\x04\x3F\x00\x0A", 6), u"п\n"_qs},
      {"none: Windows-1251", "\xEF\xF0\xE8\xEC\xE5\xF0.\xF0\xF4", u"пример.рф"_qs},
      {"mark only", "\xEF\xBB\xBF", u""_qs},
      {"empty", "", u""_qs},
      {"UTF-8 mark with a bad byte", "\xEF\xBB\xBF\xFF", u"\uFFFD"_qs},
  };
  for (const auto& c : cases) EXPECT_EQ(text_file::DecodeWithBom(c.bytes), c.text) << c.name;
}

}  // namespace
