/*
 * Checks that ExtractTitle returns the text of a page's first HTML title, and an empty string when
 * no title is found. A table of cases covers several areas: how the tag is matched (any letter
 * case, attributes, line breaks, longer names), references decoded before whitespace is handled,
 * titles inside svg elements skipped, and the first closing tag ending the title. A separate test
 * puts the title at either end of a very long page.
 */
#include "harvest/page_title.h"

#include <gtest/gtest.h>

namespace {

// One row of the table; the name becomes the test's name.
struct TitleCase {
  // Used as the gtest parameter name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  QString page;
  // Empty where the page has no usable title, as when the tag or its closing tag is never
  // completed.
  QString title;
};

class ExtractTitleTest : public testing::TestWithParam<TitleCase> {};

// Each row is checked alone, so a failure names the case that broke.
TEST_P(ExtractTitleTest, GivesTheStoredTitle) {
  EXPECT_EQ(ExtractTitle(GetParam().page), GetParam().title);
}

// Whitespace rows show the order of steps: "a\r\nb\nc\rd\te" gives "a  b c d e" because each of \r
// and \n becomes one space, so \r\n leaves two, and only the ends are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Pages, ExtractTitleTest,
    testing::Values(
        TitleCase{"UpperCaseTag", u"<TITLE>Контакты</TITLE>"_qs, u"Контакты"_qs},
        TitleCase{"MixedCaseTag", u"<html><Title>Главная</tItLe>"_qs, u"Главная"_qs},
        TitleCase{"TagWithAttributes", u"<title lang=ru>Контакты</title>"_qs, u"Контакты"_qs},
        TitleCase{"TagWithQuotedAttributesBackToBack",
                  u"<meta charset=\"utf-8\"><TITLE id=\"t\" lang=\"ru\">Контакты</TITLE><link>"_qs,
                  u"Контакты"_qs},
        TitleCase{"TagWithLineBreakBeforeAttribute", u"<title\r\n  data-x=1>Окна</title>"_qs,
                  u"Окна"_qs},
        TitleCase{"TagWithoutItsBracket", u"<title lang=ru"_qs, u""_qs},
        // "<titles>" or "<title-bar>" is another tag.
        TitleCase{"LongerTagName", u"<titles>a</titles><title-bar>b</title-bar><title>c</title>"_qs,
                  u"c"_qs},
        TitleCase{"ReferencesDecoded", u"<title>A &amp; B</title>"_qs, u"A & B"_qs},
        TitleCase{"DecimalReference", u"<title>Онлайн Бюро &#8212; Актуальные решения</title>"_qs,
                  u"Онлайн Бюро — Актуальные решения"_qs},
        TitleCase{"QuoteReferences", u"<title>A &quot;B&quot;</title>"_qs, u"A \"B\""_qs},
        // Decoded first: a tab, a line feed or a space from a reference is treated as written.
        TitleCase{"ReferencesThenLinesThenTrim", u"<title>&nbsp;a&#9;b&#10;c&#x20;</title>"_qs,
                  u"a b c"_qs},
        TitleCase{"EscapedTagStaysText", u"<title>&lt;b&gt;Окна&lt;/b&gt;</title>"_qs,
                  u"<b>Окна</b>"_qs},
        // The icons' titles in inline SVG are not the page's.
        TitleCase{"SvgIconBeforeTheTitle",
                  u"<svg class=\"i\"><title>Телефон</title><path d=\"M0\"/></svg>"
                  u"<title>Контакты</title>"_qs,
                  u"Контакты"_qs},
        TitleCase{"NestedSvgs",
                  u"<SVG><svg><title>a</title></svg><title>b</title></SVG><title>c</title>"_qs,
                  u"c"_qs},
        TitleCase{"OnlySvgTitles", u"<body><svg><title>Телефон</title></svg></body>"_qs, u""_qs},
        TitleCase{"TitleBeforeSvg", u"<title>a</title><svg><title>b</title></svg>"_qs, u"a"_qs},
        TitleCase{"UnclosedSvgHidesNothing", u"<svg><title>a</title>"_qs, u"a"_qs},
        TitleCase{"SvgsAndTitlesLookAlike", u"<svgs><title>a</title></svgs>"_qs, u"a"_qs},
        TitleCase{"FirstClosingTagEnds", u"<title>a <b>b</b> c</title>"_qs, u"a <b>b"_qs},
        TitleCase{"NoClosingTag", u"<title>Без конца"_qs, u""_qs},
        TitleCase{"NoTitle", u"<html><body>x</body></html>"_qs, u""_qs},
        TitleCase{"EmptyPage", u""_qs, u""_qs},
        TitleCase{"EmptyTitle", u"<title></title>"_qs, u""_qs},
        TitleCase{"ClosingTagBeforeTitleIgnored", u"</p><title>a</title>"_qs, u"a"_qs},
        TitleCase{"FirstTitleWins", u"<title>a</title><title>b</title>"_qs, u"a"_qs},
        TitleCase{"LineBreaksAndTabsBecomeSpaces", u"<title>a\r\nb\nc\rd\te</title>"_qs,
                  u"a  b c d e"_qs},
        TitleCase{"SpreadOverLinesAndTrimmed", u"<title>\r\n   Один\r\n   два  \r\n</title>"_qs,
                  u"Один     два"_qs},
        // Kept as written: the writers of the results quote the title.
        TitleCase{"QuotesAsWritten", u"<title>ООО \"Ромашка\"</title>"_qs, u"ООО \"Ромашка\""_qs},
        TitleCase{"ControlCharactersTrimmed", u"<title>\x01\x1f x \x7f</title>"_qs, u"x \x7f"_qs}),
    [](const testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

// The title must be found whether it stands before or after a long run of other text.
TEST(ExtractTitle, SeesTheWholePageHoweverLong) {
  // Here 400000 characters follow the title.
  const QString page = u"<title>Начало</title>"_qs + QString(400000, u'x');
  EXPECT_EQ(ExtractTitle(page), u"Начало"_qs);
  // Here the title is the last thing on the page, after 400000 characters.
  EXPECT_EQ(ExtractTitle(QString(400000, u'x') + u"<title>Конец</title>"_qs), u"Конец"_qs);
}

}  // namespace
