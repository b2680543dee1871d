/*
 * Specifies the link harvester by example: small helpers that judge an address, the cutting of
 * script, object and comment blocks, the anchor scan that yields each link with its visible text,
 * marker-based ordering, and CollectSiteLinks, whose cases show these rules acting together on one
 * page for one site. Most tables run each input through a function and through its plain rendering
 * in the literal namespace and demand equal results. Random tests join pieces from fixed fragment
 * lists under fixed seeds, so thousands of reproducible pages near the markers' boundaries must
 * give the same output from both renderings.
 */
#include "harvest/links.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

#include "literal/literal_rules.h"

// GoogleTest prints a failing PageLink through this overload, as the link and then the text in
// angle brackets, both converted to UTF-8, instead of a byte dump; it sits outside the anonymous
// namespace that holds the tests.
void PrintTo(const PageLink& anchor, std::ostream* os) {
  *os << "{" << anchor.link.toStdString() << " <" << anchor.text.toStdString() << ">}";
}

namespace {

// Builds a QString from a UTF-16 literal so the Cyrillic text in the tables stays readable in the
// source.
QString U(const char16_t* s) { return QString::fromUtf16(s); }

// Joins between zero and maxPieces fragments, each picked uniformly with repetition; both bounds
// are inclusive, so the empty text is a possible page. fragments must not be empty, as size() - 1
// would wrap. The same rng state always gives the same text, which keeps failures reproducible.
QString RandomText(std::mt19937& rng, const std::vector<QString>& fragments, int maxPieces) {
  std::uniform_int_distribution<int> pieces(0, maxPieces);
  std::uniform_int_distribution<size_t> pick(0, fragments.size() - 1);
  QString text;
  for (int n = pieces(rng); n > 0; --n) text += fragments[pick(rng)];
  return text;
}

// ---------------------------------------------------------------------------------------------
// Small functions

struct HostCase {
  // The address given to ExtractHost; host is the exact text it must return, with case, port and
  // user part as written.
  QString address;
  QString host;
};

// ExtractHost takes what follows the first "://" up to the next "/", so a query without a slash
// stays in the host and an address with no scheme is returned whole; nothing is lower-cased or
// split off.
TEST(ExtractHostTest, TakesTextBetweenSchemeAndNextSlash) {
  const HostCase cases[] = {
      {"https://Site.ru/path/x", "Site.ru"},
      {"https://site.ru", "site.ru"},
      {"http://user@site.ru:8080/p", "user@site.ru:8080"},
      {"https://site.ru?q=1", "site.ru?q=1"},
      {"site.ru/path", "site.ru/path"},  // no "://": the whole address
      {"https://", ""},
      {U(u"https://сайт.рф/контакты"), U(u"сайт.рф")},
  };
  for (const HostCase& c : cases)
    EXPECT_EQ(ExtractHost(c.address), c.host) << c.address.toStdString();
}

// LastPos takes the searched-for text first and the text to search second, and counts from 1: in
// "abab" the last "ab" starts at index 2, giving 3. An empty pattern or an empty text gives 0, the
// same as no match, so callers cannot tell these apart.
TEST(LastPosTest, CountsFromOneAndGivesZeroWhenAbsentOrEmpty) {
  EXPECT_EQ(LastPos(u"/", u"a/b/c"), 4);
  EXPECT_EQ(LastPos(u"ab", u"abab"), 3);
  EXPECT_EQ(LastPos(u"/", u"abc"), 0);
  EXPECT_EQ(LastPos(u"", u"abc"), 0);
  EXPECT_EQ(LastPos(u"/", u""), 0);
  EXPECT_EQ(LastPos(u"A", u"a"), 0);  // case-sensitive
}

// LooksLikePage judges only what follows the last "/" in the whole address, query included: a
// known page extension in any letter case, or no extension, makes a page, while others such as
// .png, .js or .shtml do not.
TEST(LooksLikePageTest, JudgesTheLastSegment) {
  const std::pair<const char*, bool> cases[] = {
      {"https://s.ru/about", true},
      {"https://s.ru/dir/", true},
      {"https://s.ru/page.html", true},
      {"https://s.ru/page.HTM", true},
      {"https://s.ru/index.php?id=3", true},
      {"https://s.ru/default.aspx", true},
      {"https://s.ru/logo.png", false},
      {"https://s.ru/app.min.js", false},
      {"https://s.ru/page.shtml", false},
      {"https://s.ru/index.php/logo.png", false},  // a .php directory does not count
      {"https://s.ru/a.b.php", true},              // extension part ".b.php"
      {"https://s.ru/list?sort=a/b.png", false},   // a "/" in the query counts
      {"nodots", true},
      {"no-slash.png", true},  // no "/": the segment is empty
  };
  for (const auto& [link, page] : cases) EXPECT_EQ(LooksLikePage(link), page) << link;
}

TEST(LooksLikePageTest, HostWithoutPathIsJudgedByItsName) {
  // "https://s.ru" has its last "/" before the host, so the host is the segment.
  EXPECT_FALSE(LooksLikePage("https://s.ru"));
  // "localhost" holds no dot, so like "nodots" it has no extension and counts as a page.
  EXPECT_TRUE(LooksLikePage("https://localhost"));
}

// IsAllowedLink rejects a link whose path or query holds an excluded word, in any letter case,
// after percent-decoding and reading "+" as a space; the host is never searched. Some words count
// only whole, so login inside catalogindex and basket inside basketball pass, while a digit or
// punctuation ends a word, which is why add2basket is rejected. Some entries carry a slash: /help/
// is rejected while /help is kept.
TEST(IsAllowedLinkTest, RejectsExcludedFragmentsAndPageWordsInAnyCase) {
  const std::pair<QString, bool> cases[] = {
      {"https://s.ru/about", true},
      {"https://s.ru/LOGIN.php", false},
      {"https://s.ru/catalogindex.php", true},  // "login" inside a word is no login page
      {"https://s.ru/personal/cart/", false},
      {"https://s.ru/cartridges/hp-85a.html", true},
      {"https://s.ru/add2basket.php?id=5", false},  // a digit is no letter
      {"https://s.ru/basketball", true},
      {"https://s.ru/korzina", false},
      {"https://s.ru/%D0%9A%D0%BE%D1%80%D0%B7%D0%B8%D0%BD%D0%B0/", false},  // "/Корзина/"
      {U(u"https://s.ru/корзина.php"), false},
      {"https://s.ru/vhod", false},
      {"https://s.ru/vhodnye-dveri/", true},
      {"https://s.ru/%D0%B2%D1%85%D0%BE%D0%B4%D0%BD%D1%8B%D0%B5-%D0%B4%D0%B2%D0%B5%D1%80%D0%B8/",
       true},  // "/входные-двери/"
      {"https://s.ru/user/signin", false},
      {"https://s.ru/poisk/?q=1", false},
      {"https://s.ru/%EF%EE%E8%F1%EA", false},  // "поиск" in Windows-1251
      {"https://s.ru/research.html", true},
      {"https://s.ru/index.php?route=checkout/cart", false},
      {"https://s.ru/index.php?route=product/search&tag=a", false},
      {"https://s.ru/oformlenie-zakaza", false},
      {"https://s.ru/catalog?q=a+search", false},  // "+" is a space
      {"https://poisk-dveri.ru/kontakty", true},   // the host is not judged by its words
      {"https://login.s.ru", true},
      {"https://s.ru/user/Register", false},
      {"https://s.ru/registration", false},
      {U(u"https://s.ru/registraсия"), false},  // Cyrillic es still present
      {U(u"https://s.ru/REGISTRAСИЯ"), false},  // folded, Cyrillic included
      {"https://s.ru/registrac", true},         // Latin c is not the fragment
      {"https://s.ru/%D1%80egistra%D1%81", true},
      {"https://s.ru/password-reset", false},
      {"https://s.ru/Auth/x", false},
      {"https://s.ru/help/", false},
      {"https://s.ru/help", true},
      {"https://s.ru/cart/", false},
      {"https://s.ru/cart.php", false},
      {"https://s.ru/my_cart.php", false},
      {"https://s.ru/checkout", false},
      {"https://s.ru/profile/1", false},
      {"https://s.ru/images/a", false},
      {"https://s.ru/account.php", false},
      {"https://s.ru/map.html", false},
      {"https://s.ru/sitemap", false},
      {"https://s.ru/search?q=1", false},
      {"https://s.ru/News/1", false},
      {"https://s.ru/newsletter", false},
      {"https://s.ru/contacts", true},
  };
  for (const auto& [link, allowed] : cases) {
    EXPECT_EQ(IsAllowedLink(link), allowed) << link.toStdString();
  }
}

// ---------------------------------------------------------------------------------------------
// Block removal

TEST(RemoveBlocksTest, CutsBlocksAsStated) {
  // A cut block leaves the ">" of its closing marker, so "a<script>x</script>b" becomes "a>b", and
  // a cut can join its two sides into a new marker that is cut in turn: in "<scr<scriptipt>x"
  // removing the inner "<script" forms another "<script", which leaves ">x".
  const std::pair<QString, QString> cases[] = {
      {"a<script>x</script>b", "a>b"},
      {"a<SCRIPT>x</Script>b", "a>b"},
      {"a<object>x</object>b", "a>b"},
      {"a<!--x-->b", "a>b"},
      {"a<!-->b", "a>b"},
      // Closing marker earlier than every opening one: only the opening markers go.
      {"</script>x<script>y<script>z", "</script>x>y>z"},
      {"</script><script><a href=\"/in\">x</a>", "</script>><a href=\"/in\">x</a>"},
      // Missing closing marker.
      {"a<script>b", "a>b"},
      {"a<!-- b", "a!-- b"},
      {"<<!--", "!--"},
      // A cut joins its two sides into new markers.
      {"<scr<scriptipt>x", ">x"},
      {"</scr<scriptipt>x", "</script>x"},
      // The ">" left by a block completes a closing marker before the next block, whose
      // opening marker alone is cut.
      {"</script<script>a</script>b<script>c</script>d", "</script>b>c</script>d"},
      {"--<!--x-->y<!--z-->w", "-->y!--z-->w"},
      // Script first, then comments.
      {"<!-- <script> -->x</script>y", "!-- >y"},
      {"", ""},
  };
  // Each row is also run through literal::RemoveBlocks, so both renderings must meet the same
  // table.
  for (const auto& [page, expected] : cases) {
    EXPECT_EQ(RemoveBlocks(page), expected) << page.toStdString();
    EXPECT_EQ(literal::RemoveBlocks(page), expected) << "plain rendering: " << page.toStdString();
  }
}

// Fragments are pieces of markers in several letter cases plus stray <, >, - and !, so random
// joins build split, nested and unclosed markers that a hand-written table cannot list.
TEST(RemoveBlocksTest, EqualsThePlainLoopOnRandomTexts) {
  const std::vector<QString> fragments = {
      "<script", "<SCRIPT",   "<sCrIpT",   "</script>", "</SCRIPT>",   "</Script>", "<scr",
      "ipt",     "</scr",     "ipt>",      "<s",        "cript",       "</",        "<object",
      "<OBJECT", "</object>", "</OBJECT>", "<obj",      "ect",         "ect>",      "</obj",
      "<!--",    "-->",       "--",        "<!",        "!",           "-",         "<",
      ">",       "a",         "X",         " ",         U(u"<ſcript"),  // long s folds to S
  };
  // A fixed seed keeps the 30000 pages the same on every run, so a failing page printed by
  // ASSERT_EQ can be replayed; ASSERT stops at the first mismatch rather than flooding the log.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 30000; ++round) {
    const QString page = RandomText(rng, fragments, 24);
    ASSERT_EQ(RemoveBlocks(page), literal::RemoveBlocks(page)) << page.toStdString();
  }
}

