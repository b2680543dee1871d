/*
 * Tests visible_text::Read, which turns an HTML page into the text a reader would see and the
 * targets of its tel: links. Two parameterized suites give fixed pages: one checks only the text,
 * the other only the link list. Each case carries a name that becomes its test name. A randomized
 * test then builds pages from markup fragments. It checks that Read agrees on both outputs with
 * literal::ReadVisibleText, the step-by-step reference, and that the text is never longer than the
 * page.
 */
#include "harvest/visible_text.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <random>
#include <vector>

#include "literal/literal_rules.h"

namespace {

using visible_text::Read;

// One fixed page and the text expected from it. The name is handed to gtest as the instance name,
// so it must be unique within the suite and made only of letters, digits and underscores.
struct TextCase {
  const char* name;
  // Built with the _qs literal, which takes the literal's length rather than stopping at a NUL. So
  // a case like NulDropped really passes the embedded U+0000 to Read.
  QString page;
  QString text;  // what a reader sees: blocks on lines of their own
};

// Empty fixture: TestWithParam only supplies GetParam to the TEST_P below.
class VisibleTextTest : public testing::TestWithParam<TextCase> {};

// Compares the text alone: a case that also has tel: links does not fail here on them, since links
// are checked by TelephoneLinkTest.
TEST_P(VisibleTextTest, KeepsWhatAReaderSees) {
  EXPECT_EQ(Read(GetParam().page).text, GetParam().text);
}

// Expectations worth tracing. In HiddenElements, script, style, noscript, template, audio,
// datalist, noembed and noframes vanish without a trace, but object, canvas and video leave one
// space, giving "abcd e f g hil". In TagCutByTheEnd the attribute cut off by the end of the page
// is dropped, and the trailing space after "916" collapses away, leaving "a+7 916". In
// DeclarationsAndCData the CDATA ends at its first ">", so "y]]>c" is text.
INSTANTIATE_TEST_SUITE_P(
    Markup, VisibleTextTest,
    testing::Values(
        // Numbers that markup splits, as sites write them.
        TextCase{
            "InlineTagsJoinWithNothingBetween",
            u"<p>Тел.: <b>+7</b> 912 <span class=\"x\">345</span><i>67</i><strong>89</strong>"
            u"<font color=red>!</font><small>,</small><u>a</u><sup>2</sup><sub>b</sub><abbr>c"
            u"</abbr><label>d</label><nobr>e</nobr>f<wbr>g<a href=\"/\">h</a><em>i</em></p>"_qs,
            u"Тел.: +7 912 3456789!,a2bcdefghi"_qs},
        TextCase{"ReferencesDecoded",
                 u"8&nbsp;(812)&nbsp;555-66-77 &#43;7&#160;495 &#x2B;7 &amp; &laquo;Ок&raquo; "
                 u"&unknown; &"_qs,
                 u"8 (812) 555-66-77 +7\u00A0495 +7 & «Ок» &unknown; &"_qs},
        TextCase{"BlocksBackToBack",
                 u"<div>Тел.</div><div>8 916</div><p>a</p><p>b</p><table><tr><td>c</td><td>d</td>"
                 u"</tr><tr><th>e</th></tr></table><ul><li>f</li><li>g</li></ul><h1>h</h1>"
                 u"<h6>i</h6><section>j</section><header>k</header><footer>l</footer><address>m"
                 u"</address><article>n</article><nav>o</nav><hr>p<dl><dt>q</dt><dd>r</dd></dl>"
                 u"<select><option>s</option><option>t</option></select>"_qs,
                 u"Тел.\n8 916\na\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\ns\nt"_qs},
        TextCase{"LineBreaks", u"a<br>b<br/>c<BR >d</br>e<br><br>f"_qs, u"a\nb\nc\nd\ne\nf"_qs},
        TextCase{"WhitespaceCollapsed", u"  a \r\n\t b\f c  <p> d </p>  e  "_qs, u"a b c\nd\ne"_qs},
        TextCase{"EmbeddedThingsLeaveASpace",
                 u"a<img src=x.png>b<input value=\"8 916 123 45 67\">c<svg></svg>d<iframe>"
                 u"</iframe>e"_qs,
                 u"a b c d e"_qs},
        TextCase{"UnclosedTags", u"<p>a<p>b<b>8 916 <i>123<div>c"_qs, u"a\nb8 916 123\nc"_qs},
        TextCase{"LessThanSignsOfTheText",
                 u"3<5, a < b, x <- y, <<b>z</b>, <1>, <\u044f>, </ x>q, a</>b, <?php 1 ?>w, e<"_qs,
                 u"3<5, a < b, x <- y, <z, <1>, <\u044f>, q, ab, w, e<"_qs},
        TextCase{"EndTagOpenAtTheEnd", u"a</"_qs, u"a</"_qs},
        TextCase{"UpperCaseTags",
                 u"<DIV>a</DIV><SCRIPT>8 916 123 45 67</SCRIPT>b<Style>x</STYLE>c<P>d"_qs,
                 u"a\nbc\nd"_qs},
        TextCase{"GreaterThanInQuotedAttributes",
                 u"<a title=\"a>b\" data-x='c>d' href=/x/>text</a><p class=a>b>"_qs,
                 u"text\nb>"_qs},
        TextCase{"AttributesOddlyWritten",
                 u"<p =x a\"b=\"c\" d = 'e' f=g/ h/>1</p><p a=\"x\"b='y'c>2</p>"_qs, u"1\n2"_qs},
        TextCase{"TagCutByTheEnd", u"a<span class=\"phone\">+7 916 <b title='x"_qs, u"a+7 916"_qs},
        TextCase{"Comments",
                 u"a<!-- 8 916 123 45 67 -->b<!-->c<!--->d<!-- x --!>e<!-- - -- --->f"
                 u"<!---->g"_qs,
                 u"abcdefg"_qs},
        TextCase{"UnterminatedComment", u"a<!-- +7 916 123 45 67 <p>b"_qs, u"a"_qs},
        TextCase{"DeclarationsAndCData",
                 u"<!DOCTYPE html><?xml version=\"1.0\"?>a<![CDATA[8 916]]>b<![CDATA[x>y]]>c"_qs,
                 u"aby]]>c"_qs},
        TextCase{"ByteOrderMark", u"\uFEFF<p>a\uFEFFb</p>&#65279;c"_qs, u"ab\nc"_qs},
        TextCase{"NulDropped", u"a\0b<p>\0</p>c"_qs, u"ab\nc"_qs},
        TextCase{"HiddenElements",
                 u"<script>var t='+7 916 123 45 67';</script>a<style>.p{}</style>b<noscript>"
                 u"<img src=x></noscript>c<template><p>8 916</p></template>d<object data=x>"
                 u"fallback</object>e<canvas>no canvas</canvas>f<video>old</video>g<audio>x"
                 u"</audio>h<datalist><option>9</option></datalist>i<noembed>j</noembed>"
                 u"<noframes>k</noframes>l"_qs,
                 u"abcd e f g hil"_qs},
        TextCase{"RawTextEndsOnlyAtItsEndTag",
                 u"<script>a</scriptx>'</script'</script >b<script>c</SCRIPT>d<style>x</style"_qs,
                 u"bd"_qs},
        TextCase{"NestedHidersCounted",
                 u"<template>a<template>b</template>c</template>d<svg><svg>e</svg>f</svg>g"_qs,
                 u"d g"_qs},
        TextCase{"TitleAndTextareaHoldText",
                 u"<head><meta name=description content=\"+7 495 123-45-67\"><title>Окна "
                 u"&laquo;Север&raquo; <b></title><link rel=x></head><body><textarea><b>x</b> &amp;"
                 u"</textarea>y<xmp><i>&amp;</i></xmp></body>"_qs,
                 u"Окна «Север» <b>\n<b>x</b> & y\n<i>&amp;</i>"_qs},
        TextCase{
            "SvgDrawing",
            u"<svg viewBox=\"0 0 100 100\"><path d=\"M42.427-42.426 91 0 0 1 317-56\"/>"
            u"<text x=\"1\">47.597-13.342</text><title>Телефон</title></svg>8 (812) 555-66-77"_qs,
            u"8 (812) 555-66-77"_qs},
        TextCase{"SelfClosingSvg", u"a<svg/>b<math/>c<template/>d</template>e"_qs, u"a b ce"_qs},
        TextCase{"UnclosedSvgEndsAtTheNextBlock",
                 u"<svg><path d=\"M42.427-42.426\"><div>+7 495 123-45-67</div>"_qs,
                 u"+7 495 123-45-67"_qs},
        TextCase{"UnclosedSvgEndsAtAnInlineTagOfTheText",
                 u"<a><svg><use href=\"#i\"></a><span>8 916</span>"_qs, u"8 916"_qs},
        TextCase{"HtmlInsideForeignObjectStaysInTheSvg",
                 u"<svg><foreignObject><div>a</div></foreignObject><text>42.427</text></svg>b"_qs,
                 u"b"_qs},
        TextCase{"NoRawTextInsideSvg",
                 u"<svg><style>x</style><title/><script/>y</svg>z<title>t</title>"_qs, u"z\nt"_qs},
        TextCase{"CDataInsideSvg", u"<svg><![CDATA[ a>b <div> ]]></svg>c"_qs, u"c"_qs},
        TextCase{"MapWidget",
                 u"<p>Мы на карте:</p><iframe src=\"https://yandex.ru/map-widget/v1/?ll=37.617%2C"
                 u"55.755&z=17&pt=37.617,55.755\" width=\"100%\" height=\"400\" frameborder=\"0\">"
                 u"</iframe><p>Тел. 8 (495) 123-45-67</p>"_qs,
                 u"Мы на карте:\nТел. 8 (495) 123-45-67"_qs},
        TextCase{"Empty", u""_qs, u""_qs}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// One page and the tel: targets expected from it. Targets are kept in page order after character
// references and percent escapes are decoded, the outer spaces are trimmed and the slashes after
// "tel:" are dropped. An empty list means no telephone link.
struct LinkCase {
  const char* name;
  QString page;
  QStringList links;
};

// Empty fixture, as for VisibleTextTest, giving GetParam to the link test.
class TelephoneLinkTest : public testing::TestWithParam<LinkCase> {};

// QStringList equality, so both the order and the count of targets must match. A duplicate or a
// missing link fails, not just a different value.
TEST_P(TelephoneLinkTest, GathersTheTargets) {
  EXPECT_EQ(Read(GetParam().page).telephoneLinks, GetParam().links);
}

// What these cases pin down. Links inside hidden elements such as template are still gathered,
// while those in comments or script text are not. Only an a element's href counts, not link, title
// or data-href. The first href wins even when it has no value, so the second anchor yields
// nothing. An empty target after "tel:" or an attribute cut off by the page's end gives no link.
INSTANTIATE_TEST_SUITE_P(
    Links, TelephoneLinkTest,
    testing::Values(
        LinkCase{"AsWritten",
                 u"<a href=\"tel:+7 (495) 123-45-67\">x</a>"_qs,
                 {u"+7 (495) 123-45-67"_qs}},
        LinkCase{"PercentEscapes",
                 u"<a href=\"tel:%2B7%20(495)%20123-45-67\"></a>"_qs,
                 {u"+7 (495) 123-45-67"_qs}},
        LinkCase{"ReferencesSpacesAndSlashes",
                 u"<A class=x HREF=' TEL://8&#45;800-555-35-35 '>8</A>"_qs,
                 {u"8-800-555-35-35"_qs}},
        LinkCase{"LineBreakInsideTheScheme",
                 u"<a href=\"te\nl:+74951234567\"></a>"_qs,
                 {u"+74951234567"_qs}},
        LinkCase{"UnquotedAndInPageOrder",
                 u"<a href=tel:84951234567>a</a><p><a href=\"tel:+78432154888\">b</a>"_qs,
                 {u"84951234567"_qs, u"+78432154888"_qs}},
        // A browser keeps the first of two attributes of one name, even one without a value.
        LinkCase{"FirstHrefOnly",
                 u"<a href=\"tel:1234567\" href=\"tel:7654321\"></a><a href href=\"tel:5\"></a>"_qs,
                 {u"1234567"_qs}},
        LinkCase{"InsideHiddenParts",
                 u"<template><a href=\"tel:88005553535\"></a></template>"_qs,
                 {u"88005553535"_qs}},
        LinkCase{
            "NoTelephoneLinks",
            u"<a href=\"skype:+88002507345?call\">Skype</a><a href=\"mailto:a@b.ru\">m</a>"
            u"<link href=\"tel:+74951234567\"><a title=\"tel:1\" data-href=\"tel:2\">t</a>"
            u"<!-- <a href=\"tel:3\"> --><script>'<a href=\"tel:4\">'</script><a href=\"tel:\">"
            u"<a href=\"tel:5"_qs,
            {}}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// The pass and the step-by-step rendering give the same text and links on texts made of the
// pieces of markup that the rules tell apart.
TEST(VisibleText, ReadsAsTheStepByStepRules) {
  // Each fragment touches a distinct rule: half tags, quotes, partial references, comment and
  // CDATA delimiters, raw-text and foreign elements in mixed case, a lone surrogate and tel: links
  // with escapes. Joined at random, they also form tokens none holds alone. For example, "<" then
  // "a" reads as an "<a" start tag, and "&#" then "160" never forms because digits come only from
  // "8".
  const std::vector<QString> pieces = {u"<"_qs,
                                       u">"_qs,
                                       u"/"_qs,
                                       u"</"_qs,
                                       u"/>"_qs,
                                       u"<p>"_qs,
                                       u"</p>"_qs,
                                       u"<br>"_qs,
                                       u"</br>"_qs,
                                       u"<b>"_qs,
                                       u"</b>"_qs,
                                       u"<div"_qs,
                                       u"<span "_qs,
                                       u"<a "_qs,
                                       u"<A HREF="_qs,
                                       u"href"_qs,
                                       u"href="_qs,
                                       u"tel:"_qs,
                                       u"\"tel:+7 916"_qs,
                                       u"%20"_qs,
                                       u"%2"_qs,
                                       u"'"_qs,
                                       u"\""_qs,
                                       u"="_qs,
                                       u" "_qs,
                                       u"\t"_qs,
                                       u"\n"_qs,
                                       u"\r"_qs,
                                       u"\f"_qs,
                                       u"\0"_qs,
                                       u"\uFEFF"_qs,
                                       u"&"_qs,
                                       u"&nbsp;"_qs,
                                       u"&#160;"_qs,
                                       u"&amp;"_qs,
                                       u"&#x2B;"_qs,
                                       u"&#"_qs,
                                       u"<!--"_qs,
                                       u"-->"_qs,
                                       u"--!>"_qs,
                                       u"-"_qs,
                                       u"!"_qs,
                                       u"<!"_qs,
                                       u"<?"_qs,
                                       u"<![CDATA["_qs,
                                       u"]]>"_qs,
                                       u"<script>"_qs,
                                       u"</script>"_qs,
                                       u"</SCRIPT "_qs,
                                       u"<style"_qs,
                                       u"</style>"_qs,
                                       u"<title>"_qs,
                                       u"</title>"_qs,
                                       u"<textarea>"_qs,
                                       u"</textarea>"_qs,
                                       u"<xmp>"_qs,
                                       u"</xmp>"_qs,
                                       u"<iframe>"_qs,
                                       u"</iframe>"_qs,
                                       u"<noscript>"_qs,
                                       u"<svg>"_qs,
                                       u"<svg/>"_qs,
                                       u"</svg>"_qs,
                                       u"<SVG "_qs,
                                       u"<math>"_qs,
                                       u"</math>"_qs,
                                       u"<foreignObject>"_qs,
                                       u"</foreignobject>"_qs,
                                       u"<template>"_qs,
                                       u"</template>"_qs,
                                       u"<object>"_qs,
                                       u"</object>"_qs,
                                       u"<canvas/>"_qs,
                                       u"<img>"_qs,
                                       u"<td>"_qs,
                                       u"<li>"_qs,
                                       u"<h1>"_qs,
                                       u"<x-y>"_qs,
                                       u"<abcdefghijklmnopq>"_qs,
                                       u"a"_qs,
                                       u"я"_qs,
                                       u"8"_qs,
                                       u"+7 (495) 123-45-67"_qs,
                                       u"\U0001F600"_qs,
                                       u"\xD800"_qs,
                                       u"<a href=\"tel:+7%20916&#32;123\">"_qs,
                                       u"<a href='TEL://8(495)"_qs,
                                       u"<a href=tel:8"_qs};
  // Fixed seed, so a failing page comes back on every run. The ASSERTs print that page to
  // reproduce it.
  std::mt19937 rng(2024);
  // Zero is in range, so empty pages are among those checked.
  std::uniform_int_distribution<int> count(0, 30);
  // Bounds of uniform_int_distribution are inclusive, hence size minus one as the top index.
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  int links = 0;
  // Each round builds one page, reads it with both implementations and stops the test at the first
  // disagreement.
  for (int i = 0; i < 30000; ++i) {
    QString page;
    // The count is drawn once, when n is initialized, then counted down, so a page holds 0 to 30
    // fragments.
    for (int n = count(rng); n > 0; --n) page += pieces[pick(rng)];
    const visible_text::VisibleText visible = Read(page);
    // The reference reading of the same page. The test holds only if both give equal text and
    // equal link lists.
    const literal::VisibleText expected = literal::ReadVisibleText(page);
    ASSERT_EQ(visible.text, expected.text) << page.toStdString();
    ASSERT_EQ(visible.telephoneLinks, expected.telephoneLinks) << page.toStdString();
    // Tags vanish, references and whitespace shrink, and a block break stands in for markup at
    // least as long. So the text is expected never to outgrow the page. For a page of "a" alone,
    // both are one unit long.
    ASSERT_LE(visible.text.size(), page.size()) << page.toStdString();
    // Sums the links over all pages so the check below can tell whether link extraction was
    // exercised at all.
    links += int(visible.telephoneLinks.size());
  }
  // With pieces picked uniformly, only a few fragments start a tel: link. A threshold of over 100
  // across 30000 pages catches a change to the pieces or to Read that leaves the link comparison
  // checking empty lists only.
  EXPECT_GT(links, 100);  // the texts did hold telephone links
}

}  // namespace