// ---------------------------------------------------------------------------------------------
// Anchor scan

const QString kBase = "https://s.ru/";

// Keeps only the link of each PageLink, in scan order, so tables that care about addresses can
// ignore the visible text.
QStringList LinksOf(const QList<PageLink>& anchors) {
  QStringList links;
  for (const PageLink& anchor : anchors) links.append(anchor.link);
  return links;
}

// The rows fix how an anchor is recognised: "<a " or "<A " followed by " href" or " HREF" exactly
// (mixed case, or a tab or line break before it, does not count), one space allowed before or
// after "=", and a value in double quotes, single quotes, or bare up to a space. " href" also
// matches the start of " hreflang", whose value is then read, and each "<a " that shares one span
// yields its own entry.
TEST(ExtractLinksTest, ReadsAnchorsAsStated) {
  const std::pair<QString, QStringList> cases[] = {
      {"<p>no anchors</p>", {}},
      {"<a href=\"/a\">x</a>", {"https://s.ru/a"}},
      {"<A HREF=\"/a\">x</A>", {"https://s.ru/a"}},
      {"<a Href=\"/a\">x</a>", {}},
      {"<a\thref=\"/a\">x</a>", {}},
      {"<a\nhref=\"/a\">x</a>", {}},
      {"<a hreflang=\"ru\" href=\"/x\">x</a>", {"https://s.ru/ru"}},
      {"<a href='/q'>x</a>", {"https://s.ru/q"}},
      {"<a href=/a b>x</a>", {"https://s.ru/a"}},
      {"<a href=/a\nb>x</a>", {"https://s.ru/ab"}},
      {"<a href=\" \r\n \">x</a><a href=\"/b\">y</a>", {"https://s.ru/b"}},
      {"<a href=\"/x>x</a>", {}},  // closing quote missing in the span
      {"<a href =\"/x\">x</a>", {"https://s.ru/x"}},
      {"<a href= \"/x\">x</a>", {"https://s.ru/x"}},
      {"<a href=  \"/x\">x</a>", {}},  // only one space is skipped
      {"<a href=/x</a", {}},           // no ">" in the span
      {"<a href=\"/x\">", {}},         // no "</a"
      {"<a x></a> href=\"/z\">", {}},  // " href" after the span
      {"<a href></a>=\"/z\">", {}},    // "=" after the span
      {"<a href=\"/1\"><a href=\"/2\"></a>", {"https://s.ru/1", "https://s.ru/2"}},
      {"<a <a href=\"/x\"></a>", {"https://s.ru/x", "https://s.ru/x"}},
      // Skipped schemes, tested before trimming.
      {"<a href=\"javascript:go()\">x</a><a href=\"MailTo:a@s.ru\">x</a>"
       "<a href=\"tel:+7\">x</a><a href=\"ftp:x\">x</a><a href=\"sip:x\">x</a>"
       "<a href=\"callto:x\">x</a><a href=\"skype:x\">x</a><a href=\"feed:x\">x</a>",
       {}},
      {"<a href=\" javascript:void\">x</a>", {}},  // trimmed first
      // Resolution against the site root.
      {"<a href=\"a/b\">1</a><a href=\"/a/b\">2</a><a href=\"./a/b\">3</a>",
       {"https://s.ru/a/b", "https://s.ru/a/b", "https://s.ru/a/b"}},
      {"<a href=\"//other.com/p\">x</a>", {"https://s.ru//other.com/p"}},
      {"<a href=\"../up\">1</a><a href=\".\">2</a><a href=\".hidden\">3</a>",
       {"../up", ".", ".hidden"}},
      {"<a href=\"http://o.com/p\">1</a><a href=\"HTTP://o.com/p\">2</a>",
       {"http://o.com/p", "http://o.com/p"}},
      {"<a href=\"news.php?a=1&amp;b=2\">x</a>", {"https://s.ru/news.php?a=1&b=2"}},
  };
  // out starts with a stale entry that must not survive, so ExtractLinks replaces the list rather
  // than appending; the literal rendering returns its list, which must equal out entry by entry,
  // visible text included.
  for (const auto& [page, expected] : cases) {
    QList<PageLink> out{{"stale", {}}};
    ExtractLinks(page, kBase, out);
    EXPECT_EQ(LinksOf(out), expected) << page.toStdString();
    EXPECT_EQ(literal::ExtractLinks(page, kBase), out) << "plain rendering: " << page.toStdString();
  }
}

// Values as the pages write them, read as a browser reads them.
TEST(ExtractLinksTest, ReadsValuesAsABrowserDoes) {
  const std::pair<QString, QStringList> cases[] = {
      // "\" is "/" in the address, up to the query.
      {R"(contacts\index.html)", {"https://s.ru/contacts/index.html"}},
      {R"(\kontakty\)", {"https://s.ru/kontakty/"}},
      {R"(.\price.php)", {"https://s.ru/price.php"}},
      {R"(https:\\s.ru\about)", {"https://s.ru/about"}},
      {R"(/find.php?path=a\b)", {R"(https://s.ru/find.php?path=a\b)"}},
      {R"(/a\b#c\d)", {R"(https://s.ru/a/b#c\d)"}},
      {"/a&#92;b", {"https://s.ru/a/b"}},
      // Spaces around the value are trimmed, tabs and line breaks taken out, the rest "%20".
      {" \t/about\r\n ", {"https://s.ru/about"}},
      {"/nashi kontakty.html", {"https://s.ru/nashi%20kontakty.html"}},
      {"/price list.php?q=a b", {"https://s.ru/price%20list.php?q=a%20b"}},
      {"/a&nbsp;b", {"https://s.ru/a%20b"}},
      {"/con\ttacts", {"https://s.ru/contacts"}},
      // Only http and https are requested; the scheme is written in lower case.
      {"viber://chat?number=%2B79161234567", {}},
      {"whatsapp://send?phone=79161234567", {}},
      {"tg://resolve?domain=firm", {}},
      {"skype:firm?call", {}},
      {"sms:+79161234567", {}},
      {"callto:+74951234567", {}},
      {"intent://send/79161234567#Intent;scheme=smsto;package=com.whatsapp;end", {}},
      {"data:text/html;base64,PGE+", {}},
      {"VIBER://chat", {}},
      {"ms-settings:x", {}},
      {" JavaScript:void(0)", {}},
      {"javascript&#58;void(0)", {}},  // decoded first, as a browser does
      {"HTTP://s.ru/p", {"http://s.ru/p"}},
      {"Https://s.ru/q", {"https://s.ru/q"}},
      // No scheme: relative, as before.
      {"http-info.html", {"https://s.ru/http-info.html"}},
      {"12:30.html", {"https://s.ru/12:30.html"}},
      {"/a:b", {"https://s.ru/a:b"}},
  };
  // Only the value changes between rows: each is wrapped in one double-quoted anchor and scanned
  // into an empty list, so any entry comes from that value alone.
  for (const auto& [value, expected] : cases) {
    const QString page = "<a href=\"" + value + "\">x</a>";
    QList<PageLink> out;
    ExtractLinks(page, kBase, out);
    EXPECT_EQ(LinksOf(out), expected) << page.toStdString();
    EXPECT_EQ(literal::ExtractLinks(page, kBase), out) << "plain rendering: " << page.toStdString();
  }
}

// Each expected PageLink pairs the resolved link with the anchor's text: tags dropped, references
// decoded and spaces collapsed, up to the anchor's end or the next anchor's start. Attributes
// after the value belong to the opening tag and never to the text.
TEST(ExtractLinksTest, TakesEachAnchorsVisibleText) {
  struct Case {
    const char* what;
    QString page;
    QList<PageLink> expected;
  };
  const Case cases[] = {
      {"a menu whose tags follow each other with no break",
       U(u"<ul class=\"menu\"><li><a href=\"/\">Главная</a></li><li><a href=\"/o-kompanii/\">"
         u"О компании</a></li><li class=\"active\"><a href=\"page3.html\"><b>Контакты</b>"
         u"</a></li></ul>"),
       {{"https://s.ru/", U(u"Главная")},
        {"https://s.ru/o-kompanii/", U(u"О компании")},
        {"https://s.ru/page3.html", U(u"Контакты")}}},
      {"text in nested tags, an SVG icon beside it",
       U(u"<a class=\"nav\" href=\"/kontakty\"><svg width=\"16\" viewBox=\"0 0 16 16\">"
         u"<path d=\"M0 0h16v16H0z\"/></svg>\n  <span><b>Как</b>&nbsp;проехать</span></a>"),
       {{"https://s.ru/kontakty", U(u"Как проехать")}}},
      {"attributes after the value are no text",
       U(u"<a href=\"/p\" title=\"Контакты\" class=\"btn\">Написать нам</a>"
         u"<a href=/q data-x=1>Q</a>"),
       {{"https://s.ru/p", U(u"Написать нам")}, {"https://s.ru/q", "Q"}}},
      {"the next anchor ends an unclosed one",
       U(u"<a href=\"/a\">Один<a href=\"/b\">Два</a>"),
       {{"https://s.ru/a", U(u"Один")}, {"https://s.ru/b", U(u"Два")}}},
      {"anchors nested in one span: the text is the last one's",
       U(u"<a <a href=\"/x\">Контакты</a>"),
       {{"https://s.ru/x", ""}, {"https://s.ru/x", U(u"Контакты")}}},
      {"capital anchor", U(u"<A HREF=\"/x\">Реквизиты</A>"), {{"https://s.ru/x", U(u"Реквизиты")}}},
      {"no text",
       "<a href=\"/img\"><img src=\"/logo.png\" alt=\"Logo\"></a>",
       {{"https://s.ru/img", ""}}},
      {"a value that runs past the next anchor has no text",
       "<a href=\"/x <a \">y</a>",
       {{"https://s.ru/x%20<a", ""}}},
  };
  // Comparing whole PageLink lists checks link, text and order together; the literal rendering
  // must match out exactly.
  for (const Case& c : cases) {
    QList<PageLink> out;
    ExtractLinks(c.page, kBase, out);
    EXPECT_EQ(out, c.expected) << c.what;
    EXPECT_EQ(literal::ExtractLinks(c.page, kBase), out) << "plain rendering: " << c.what;
  }
}

// LinkText turns an anchor's inner markup into the text a reader sees: tags, comments and
// processing instructions go without leaving a space, and runs of white space, no-break spaces
// included, collapse to one space with both ends trimmed.
TEST(LinkTextTest, RemovesTagsDecodesAndCollapses) {
  const std::pair<QString, QString> cases[] = {
      {"", ""},
      {U(u"Кон<b>так</b>ты"), U(u"Контакты")},  // tags leave no space
      {U(u"\r\n\t <i class=\"icon\"></i> Где\u00A0купить \n"), U(u"Где купить")},
      {U(u"Как&nbsp;&nbsp;проехать"), U(u"Как проехать")},
      {U(u"Где&#160;купить"), U(u"Где купить")},
      {U(u"&mdash; О&nbsp;нас &raquo;"), U(u"— О нас »")},
      {"&lt;b&gt;", "<b>"},  // references are decoded after the tags are gone
      {"a < b", "a < b"},    // "<" and a space is text
      {"1<2", "1<2"},
      {"<!-- x -->Text<?php ?>", "Text"},
      {"Text<br", "Text"},  // a tag without its ">" runs to the end
      {"<svg><title>phone</title></svg>", "phone"},
  };
  for (const auto& [content, expected] : cases) {
    EXPECT_EQ(LinkText(content), expected) << content.toStdString();
    EXPECT_EQ(literal::LinkText(content), expected) << "plain rendering: " << content.toStdString();
  }
}

// Fragments for the random scan: anchor openings and closings in both cases, each spelling of href
// including hreflang, quotes and spacing around "=", references, schemes with and without a
// leading space, backslash, tab and no-break space, so random joins reach the value reader's edge
// cases.
const std::vector<QString> kScanFragments = {
    "<a ",   "<A ",   "<a",        "</a",         "</A",          "</a>",  ">",      " href",
    " HREF", " Href", " hreflang", "=",           " = ",          "\"",    "'",      " ",
    "  ",    "x",     "/p",        ".",           "./",           "..",    "\n",     "\r\n",
    "&amp;", "&",     "&#65;",     "javascript:", " javascript:", "http",  "HTTP",   "mailto:",
    "#",     ".php",  "<",         "/",           "\\",           "\t",    "viber:", "https:",
    "?",     "<b>",   "</b>",      "<svg",        "&nbsp;",       "&#92;", "\u00A0", "c1+-:",
};

// 30000 pages of up to 30 fragments under a fixed seed; out and the literal scan must agree on
// links and texts for each.
TEST(ExtractLinksTest, EqualsThePlainScanOnRandomTexts) {
  std::mt19937 rng(7771);
  for (int round = 0; round < 30000; ++round) {
    const QString page = RandomText(rng, kScanFragments, 30);
    QList<PageLink> out;
    ExtractLinks(page, kBase, out);
    ASSERT_EQ(out, literal::ExtractLinks(page, kBase)) << page.toStdString();
  }
}

// ---------------------------------------------------------------------------------------------
// Priority order

TEST(OrderByPriorityTest, MovesEntriesWithAMarkerInTheDecodedPathFirst) {
  // OrderByPriority reorders the queue in place: entries whose decoded path holds any non-empty
  // marker, in any letter case, move to the front, and both groups keep their order. The path is
  // what follows the host, cut at the first raw "&", then percent-decoded as UTF-8 or, failing
  // that, as Windows-1251, with "+" read as a space and a malformed escape kept as it stands.
  struct Case {
    const char* what;
    QStringList queue;
    QStringList markers;
    QStringList expected;
  };
  const Case cases[] = {
      {"no markers keep page order",
       {"https://s.ru/b", "https://s.ru/a"},
       {},
       {"https://s.ru/b", "https://s.ru/a"}},
      {"stable split",
       {"https://s.ru/1", "https://s.ru/price-2", "https://s.ru/3", "https://s.ru/price-4"},
       {"price"},
       {"https://s.ru/price-2", "https://s.ru/price-4", "https://s.ru/1", "https://s.ru/3"}},
      {"Cyrillic marker, percent-encoded UTF-8 path",
       {"https://s.ru/about", "https://s.ru/%D0%BA%D0%BE%D0%BD%D1%82%D0%B0%D0%BA%D1%82%D1%8B"},
       {U(u"контакт")},
       {"https://s.ru/%D0%BA%D0%BE%D0%BD%D1%82%D0%B0%D0%BA%D1%82%D1%8B", "https://s.ru/about"}},
      {"bytes that are not UTF-8 read as Windows-1251",
       {"https://s.ru/a", "https://s.ru/%EA%EE%ED"},
       {U(u"кон")},
       {"https://s.ru/%EA%EE%ED", "https://s.ru/a"}},
      {"marker only after the first ampersand does not count",
       {"https://s.ru/p?x=1&y=price", "https://s.ru/q"},
       {"price"},
       {"https://s.ru/p?x=1&y=price", "https://s.ru/q"}},
      {"encoded ampersand does not stop the path",
       {"https://s.ru/q", "https://s.ru/p?x=1%26y=price"},
       {"price"},
       {"https://s.ru/p?x=1%26y=price", "https://s.ru/q"}},
      {"plus is a space",
       {"https://s.ru/q", "https://s.ru/a+b"},
       {"a b"},
       {"https://s.ru/a+b", "https://s.ru/q"}},
      {"malformed escape keeps its percent sign",
       {"https://s.ru/q", "https://s.ru/100%zz", "https://s.ru/x%4"},
       {"%zz", "%4"},
       {"https://s.ru/100%zz", "https://s.ru/x%4", "https://s.ru/q"}},
      {"two markers, one entry",
       {"https://s.ru/q", "https://s.ru/price-contacts"},
       {"price", "contacts"},
       {"https://s.ru/price-contacts", "https://s.ru/q"}},
      {"markers match in any letter case, Cyrillic included; an empty one matches nothing",
       {"https://s.ru/x", "https://s.ru/Price",
        "https://s.ru/%D0%9A%D0%BE%D0%BD%D1%82%D0%B0%D0%BA%D1%82%D1%8B.htm", "https://s.ru/y"},
       {"pRICE", U(u"контакт"), ""},
       {"https://s.ru/Price", "https://s.ru/%D0%9A%D0%BE%D0%BD%D1%82%D0%B0%D0%BA%D1%82%D1%8B.htm",
        "https://s.ru/x", "https://s.ru/y"}},
      {"the host is not part of the path",
       {"https://price.ru/x", "https://s.ru/price"},
       {"price"},
       {"https://s.ru/price", "https://price.ru/x"}},
      {"no path from position 9 on",
       {"https://s.ru", "http://a/price"},
       {"price"},
       {"http://a/price", "https://s.ru"}},
  };
  for (const Case& c : cases) {
    QStringList queue = c.queue;
    OrderByPriority(queue, c.markers);
    EXPECT_EQ(queue, c.expected) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// The whole harvest

const SiteOrigin kS{"https", "s.ru"};

// SiteOriginOf lower-cases the scheme, falls back to https when the address has no "://", and
// keeps the host in its written case with any port, turning a non-ASCII name into its
// ASCII-compatible form.
TEST(SiteOriginOfTest, TakesTheSchemeAndTheEncodedHost) {
  struct Case {
    QString address;
    QString scheme;
    QString host;
  };
  const Case cases[] = {
      {"https://s.ru/a/b", "https", "s.ru"},
      {"http://s.ru", "http", "s.ru"},
      {"HTTP://S.ru/", "http", "S.ru"},
      {"httpfoo", "https", "httpfoo"},
      {U(u"https://сайт.рф"), "https", "xn--80aswg.xn--p1ai"},
      {U(u"http://www.сайт.рф:8080/контакты"), "http", "www.xn--80aswg.xn--p1ai:8080"},
  };
  for (const Case& c : cases) {
    const SiteOrigin site = SiteOriginOf(c.address);
    EXPECT_EQ(site.scheme, c.scheme) << c.address.toStdString();
    EXPECT_EQ(site.host, c.host) << c.address.toStdString();
  }
}

// The rows show the filter CollectSiteLinks applies: other sites go, but a host that ends in the
// site's host (subdomains, and even bus.ru for s.ru) stays, while a different letter case does not
// match; for a www site the bare host also matches. The home page is dropped in every form, as are
// parent-relative links that do not hold the host, non-pages, excluded words, and duplicates that
// differ only in case or fragment, the first spelling winning.
TEST(CollectSiteLinksTest, FillsTheQueueWithSameSitePages) {
  struct Case {
    const char* what;
    SiteOrigin site;
    QString page;
    QStringList markers;
    QStringList expected;
  };
  // contacts is the raw Cyrillic path as a page writes it, and contactsEncoded the percent-encoded
  // UTF-8 form the queue must hold, so rows can assert that harvested paths are encoded for the
  // request.
  const QString contacts = U(u"/контакты");
  const QString contactsEncoded = "/%D0%BA%D0%BE%D0%BD%D1%82%D0%B0%D0%BA%D1%82%D1%8B";
  const Case cases[] = {
      {"no anchors", kS, "<html><p>text</p></html>", {}, {}},
      {"only other hosts",
       kS,
       "<a href=\"https://o.com/a\">1</a><a href=\"http://x.org/\">2</a>",
       {},
       {}},
      {"capital anchor", kS, "<A HREF=\"/about\">x</A>", {}, {"https://s.ru/about"}},
      {"leading space before javascript: is trimmed, and the scheme skipped",
       kS,
       "<a href=\" javascript:void\">x</a>",
       {},
       {}},
      {"relative, rooted and ./ forms give one entry",
       kS,
       "<a href=\"dir/p\">1</a><a href=\"/dir/p\">2</a><a href=\"./dir/p\">3</a>",
       {},
       {"https://s.ru/dir/p"}},
      {"scheme-relative becomes a path",
       kS,
       "<a href=\"//o.com/p\">x</a>",
       {},
       {"https://s.ru//o.com/p"}},
      {"parent reference dropped unless it holds the host",
       kS,
       "<a href=\"../p\">1</a><a href=\"../s.ru/p\">2</a>",
       {},
       {"../s.ru/p"}},
      {"http link of the host, subdomain, longer name; other case dropped",
       kS,
       "<a href=\"http://s.ru/a\">1</a><a href=\"https://m.s.ru/b\">2</a>"
       "<a href=\"https://bus.ru/c\">3</a><a href=\"https://S.RU/d\">4</a>",
       {},
       {"http://s.ru/a", "https://m.s.ru/b", "https://bus.ru/c"}},
      {"www host",
       SiteOrigin{"https", "www.s.ru"},
       "<a href=\"https://s.ru/a\">1</a><a href=\"https://s.ru/\">2</a>"
       "<a href=\"https://www.s.ru/\">3</a><a href=\"http://www.s.ru/\">4</a>"
       "<a href=\"/\">5</a><a href=\"#top\">6</a>",
       {},
       {"https://s.ru/a"}},
      {"the root's index page in any form is the home page; look-alikes are pages",
       kS,
       "<a href=\"/index.html\">1</a><a href=\"/INDEX.HTM\">2</a><a "
       "href=\"http://s.ru/index.php\">3</a>"
       "<a href=\"https://www.s.ru/Default.aspx\">4</a><a href=\"http://s.ru/\">5</a>"
       "<a href=\"/index.html?page=2\">6</a><a href=\"/catalog/index.html\">7</a>"
       "<a href=\"https://bus.ru/index.html\">8</a><a href=\"/index.html#top\">9</a>",
       {},
       {"https://s.ru/index.html?page=2", "https://s.ru/catalog/index.html",
        "https://bus.ru/index.html"}},
      {"without www the short host does not widen the test",
       kS,
       "<a href=\"https://www.s.ru/a\">1</a><a href=\"https://other.ru/s.r\">2</a>",
       {},
       {"https://www.s.ru/a"}},
      {"fragment cut, then duplicates ignoring case",
       kS,
       "<a href=\"/About#team\">1</a><a href=\"/about\">2</a><a href=\"/ABOUT#x\">3</a>",
       {},
       {"https://s.ru/About"}},
      {"pages only, excluded fragments dropped",
       kS,
       "<a href=\"/index.php/logo.png\">1</a><a href=\"/docs/\">2</a><a href=\"/login\">3</a>"
       "<a href=\"/news/1.html\">4</a><a href=\"/a.htm\">5</a>",
       {},
       {"https://s.ru/docs/", "https://s.ru/a.htm"}},
      {"anchors in scripts and comments are not harvested",
       kS,
       "<script>d('<a href=\"/s\">x</a>')</script><!-- <a href=\"/c\">y</a> -->"
       "<a href=\"/ok\">z</a>",
       {},
       {"https://s.ru/ok"}},
      {"closing script marker first: anchors in scripts are harvested",
       kS,
       "</script><script>d('<a href=\"/s\">x</a>')",
       {},
       {"https://s.ru/s"}},
      {"unclosed comment", kS, "<!-- <a href=\"/c\">y</a>", {}, {"https://s.ru/c"}},
      {"path encoded for the request, Cyrillic marker first",
       kS,
       "<a href=\"/about\">1</a><a href=\"" + contacts + "\">2</a>",
       {U(u"контакт")},
       {"https://s.ru" + contactsEncoded, "https://s.ru/about"}},
      {"http site: relative links take http, and its root is its home page",
       SiteOrigin{"http", "s.ru"},
       "<a href=\"/kontakty\">1</a><a href=\"about.html\">2</a><a href=\"./price\">3</a>"
       "<a href=\"/\">4</a><a href=\"http://s.ru/\">5</a><a href=\"https://s.ru/\">6</a>"
       "<a href=\"https://s.ru/tls\">7</a>",
       {},
       {"http://s.ru/kontakty", "http://s.ru/about.html", "http://s.ru/price", "https://s.ru/tls"}},
      {"Cyrillic host: links in either form reach its pages",
       SiteOriginOf(U(u"https://сайт.рф")),
       "<a href=\"" + contacts + "\">1</a><a href=\"https://" + U(u"сайт.рф") +
           "/about\">2</a><a href=\"https://xn--80aswg.xn--p1ai/price\">3</a>"
           "<a href=\"https://" +
           U(u"сайт.рф") + "/\">4</a><a href=\"https://" + U(u"другой.рф") + "/x\">5</a>",
       {},
       {"https://xn--80aswg.xn--p1ai" + contactsEncoded, "https://xn--80aswg.xn--p1ai/about",
        "https://xn--80aswg.xn--p1ai/price"}},
      {"Cyrillic www host over http",
       SiteOriginOf(U(u"http://www.сайт.рф")),
       "<a href=\"http://" + U(u"сайт.рф") + "/a\">1</a><a href=\"http://" + U(u"сайт.рф") +
           "/\">2</a><a href=\"/b\">3</a>",
       {},
       {"http://xn--80aswg.xn--p1ai/a", "http://www.xn--80aswg.xn--p1ai/b"}},
      {"empty host matches no link",
       SiteOrigin{"https", ""},
       "<a href=\"/a\">1</a><a href=\"https://o.ru/b\">2</a>",
       {},
       {}},
  };
  // The queue starts with an entry from an earlier site that must be gone afterwards, so
  // CollectSiteLinks replaces the queue instead of appending to it.
  for (const Case& c : cases) {
    QStringList queue{"left from the site before"};
    CollectSiteLinks(c.site, c.page, c.markers, queue);
    EXPECT_EQ(queue, c.expected) << c.what;
  }
}

// A small firm's home page as such sites are written: a menu whose tags follow each other with
// no break, the contacts page named "page3.html" and found by its text after five other links,
// messenger and phone links beside the firm's own, shop and account links, "\" paths and a
// raw space.
TEST(CollectSiteLinksTest, TakesAFirmsHomePageAsABrowserReadsIt) {
  // Expected order below: page3.html and docs/rekvizity.html come first because their texts hold
  // the markers, and the rest follow in page order. Dropped are the cart, the account link whose
  // text is Вход, the search link, the home page and every link whose scheme is neither http nor
  // https; the backslash, the spaces around garantii and the raw space in foto galereya are read
  // as a browser reads them.
  const QString page =
      U(u"<!DOCTYPE html><html><head><title>ООО «Ромашка»</title></head><body><header>"
        u"<div class=\"top\"><a href=\"/personal/cart/\"><svg class=\"i\"><use href=\"#cart\"/>"
        u"</svg>Корзина <span>(0)</span></a><a href=\"/lk/\" class=\"enter\">Вход</a>"
        u"<a href=\"catalog/?q=\">Поиск</a></div>"
        u"<nav><ul class=\"menu\"><li><a href=\"/\">Главная</a></li><li><a href=\"catalog.html\">"
        u"Каталог</a></li><li><a href=\"uslugi.html\"><span>Услуги</span></a></li>"
        u"<li><a href=\"price.php\">Цены</a></li><li><a href=\"dostavka.html\">Доставка</a></li>"
        u"<li><a href=\"otzyvy.html\">Отзывы</a></li><li><a href=\"page3.html\"><b>Контакты</b>"
        u"</a></li></ul></nav></header>"
        u"<div class=\"messengers\"><a href=\"viber://chat?number=%2B79161234567\"><svg><path "
        u"d=\"M1 1\"/></svg></a><a href=\"whatsapp://send?phone=79161234567\">WhatsApp</a>"
        u"<a href=\"tg://resolve?domain=romashka\">Telegram</a><a href=\"skype:romashka?call\">"
        u"Skype</a><a href=\"sms:+79161234567\">SMS</a><a href=\"callto:+74951234567\">Позвонить"
        u"</a><a href=\"intent://send/79161234567#Intent;scheme=smsto;end\">WA</a>"
        u"<a href=\"data:text/html,x\">x</a><a href=\"tel:+74951234567\">+7 (495) 123-45-67</a>"
        u"<a href=\"mailto:info@romashka.ru\">info@romashka.ru</a></div>"
        u"<main><a href=\"docs\\rekvizity.html\">Реквизиты</a><a href=\" /garantii.html \">"
        u"Гарантии</a><a href=\"/foto galereya.html\">Фото</a></main></body></html>");
  const QStringList markers = {U(u"контакт"), U(u"реквизит")};
  QStringList queue;
  CollectSiteLinks(kS, page, markers, queue);
  EXPECT_EQ(queue, (QStringList{"https://s.ru/page3.html", "https://s.ru/docs/rekvizity.html",
                                "https://s.ru/catalog.html", "https://s.ru/uslugi.html",
                                "https://s.ru/price.php", "https://s.ru/dostavka.html",
                                "https://s.ru/otzyvy.html", "https://s.ru/garantii.html",
                                "https://s.ru/foto%20galereya.html"}));
  // The same page and markers run through the literal rendering must give the very same queue.
  EXPECT_EQ(queue, literal::CollectSiteLinks(kS, page, markers));
}

// Markers are matched against each anchor's visible text as well as the decoded path; a link
// counts as marked if any of its anchors is, yet it keeps the place of its first accepted anchor.
TEST(CollectSiteLinksTest, PutsLinksWhoseTextHoldsAMarkerFirst) {
  struct Case {
    const char* what;
    QString page;
    QStringList markers;
    QStringList expected;
  };
  const Case cases[] = {
      {"a marker in the text in any letter case",
       U(u"<a href=\"/p1\">Отзывы</a><a href=\"/p2\">КОНТАКТЫ</a><a href=\"/p3\">About Us</a>"),
       {U(u"контакт"), "about"},
       {"https://s.ru/p2", "https://s.ru/p3", "https://s.ru/p1"}},
      {"a later anchor of the same link marks it, which keeps its first place",
       U(u"<a href=\"/p1\">a</a><a href=\"/p2\">b</a><a href=\"/p3\">c</a>"
         u"<a href=\"/P3#map\">Контакты</a><a href=\"/p2\">Контакты</a>"),
       {U(u"контакт")},
       {"https://s.ru/p2", "https://s.ru/p3", "https://s.ru/p1"}},
      {"the marker in the address or in the text, both groups in link order",
       U(u"<a href=\"/a\">a</a><a href=\"/b\">Контакты</a><a href=\"/kontakty\">c</a>"),
       {U(u"контакт"), "kontakt"},
       {"https://s.ru/b", "https://s.ru/kontakty", "https://s.ru/a"}},
      {"only the visible text counts, not a title",
       U(u"<a href=\"/p1\" title=\"Контакты\">Написать нам</a><a href=\"/p2\">Контакты</a>"),
       {U(u"контакт")},
       {"https://s.ru/p2", "https://s.ru/p1"}},
      {"a marker of several words, the text collapsed",
       U(u"<a href=\"/p1\">x</a><a href=\"/p2\"><span>Как</span>&nbsp;\n  проехать</a>"),
       {U(u"как проехать")},
       {"https://s.ru/p2", "https://s.ru/p1"}},
      {"an empty marker marks nothing",
       U(u"<a href=\"/p1\">x</a><a href=\"/p2\">y</a>"),
       {""},
       {"https://s.ru/p1", "https://s.ru/p2"}},
      {"the home page is never taken, whatever its text",
       U(u"<a href=\"/index.php\">Контакты</a><a href=\"/p\">p</a>"),
       {U(u"контакт")},
       {"https://s.ru/p"}},
      {"nested anchors sharing one value: the text of any of them marks the link",
       U(u"<a href=\"/a\">a</a><a <a <a href=\"/b\">Контакты</a>"),
       {U(u"контакт")},
       {"https://s.ru/b", "https://s.ru/a"}},
  };
  // Each row starts from an empty queue and is checked against both the table and the literal
  // rendering.
  for (const Case& c : cases) {
    QStringList queue;
    CollectSiteLinks(kS, c.page, c.markers, queue);
    EXPECT_EQ(queue, c.expected) << c.what;
    EXPECT_EQ(literal::CollectSiteLinks(kS, c.page, c.markers), c.expected)
        << "plain rendering: " << c.what;
  }
}

// Pages are dropped by excluded words in the path, in English, transliterated or in Cyrillic, or
// in an anchor's visible text.
TEST(CollectSiteLinksTest, LeavesCartLoginAndSearchPagesOut) {
  struct Case {
    const char* what;
    QString page;
    QStringList expected;
  };
  const Case cases[] = {
      {"by the path, in English, transliterated and in Russian",
       U(u"<a href=\"/cart.php\">1</a><a href=\"/basket/\">2</a><a href=\"/korzina\">3</a>"
         u"<a href=\"/корзина/\">4</a><a href=\"/user/login\">5</a><a href=\"/vhod.html\">6</a>"
         u"<a href=\"/вход\">7</a><a href=\"/signin\">8</a><a href=\"/register\">9</a>"
         u"<a href=\"/registration.php\">10</a><a href=\"/search/\">11</a>"
         u"<a href=\"/poisk.php?q=a\">12</a><a href=\"/поиск\">13</a><a href=\"/checkout/\">14</a>"
         u"<a href=\"/oformlenie-zakaza\">15</a><a href=\"/index.php?route=checkout/cart\">16</a>"
         u"<a href=\"/ok\">17</a>"),
       {"https://s.ru/ok"}},
      {"by the link text, whatever the path",
       U(u"<a href=\"/p1\">Корзина (0)</a><a href=\"/p2\"><b>Вход</b></a>"
         u"<a href=\"/p3\">Поиск по сайту</a><a href=\"/p4\">Search</a><a href=\"/p5\">Login</a>"
         u"<a href=\"/p6\">Регистрация</a><a href=\"/p7\">Войти</a><a href=\"/p8\">Checkout</a>"
         u"<a href=\"/p9\">Поиск контактов</a><a href=\"/ok\">ok</a>"),
       {"https://s.ru/ok"}},
      {"words that hold an excluded word are no excluded word",
       U(u"<a href=\"/cartridges/\">Картриджи</a><a href=\"/vhodnye-dveri/\">Входные двери</a>"
         u"<a href=\"/research.html\">Research</a><a href=\"/catalogindex.php\">Каталог</a>"),
       {"https://s.ru/cartridges/", "https://s.ru/vhodnye-dveri/", "https://s.ru/research.html",
        "https://s.ru/catalogindex.php"}},
      {"an anchor left out by its text leaves the link to another anchor of it",
       U(u"<a href=\"/x\">Корзина</a><a href=\"/y\">y</a><a href=\"/x\">x</a>"),
       {"https://s.ru/y", "https://s.ru/x"}},
  };
  // No markers are given, so the expected queues show only what the exclusion rules leave, in page
  // order; in the last row /x lands after /y because its first anchor was dropped by its text and
  // only the third anchor admitted it.
  for (const Case& c : cases) {
    QStringList queue;
    CollectSiteLinks(kS, c.page, {}, queue);
    EXPECT_EQ(queue, c.expected) << c.what;
    EXPECT_EQ(literal::CollectSiteLinks(kS, c.page, {}), c.expected)
        << "plain rendering: " << c.what;
  }
}

// Fragments mix anchors to one path in two letter cases, a marked path, an excluded path, a
// non-http scheme, a backslash path, a raw space and the home page with marked and excluded texts,
// nesting pieces and comment markers, so random menus cross the ordering, merging and exclusion
// rules together.
TEST(CollectSiteLinksTest, EqualsThePlainHarvestOnRandomMenus) {
  const std::vector<QString> fragments = {
      "<a href=\"/p1\">",
      "<a href=\"/P1\">",
      "<a href=\"/p2\">",
      "<a href=\"/kontakty\">",
      "<a href=\"/cart\">",
      "<a href=\"viber:x\">",
      "<a href=\"\\p3\">",
      "<a href=\"/p 4\">",
      "<a href=\"/\">",
      "<a ",
      "</a>",
      U(u"Контакты"),
      U(u"Корзина"),
      "<b>",
      "</b>",
      "<span>",
      " ",
      "&nbsp;",
      "<",
      ">",
      "x",
      "<!-- ",
      " -->",
      "#",
  };
  // The empty marker is included so every random page also checks that it marks nothing; 20000
  // pages of up to 16 fragments under a fixed seed must give equal queues from both renderings.
  const QStringList markers = {U(u"контакт"), "p2", ""};
  std::mt19937 rng(4242);
  for (int round = 0; round < 20000; ++round) {
    const QString page = RandomText(rng, fragments, 16);
    QStringList queue;
    CollectSiteLinks(kS, page, markers, queue);
    ASSERT_EQ(queue, literal::CollectSiteLinks(kS, page, markers)) << page.toStdString();
  }
}

// The fifth argument is a callable polled while the harvest runs. Returning true on its second
// call stops the work: it is not polled again, and the queue ends empty, the earlier entry gone
// too. A callable that never returns true is polled at least once and leaves all 2000 distinct
// links.
TEST(CollectSiteLinksTest, EndsEmptyOnceAbandoned) {
  QString many;
  for (int k = 0; k < 2000; ++k) many += QString("<a href=\"/p%1\">x</a>").arg(k);
  int asked = 0;
  QStringList queue{"left from the site before"};
  CollectSiteLinks(kS, many, {}, queue, [&] { return ++asked >= 2; });
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(queue.isEmpty());

  asked = 0;
  CollectSiteLinks(kS, many, {}, queue, [&] { return ++asked < 0; });
  EXPECT_GT(asked, 0);
  EXPECT_EQ(queue.size(), 2000);
}

// The script block is cut while harvesting, yet the caller's page must compare equal to a copy
// taken before the call, and the anchor after the block is still found.
TEST(CollectSiteLinksTest, LeavesTheCallersPageUnchanged) {
  const QString page = "<script>x</script><a href=\"/a\">1</a>";
  const QString copy = page;
  QStringList queue;
  CollectSiteLinks(kS, page, {}, queue);
  EXPECT_EQ(page, copy);
  EXPECT_EQ(queue, QStringList{"https://s.ru/a"});
}

// 2000 openings "<a " share one anchor span and one 5001-character value; each yields the same
// link, and the queue must merge them into one entry.
TEST(CollectSiteLinksTest, NestedAnchorsSharingOneLongValueGiveOneEntry) {
  const QString value = "/" + QString(5000, u'p');
  const QString page = QString("<a ").repeated(2000) + "href=\"" + value + "\"></a>";
  QStringList queue;
  CollectSiteLinks(kS, page, {}, queue);
  EXPECT_EQ(queue, QStringList{"https://s.ru" + value});
}

}  // namespace
