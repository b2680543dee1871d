/*
 * Checks how fetched pages become text. StreamToString turns raw bytes into one character per
 * byte, by Windows-1251. DecodeHomePage and DecodeSubPage then read that text in a charset chosen
 * from a byte-order mark, a <meta> declaration, the Content-Type header or the bytes themselves.
 * DecodeSubPageBody must give the same result straight from the bytes. Most tests are tables of
 * cases run in a loop. Their expected text is built with the codepage helpers, Qt's converters and
 * HeaderBlock, the suffix a home page gets when the header declares a charset. The label table
 * behind the prescan is checked on its own through charset::EncodingForLabel.
 */
#include "fetch/page_decoding.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <iterator>
#include <ostream>
#include <random>

#include "fetch/charset_prescan.h"
#include "text/codepage.h"

namespace {

// The body text of a response whose body is the given bytes.
QString Body(const QByteArray& bytes) { return StreamToString(&bytes, bytes.size()); }

QByteArray Utf8(QStringView text) { return text.toUtf8(); }

// The text in a charset that Qt's converters know by that name.
QByteArray Encoded(const char* charset, const QString& text) {
  // A charset name that Qt does not know fails the test here, with the name printed, rather than
  // showing up later as a puzzling mismatch in the decoded text.
  QStringEncoder encoder(charset);
  EXPECT_TRUE(encoder.isValid()) << charset;
  return encoder.encode(text);
}

// The block that stands for the response header's declaration at the end of a home page.
QString HeaderBlock(const QString& contentType) {
  // DecodeHomePage appends this after the page text when the header's Content-Type carries a
  // charset and the page never mentions Content-Type. The CRLFs and the HTML comment are part of
  // the expected text, so a change to either must be made in both places.
  return "\r\n<!--\r\n<meta http-equiv=\"Content-Type\" content=\"" + contentType + "\" />\r\n-->";
}

TEST(StreamToString, ReadsCountBytesAsWindows1251) {
  // Each byte becomes one character. A NUL byte is kept as QChar(0) and does not end the string,
  // as the first case shows with its five characters.
  const QByteArray stream("\xC0\xFF\x00z\xB9", 5);
  struct Case {
    qint64 count;
    QString text;
  };
  // The count is clamped to the stream's size: 1000 gives all five bytes, and 2 stops after the
  // two letters. A count of zero or below gives nothing.
  const Case cases[] = {
      {5, u"Ая"_qs + QChar(0) + u"z№"_qs},
      {2, u"Ая"_qs},
      {1000, u"Ая"_qs + QChar(0) + u"z№"_qs},  // clamped to the size
      {0, u""_qs},
      {-1, u""_qs},
  };
  for (const auto& c : cases) EXPECT_EQ(StreamToString(&stream, c.count), c.text) << c.count;
  // A null stream and an empty stream both give empty text, whatever the count asks for.
  EXPECT_EQ(StreamToString(nullptr, 5), u""_qs);
  const QByteArray empty;
  EXPECT_EQ(StreamToString(&empty, 5), u""_qs);
}

// One home-page case. The body is raw bytes, contentType is the header value, and text is the
// exact decoded string expected, including any appended header block.
struct HomePageCase {
  const char* name;
  QByteArray body;
  QString contentType;
  QString text;
};

// The precedence these cases pin down runs as follows. A byte-order mark beats everything. An
// http-equiv Content-Type meta beats the header, but a header charset beats a <meta charset>. A
// page that names Content-Type anywhere, even inside a script, loses its header charset. With
// nothing usable declared, well-formed UTF-8 reads as UTF-8 and anything else as Windows-1251.
TEST(DecodeHomePage, ChoosesUtf8ByMarkDeclarationOrBytes) {
  // The same text in UTF-8 and in Windows-1251 bytes. A correct reading of either gives back the
  // literal, so a wrong charset shows as a mismatch.
  const QByteArray cyrillic = Utf8(u"Контакты: +7 495 123-45-67");
  const QByteArray cp1251 = codepage::ToCp1251(u"Контакты: +7 495 123-45-67");
  const QByteArray metaUtf8 =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">";
  const QByteArray meta1251 =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";
  const QByteArray script = "<script>var h = 'CONTENT-TYPE';</script>";
  // Expected text for cases where the whole body, markup included, must come out read as UTF-8.
  const auto asUtf8 = [](const QByteArray& bytes) { return QString::fromUtf8(bytes); };
  const HomePageCase cases[] = {
      {"empty body gets nothing appended", "", u"text/html; charset=utf-8"_qs, u""_qs},
      {"header charset used when the page declares none", cyrillic, u"text/html; charset=utf-8"_qs,
       u"Контакты: +7 495 123-45-67"_qs + HeaderBlock(u"text/html; charset=utf-8"_qs)},
      {"header charset in capitals", cyrillic, u"text/html; CHARSET=UTF-8"_qs,
       u"Контакты: +7 495 123-45-67"_qs + HeaderBlock(u"text/html; CHARSET=UTF-8"_qs)},
      {"quoted header charset", cyrillic, u"text/html; charset=\"utf-8\""_qs,
       u"Контакты: +7 495 123-45-67"_qs + HeaderBlock(u"text/html; charset=\"utf-8\""_qs)},
      {"header utf8", cyrillic, u"text/html; charset=utf8"_qs,
       u"Контакты: +7 495 123-45-67"_qs + HeaderBlock(u"text/html; charset=utf8"_qs)},
      {"header windows-1251 keeps the code page", cp1251, u"text/html; charset=windows-1251"_qs,
       u"Контакты: +7 495 123-45-67"_qs + HeaderBlock(u"text/html; charset=windows-1251"_qs)},
      {"no declaration, UTF-8 bytes", cyrillic, u"text/html"_qs, asUtf8(cyrillic)},
      {"no declaration, Windows-1251 bytes", cp1251, u"text/html"_qs,
       u"Контакты: +7 495 123-45-67"_qs},
      {"no declaration, ASCII only", "<p>+7 495 123-45-67</p>", u""_qs,
       u"<p>+7 495 123-45-67</p>"_qs},
      {"no declaration, ill-formed UTF-8", cyrillic + "\xFF", u""_qs,
       codepage::FromCp1251(cyrillic + "\xFF")},
      {"content-type in a script, no charset in that tag: the bytes decide", script + cyrillic,
       u"text/html; charset=utf-8"_qs, asUtf8(script + cyrillic)},
      {"content-type in a script hides the header charset", script + cp1251,
       u"text/html; charset=utf-8"_qs, codepage::FromCp1251(script + cp1251)},
      {"meta UTF-8 wins over the header", metaUtf8 + cyrillic,
       u"text/html; charset=windows-1251"_qs, asUtf8(metaUtf8 + cyrillic)},
      {"meta utf-8 in small letters", QByteArray(metaUtf8).replace("UTF-8", "utf-8") + cyrillic,
       u""_qs, asUtf8(QByteArray(metaUtf8).replace("UTF-8", "utf-8") + cyrillic)},
      {"meta utf8", QByteArray(metaUtf8).replace("UTF-8", "utf8") + cyrillic,
       u"text/html; charset=utf-8"_qs,
       asUtf8(QByteArray(metaUtf8).replace("UTF-8", "utf8") + cyrillic)},
      {"meta windows-1251 beats a UTF-8 header", meta1251 + "\xCA\xEE\xED",
       u"text/html; charset=utf-8"_qs, QString::fromLatin1(meta1251) + u"Кон"_qs},
      {"meta windows-1251 beats UTF-8 bytes", meta1251 + cyrillic, u""_qs,
       codepage::FromCp1251(meta1251 + cyrillic)},
      {"meta koi8-r reads KOI8-R, whatever the bytes",
       QByteArray(meta1251).replace("windows-1251", "koi8-r") + cyrillic, u""_qs,
       QStringDecoder("KOI8-R")(QByteArray(meta1251).replace("windows-1251", "koi8-r") + cyrillic)},
      // The declaration is found whatever tag follows it directly.
      {"meta followed by the title", metaUtf8 + "<title>" + Utf8(u"Окна") + "</title>", u""_qs,
       asUtf8(metaUtf8 + "<title>" + Utf8(u"Окна") + "</title>")},
      {"meta followed by a comment", metaUtf8 + "<!-- x -->" + Utf8(u"Окна"),
       u"text/html; charset=windows-1251"_qs, asUtf8(metaUtf8 + "<!-- x -->" + Utf8(u"Окна"))},
      {"meta followed by a second meta",
       metaUtf8 + "<meta name=\"description\" content=\"" + Utf8(u"Окна") + "\">", u""_qs,
       asUtf8(metaUtf8 + "<meta name=\"description\" content=\"" + Utf8(u"Окна") + "\">")},
      {"single-quoted value ends at its quote",
       "<meta http-equiv='Content-Type' content='text/html; charset=utf-8' id=\"m\">" + cyrillic,
       u""_qs,
       asUtf8("<meta http-equiv='Content-Type' content='text/html; charset=utf-8' id=\"m\">" +
              cyrillic)},
      // The HTML5 form, <meta charset>.
      {"meta charset double-quoted", "<meta charset=\"utf-8\"><title>x</title>" + cyrillic, u""_qs,
       asUtf8("<meta charset=\"utf-8\"><title>x</title>" + cyrillic)},
      {"META CHARSET single-quoted", "<META CHARSET='UTF-8'/>" + cyrillic, u"text/html"_qs,
       asUtf8("<META CHARSET='UTF-8'/>" + cyrillic)},
      {"meta charset unquoted", "<meta charset=utf-8>" + cyrillic, u""_qs,
       asUtf8("<meta charset=utf-8>" + cyrillic)},
      {"meta charset after other attributes", "<meta id=x charset = \"utf-8\" >" + cyrillic, u""_qs,
       asUtf8("<meta id=x charset = \"utf-8\" >" + cyrillic)},
      {"meta charset windows-1251", "<meta charset=\"windows-1251\">" + cyrillic, u""_qs,
       codepage::FromCp1251("<meta charset=\"windows-1251\">" + cyrillic)},
      {"meta charset UTF-8 with a header charset: the header wins",
       "<meta charset=\"utf-8\">" + cyrillic, u"text/html; charset=windows-1251"_qs,
       codepage::FromCp1251("<meta charset=\"utf-8\">" + cyrillic) +
           HeaderBlock(u"text/html; charset=windows-1251"_qs)},
      {"meta charset UTF-8 with a UTF-8 header", "<meta charset=\"utf-8\">" + cyrillic,
       u"text/html; charset=utf-8"_qs,
       asUtf8("<meta charset=\"utf-8\">" + cyrillic) + HeaderBlock(u"text/html; charset=utf-8"_qs)},
      {"meta charset after a Content-Type tag without one",
       "<meta http-equiv=\"Content-Type\" content=\"text/html\"><meta charset=\"windows-1251\">" +
           cyrillic,
       u""_qs,
       codepage::FromCp1251("<meta http-equiv=\"Content-Type\" content=\"text/html\">"
                            "<meta charset=\"windows-1251\">" +
                            cyrillic)},
      {"charset= inside another attribute's value is no declaration",
       "<meta name=\"x\" content=\"a charset=windows-1251\">" + cyrillic, u""_qs,
       asUtf8("<meta name=\"x\" content=\"a charset=windows-1251\">" + cyrillic)},
      {"a <metadata> tag is not a meta tag", "<metadata charset=\"windows-1251\">" + cyrillic,
       u""_qs, asUtf8("<metadata charset=\"windows-1251\">" + cyrillic)},
      // A byte-order mark outweighs every declaration.
      {"byte-order mark kept as U+FEFF", "\xEF\xBB\xBF" + metaUtf8 + cyrillic, u""_qs,
       QChar(0xFEFF) + asUtf8(metaUtf8 + cyrillic)},
      {"byte-order mark beats a windows-1251 meta", "\xEF\xBB\xBF" + meta1251 + cyrillic,
       u"text/html; charset=windows-1251"_qs, QChar(0xFEFF) + asUtf8(meta1251 + cyrillic)},
      {"byte-order mark beats a windows-1251 header", "\xEF\xBB\xBF" + cyrillic,
       u"text/html; charset=windows-1251"_qs,
       QChar(0xFEFF) + asUtf8(cyrillic) + HeaderBlock(u"text/html; charset=windows-1251"_qs)},
  };
  // The case name is streamed on failure because the table gives no other clue to which row broke.
  for (const auto& c : cases)
    EXPECT_EQ(DecodeHomePage(Body(c.body), c.contentType), c.text) << c.name;
}

// The page text of body read in a charset: our own decoders for Windows-1251 and UTF-8 (which
// makes each ill-formed sequence one U+FFFD), Qt's converter by that name for any other.
QString ReadAs(const char* charset, const QByteArray& body) {
  // The project's own decoders are used for these two charsets, so that the expected text has the
  // same U+FFFD replacement that the code under test produces.
  if (QByteArrayView(charset) == "windows-1251") return codepage::FromCp1251(body);
  if (QByteArrayView(charset) == "UTF-8") return codepage::FromUtf8Lenient(body);
  QStringDecoder decoder(charset);
  EXPECT_TRUE(decoder.isValid()) << charset;
  return decoder.decode(body);
}

// Shared by the home-page and sub-page tables. The expected reading is taken from ReadAs(readAs,
// ...) rather than written out by hand.
struct DeclarationCase {
  const char* name;
  QByteArray declaration;  // the head of the page, before its text
  const char* writtenIn;   // the charset of the page's text
  QString contentType;
  const char* readAs;  // the charset the page must be read in
};

// A page as firms write them: the title straight after the declaration, a number with
// no-break spaces (a character every Cyrillic charset has).
const QString kPageText =
    u"<title>Окна в Москве: контакты</title><p>Звоните:\u00A08\u00A0(495)\u00A0123-45-67</p>"_qs;

// Each page is the declaration followed by kPageText encoded in writtenIn. An unknown label is
// passed over, so the next declaration or the bytes decide. Latin labels read as windows-1252. A
// label that is not in the table, such as utf-7, leaves the choice to the bytes. A utf-16
// declaration is treated as UTF-8, as on a browser.
TEST(DecodeHomePage, ReadsEveryDeclarationAsWritten) {
  const DeclarationCase cases[] = {
      {"single quotes, then another attribute",
       "<meta http-equiv='Content-Type' content='text/html; charset=utf-8' id=\"m\">", "UTF-8",
       u""_qs, "UTF-8"},
      {"unquoted", "<meta http-equiv=Content-Type content=text/html;charset=koi8-r>", "KOI8-R",
       u""_qs, "KOI8-R"},
      {"a parameter after the name",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ibm866; x=y\">", "IBM866",
       u""_qs, "IBM866"},
      {"unknown name, UTF-8 bytes",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=cyrillic-win\">", "UTF-8",
       u""_qs, "UTF-8"},
      {"unknown name, Windows-1251 bytes",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=cyrillic-win\">",
       "windows-1251", u""_qs, "windows-1251"},
      {"unknown name, then a meta charset tag",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-unknown\">"
       "<meta charset=\"koi8-r\">",
       "KOI8-R", u""_qs, "KOI8-R"},
      {"KOI8-R", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=KOI8-R\">",
       "KOI8-R", u""_qs, "KOI8-R"},
      {"ISO-8859-5", "<meta charset=\"iso-8859-5\">", "ISO-8859-5", u"text/html"_qs, "ISO-8859-5"},
      {"IBM866 by the header alone", "", "IBM866", u"text/html; charset=IBM866"_qs, "IBM866"},
      {"label cskoi8r", "<meta charset=cskoi8r>", "KOI8-R", u""_qs, "KOI8-R"},
      {"alias cp866", "<meta charset=cp866>", "IBM866", u""_qs, "IBM866"},
      {"x-mac-cyrillic", "<meta charset=\"x-mac-cyrillic\">", "x-mac-cyrillic", u""_qs,
       "x-mac-cyrillic"},
      {"the page's declaration beats the header's",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">", "KOI8-R",
       u"text/html; charset=utf-8"_qs, "KOI8-R"},
      // A page in Windows-1251 that declares Latin-1 shows as a browser shows it.
      {"windows-1252", "<meta charset=\"windows-1252\">", "windows-1251", u""_qs, "windows-1252"},
      {"us-ascii read as windows-1252", "<meta charset=\"us-ascii\">", "windows-1251", u""_qs,
       "windows-1252"},
      // A converter that does not read ASCII as ASCII is no reading of an HTML page.
      {"utf-16 declared on UTF-8 bytes", "<meta charset=\"utf-16\">", "UTF-8", u""_qs, "UTF-8"},
      {"utf-7 declared on Windows-1251 bytes", "<meta charset=\"utf-7\">", "windows-1251", u""_qs,
       "windows-1251"},
  };
  for (const auto& c : cases) {
    const QByteArray body = c.declaration + Encoded(c.writtenIn, kPageText);
    QByteArray expected = body;
    // This mirrors the rule for the header block: it is added only when the header names a charset
    // and the page does not say Content-Type. The text check is case-sensitive, and every
    // declaration in this table spells it that way. Here that happens only in the IBM866-by-header
    // case.
    if (!body.contains("Content-Type") && c.contentType.contains(u"charset"_qs)) {
      // Latin-1 is enough because the block is ASCII, and every charset in readAs reads ASCII as
      // ASCII.
      expected += HeaderBlock(c.contentType).toLatin1();
    }
    // The whole expected body, declaration included, is read in readAs, so a wrong choice changes
    // even the Cyrillic of the title.
    EXPECT_EQ(DecodeHomePage(Body(body), c.contentType), ReadAs(c.readAs, expected)) << c.name;
  }
  // The text read is the page's own, its title and number intact.
  EXPECT_TRUE(DecodeHomePage(Body("<meta charset=koi8-r>" + Encoded("KOI8-R", kPageText)), u""_qs)
                  .endsWith(kPageText));
}

// A home page as sites write them: the head holds the given markup before the title, and the
// title and the text are in the charset the page is written in.
const QByteArray kPageStart = "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n";
// The title is the part whose decoded form shows which charset the page was read in.
const QString kTitle = u"Окна в Москве: контакты"_qs;

// Only the title and the paragraph are encoded in writtenIn. The surrounding markup is ASCII, so
// it reads the same in every charset these tests use.
QByteArray PageWithHead(const QByteArray& head, const char* writtenIn) {
  return kPageStart + head + "\n<title>" + Encoded(writtenIn, kTitle) +
         "</title>\n</head>\n<body>\n<p>" + Encoded(writtenIn, u"Звоните: 8 (495) 123-45-67"_qs) +
         "</p>\n</body>\n</html>\n";
}

// The head markup that puts a description before the declaration, so that the page's first
// end bytes end with the declaration.
QByteArray HeadEndingAt(qsizetype end, const QByteArray& declaration) {
  // kPageStart is 40 bytes, the opening here 34, the closing 3 and a 23-byte declaration 23, which
  // makes 100 fixed bytes. For end 1024 the description must then be 924 bytes long.
  const QByteArray open = "<meta name=\"description\" content=\"";
  const QByteArray close = "\">\n";
  QByteArray description;
  // With the 17-byte phrase the loop stops at 55 copies (935 bytes), because 54 copies (918 bytes)
  // are still too short.
  while (kPageStart.size() + open.size() + description.size() + close.size() + declaration.size() <
         end) {
    description += "plastikovye okna ";
  }
  // The cut to the exact length puts the declaration's last byte at end. Both boundary tests
  // assert this before relying on it.
  description.truncate(end - kPageStart.size() - open.size() - close.size() - declaration.size());
  return open + description + close + declaration;
}

// The first <title> is used, and the 7 skips past that tag to the title text.
QString TitleOf(const QString& page) {
  const qsizetype start = page.indexOf(u"<title>"_qs) + 7;
  return page.mid(start, page.indexOf(u"</title>"_qs) - start);
}

// A case for the meta prescan. The header is always empty here, so only the page's markup and its
// bytes can pick the charset.
struct PrescanCase {
  const char* name;
  QByteArray head;
  const char* writtenIn;
  // The charset the page must be read in: when nothing usable is declared, windows-1251 or
  // UTF-8 by its bytes.
  const char* readAs;
};

// The <meta> declaration is the one a browser finds. Most pages here are in KOI8-R, so a
// declaration that is missed shows as Windows-1251 (the undeclared reading of such bytes), and
// one that is wrongly taken shows as what it names.
TEST(DecodeHomePage, FindsTheMetaDeclarationAsBrowsersDo) {
  // These cases pin down the browser-like scan. Comments are skipped, and a comment left open
  // hides everything after it. The content attribute counts only with http-equiv Content-Type, and
  // a charset attribute beats it. A second copy of an attribute is ignored. An unclosed quote
  // declares nothing. A meta inside a script counts, but not one inside another tag's attribute
  // value, nor one inside <!...> or <?...>, which end at their first >.
  const PrescanCase cases[] = {
      // Comments.
      {"a declaration in a comment is passed over",
       "<!-- <meta charset=\"windows-1251\"> -->\n<meta charset=\"utf-8\">", "UTF-8", "UTF-8"},
      {"a commented Content-Type declaration alone declares nothing",
       "<!--<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">-->",
       "UTF-8", "UTF-8"},
      {"<!--> is a whole comment", "<!--><meta charset=\"koi8-r\">", "KOI8-R", "KOI8-R"},
      {"a comment that never closes hides what follows",
       "<!-- <meta charset=\"utf-8\">\n<meta charset=\"koi8-r\">", "KOI8-R", "windows-1251"},
      // Labels.
      {"an unknown label is passed over for the next declaration",
       "<meta charset=\"x-cyrillic\">\n<meta charset=\"koi8-r\">", "KOI8-R", "KOI8-R"},
      {"koi8r is no label",
       "<meta charset=\"koi8r\">\n"
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=cp866\">",
       "IBM866", "IBM866"},
      {"an unknown label in content, then a charset attribute",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=cyrillic-win\">\n"
       "<meta charset=\"koi8-r\">",
       "KOI8-R", "KOI8-R"},
      {"a label in capitals with spaces around it", "<meta charset=\" KOI8-R\t\">", "KOI8-R",
       "KOI8-R"},
      // The content attribute.
      {"a single-quoted label in content",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset='utf-8'\">\n"
       "<meta charset=\"windows-1251\">",
       "UTF-8", "UTF-8"},
      {"a double-quoted label in single-quoted content",
       "<meta http-equiv='Content-Type' content='text/html; charset=\"koi8-r\"'>", "KOI8-R",
       "KOI8-R"},
      {"an unclosed quote in content declares nothing",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset='koi8-r\">", "KOI8-R",
       "windows-1251"},
      {"content without http-equiv declares nothing",
       "<meta content=\"text/html; charset=koi8-r\">", "KOI8-R", "windows-1251"},
      {"http-equiv after content",
       "<meta content=\"text/html; charset=koi8-r\" http-equiv=\"content-type\">", "KOI8-R",
       "KOI8-R"},
      {"the first charset followed by = counts",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; x-charset-from=cms; "
       "charset=koi8-r\">",
       "KOI8-R", "KOI8-R"},
      // UTF-16 and x-user-defined.
      {"utf-16 means UTF-8", "<meta charset=\"utf-16\">\n<meta charset=\"windows-1251\">", "UTF-8",
       "UTF-8"},
      {"utf-16be in content means UTF-8, whatever the bytes",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-16BE\">", "windows-1251",
       "UTF-8"},
      {"utf-16le means UTF-8", "<meta charset=utf-16le>", "windows-1251", "UTF-8"},
      {"x-user-defined means windows-1252", "<meta charset=\"x-user-defined\">", "windows-1251",
       "windows-1252"},
      // Attributes.
      {"unquoted", "<meta charset=koi8-r>", "KOI8-R", "KOI8-R"},
      {"capitals, spaces around = and single quotes", "<META  CHARSET = 'KOI8-R' >", "KOI8-R",
       "KOI8-R"},
      {"line breaks and a closing slash", "<meta\n\tcharset\n=\n\"koi8-r\"\n/>", "KOI8-R",
       "KOI8-R"},
      {"a slash right after <meta", "<meta/charset=koi8-r>", "KOI8-R", "KOI8-R"},
      {"an unquoted value keeps the slash of />", "<meta charset=koi8-r/>", "KOI8-R",
       "windows-1251"},
      {"attribute names and values in capitals",
       "<META HTTP-EQUIV=\"CONTENT-TYPE\" CONTENT=\"TEXT/HTML; CHARSET=KOI8-R\">", "KOI8-R",
       "KOI8-R"},
      {"charset beats content",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" charset=\"koi8-r\">",
       "KOI8-R", "KOI8-R"},
      {"an unknown charset attribute silences the tag's content",
       "<meta charset=\"x-unknown\" http-equiv=\"Content-Type\" "
       "content=\"text/html; charset=koi8-r\">",
       "KOI8-R", "windows-1251"},
      {"a second charset attribute is ignored",
       "<meta charset=\"koi8-r\" charset=\"windows-1251\">", "KOI8-R", "KOI8-R"},
      {"a second http-equiv attribute is ignored",
       "<meta http-equiv=\"refresh\" http-equiv=\"Content-Type\" "
       "content=\"text/html; charset=koi8-r\">",
       "KOI8-R", "windows-1251"},
      {"an unclosed quote takes the rest of the page: nothing declared",
       "<meta charset=\"windows-1251", "UTF-8", "UTF-8"},
      {"a meta without its > ends at the next tag's >", "<meta charset=koi8-r", "KOI8-R", "KOI8-R"},
      // Tags.
      {"<metacharset= is no meta tag", "<metacharset=koi8-r>", "KOI8-R", "windows-1251"},
      {"a meta in a script counts", "<script>document.write('<meta charset=\"koi8-r\">');</script>",
       "KOI8-R", "KOI8-R"},
      {"a meta in another tag's attribute value is no tag",
       "<link rel=\"alternate\" title=\"<meta charset=koi8-r>\">", "KOI8-R", "windows-1251"},
      {"<!...> ends at its first >, hiding a meta inside it",
       "<![CDATA[<meta charset=\"koi8-r\">]]>", "KOI8-R", "windows-1251"},
      {"so does <?...>", "<?php echo '<meta charset=\"koi8-r\">'; ?>", "KOI8-R", "windows-1251"},
      {"end tags and <!...> before the declaration", "</noscript><!if IE><meta charset=\"koi8-r\">",
       "KOI8-R", "KOI8-R"},
  };
  // Each case builds a full page and decodes it with no header, so only the page's markup and
  // bytes can choose the charset.
  for (const auto& c : cases) {
    const QByteArray page = PageWithHead(c.head, c.writtenIn);
    const QString text = DecodeHomePage(Body(page), u""_qs);
    // The title is checked first, so a failure shows the charset's effect on a short, readable
    // string before the full-page comparison.
    EXPECT_EQ(TitleOf(text), ReadAs(c.readAs, Encoded(c.writtenIn, kTitle))) << c.name;
    EXPECT_EQ(text, ReadAs(c.readAs, page)) << c.name;
  }
}

// The declaration counts when its tag ends within the page's first 1024 bytes, on both kinds
// of pages.
TEST(DecodePage, DeclarationCountsWithinTheFirst1024Bytes) {
  // The two pages differ only in one more byte of description, which moves the end of the
  // declaration from byte 1024 to byte 1025.
  const QByteArray declaration = "<meta charset=\"koi8-r\">";
  const QByteArray seen = PageWithHead(HeadEndingAt(1024, declaration), "KOI8-R");
  const QByteArray unseen = PageWithHead(HeadEndingAt(1025, declaration), "KOI8-R");
  // These assertions make sure the helper really puts the boundary where the test claims, before
  // any decoding result is trusted.
  ASSERT_EQ(seen.indexOf(declaration) + declaration.size(), 1024);
  ASSERT_EQ(unseen.indexOf(declaration) + declaration.size(), 1025);
  EXPECT_EQ(TitleOf(DecodeHomePage(Body(seen), u""_qs)), kTitle);
  EXPECT_EQ(TitleOf(DecodeSubPageBody(seen, u""_qs)), kTitle);
  // Once the declaration is past the limit, the two kinds of page fall back differently. KOI8-R
  // bytes are not well-formed UTF-8, so the home page reads them as Windows-1251, while a sub-page
  // reads them as lenient UTF-8.
  EXPECT_EQ(DecodeHomePage(Body(unseen), u""_qs), codepage::FromCp1251(unseen));
  EXPECT_EQ(DecodeSubPageBody(unseen, u""_qs), codepage::FromUtf8Lenient(unseen));
}

// A label matches without regard to case. Only space, tab, LF, FF and CR are trimmed from around
// it. Latin and ASCII labels map to windows-1252, and utf-16 maps to UTF-16LE. Anything else,
// including quotes, a trailing semicolon or a look-alike letter, gives an empty view.
TEST(EncodingForLabel, MatchesTheLabelTable) {
  struct Case {
    QByteArray label;
    QByteArrayView encoding;
  };
  const Case cases[] = {
      {"utf-8", "UTF-8"},
      {"UTF8", "UTF-8"},
      {"unicode-1-1-utf-8", "UTF-8"},
      {"windows-1251", "windows-1251"},
      {"cp1251", "windows-1251"},
      {"X-CP1251", "windows-1251"},
      {" \t\n\f\rwindows-1251 \r\n", "windows-1251"},  // ASCII whitespace around it
      {"koi8-r", "KOI8-R"},
      {"koi8", "KOI8-R"},
      {"koi", "KOI8-R"},
      {"cskoi8r", "KOI8-R"},
      {"koi8_r", "KOI8-R"},
      {"koi8-u", "KOI8-U"},
      {"koi8-ru", "KOI8-U"},
      {"iso-8859-5", "ISO-8859-5"},
      {"cyrillic", "ISO-8859-5"},
      {"iso_8859-5:1988", "ISO-8859-5"},
      {"866", "IBM866"},
      {"cp866", "IBM866"},
      {"csibm866", "IBM866"},
      {"ibm866", "IBM866"},
      {"iso-8859-1", "windows-1252"},
      {"latin1", "windows-1252"},
      {"ascii", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"utf-16", "UTF-16LE"},
      {"utf-16le", "UTF-16LE"},
      {"utf-16be", "UTF-16BE"},
      {"x-user-defined", "x-user-defined"},
      // No encoding has these.
      {"", ""},
      {" ", ""},
      {"koi8r", ""},
      {"utf-7", ""},
      {"cp-1251", ""},
      {"windows-1251;", ""},
      {"\"utf-8\"", ""},
      {"\vutf-8", ""},            // a vertical tab is no ASCII whitespace
      {"\xC2\xA0utf-8", ""},      // nor is a no-break space
      {"\xE2\x84\xAAoi8-r", ""},  // the Kelvin sign is no K
      {"windows-1251windows-1251", ""},
  };
  for (const auto& c : cases) {
    // The label is printed on failure because several rows differ only in whitespace or bytes that
    // the test output would not show.
    EXPECT_EQ(charset::EncodingForLabel(c.label), c.encoding) << c.label.toStdString();
  }
}

TEST(DecodeHomePage, ByteOrderMarkBeatsAnyDeclaredCharset) {
  const QByteArray body = "\xEF\xBB\xBF<meta charset=\"koi8-r\">" + Utf8(kPageText);
  // The mark beats both the page's and the header's KOI8-R, and stays as U+FEFF at the front. The
  // header block is still appended, because the header carries a charset and the body never says
  // Content-Type.
  EXPECT_EQ(DecodeHomePage(Body(body), u"text/html; charset=koi8-r"_qs),
            QChar(0xFEFF) + u"<meta charset=\"koi8-r\">"_qs + kPageText +
                HeaderBlock(u"text/html; charset=koi8-r"_qs));
}

// Sub-pages get no header block. Well-formed UTF-8 stays UTF-8 whatever the page declares. An
// unknown label falls back to lenient UTF-8, where a home page would read the bytes as
// Windows-1251. The text and byte entry points are checked against the same expectation.
TEST(DecodeSubPage, ReadsAnIllFormedPageInItsDeclaredCharset) {
  const DeclarationCase cases[] = {
      {"KOI8-R by the page", "<meta charset=\"koi8-r\">", "KOI8-R", u"text/html"_qs, "KOI8-R"},
      {"ISO-8859-5 by the header", "", "ISO-8859-5", u"text/html; charset=iso-8859-5"_qs,
       "ISO-8859-5"},
      {"IBM866 by a Content-Type tag",
       "<meta http-equiv='Content-Type' content='text/html; charset=cp866' id=\"m\">", "IBM866",
       u""_qs, "IBM866"},
      {"well-formed UTF-8 that declares KOI8-R stays UTF-8", "<meta charset=\"koi8-r\">", "UTF-8",
       u""_qs, "UTF-8"},
      {"Windows-1251 by the header beats KOI8-R by the page", "<meta charset=\"koi8-r\">",
       "windows-1251", u"text/html; charset=windows-1251"_qs, "windows-1251"},
      {"unknown name: lenient UTF-8", "<meta charset=\"x-unknown\">", "windows-1251", u""_qs,
       "UTF-8"},
      {"a commented declaration is passed over",
       "<!-- <meta charset=\"windows-1251\"> --><meta charset=\"koi8-r\">", "KOI8-R", u""_qs,
       "KOI8-R"},
      {"utf-16 declared: UTF-8", "<meta charset=\"utf-16\"><meta charset=\"koi8-r\">", "KOI8-R",
       u""_qs, "UTF-8"},
  };
  for (const auto& c : cases) {
    const QByteArray body = c.declaration + Encoded(c.writtenIn, kPageText);
    EXPECT_EQ(DecodeSubPage(Body(body), c.contentType), ReadAs(c.readAs, body)) << c.name;
    EXPECT_EQ(DecodeSubPageBody(body, c.contentType), ReadAs(c.readAs, body)) << c.name;
  }
}

TEST(DecodeHomePage, Utf8PageWithIllFormedBytesKeepsItsText) {
  const QByteArray body =
      "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
      "\xD0\xBF\xFF\xD1";
  // The charset is declared, so a bad byte does not switch the page to Windows-1251 as it would on
  // an undeclared page. The valid pair gives п, and the stray FF and the lone trailing D1 each
  // become U+FFFD.
  EXPECT_TRUE(DecodeHomePage(Body(body), u""_qs).endsWith(u"п\uFFFD\uFFFD"));
}

// Sub-pages default to UTF-8. An undeclared Windows-1251 page keeps its ASCII, and each other byte
// becomes U+FFFD: the three letters and the no-break space give the four marks. A Windows-1251
// header is honoured even when a script names Content-Type, unlike on a home page.
TEST(DecodeSubPage, DecodesUtf8UnlessAnIllFormedPageDeclaresWindows1251) {
  struct Case {
    const char* name;
    QByteArray body;
    QString contentType;
    QString text;
  };
  // The no-break space adds one non-ASCII byte that is not a letter, so a wrong reading also loses
  // the gap before the number.
  const QByteArray cp1251 = codepage::ToCp1251(u"Тел.\u00A08 (800) 555-35-35");
  const QByteArray meta1251 =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";
  const Case cases[] = {
      {"empty", "", u""_qs, u""_qs},
      {"UTF-8", Utf8(u"Тел. 8 (800) 555-35-35"), u"text/html"_qs, u"Тел. 8 (800) 555-35-35"_qs},
      {"undeclared Windows-1251 keeps only its ASCII", cp1251, u"text/html"_qs,
       u"\uFFFD\uFFFD\uFFFD.\uFFFD8 (800) 555-35-35"_qs},
      {"UTF-8 declared by the header", cp1251, u"text/html; charset=utf-8"_qs,
       u"\uFFFD\uFFFD\uFFFD.\uFFFD8 (800) 555-35-35"_qs},
      {"Windows-1251 declared by the header", cp1251, u"text/html; charset=windows-1251"_qs,
       u"Тел.\u00A08 (800) 555-35-35"_qs},
      {"Windows-1251 declared by the header, content-type named in a script",
       "<script>h('Content-Type');</script>" + cp1251, u"text/html; charset=windows-1251"_qs,
       u"<script>h('Content-Type');</script>Тел.\u00A08 (800) 555-35-35"_qs},
      {"Windows-1251 declared by a Content-Type tag", meta1251 + cp1251, u"text/html"_qs,
       QString::fromLatin1(meta1251) + u"Тел.\u00A08 (800) 555-35-35"_qs},
      {"cp1251 declared by a meta charset tag", "<meta charset=cp1251>" + cp1251, u""_qs,
       u"<meta charset=cp1251>Тел.\u00A08 (800) 555-35-35"_qs},
      {"well-formed UTF-8 that declares Windows-1251 stays UTF-8",
       meta1251 + Utf8(u"Тел. 8 (800) 555-35-35"), u"text/html"_qs,
       QString::fromLatin1(meta1251) + u"Тел. 8 (800) 555-35-35"_qs},
      {"koi8-r declared by a meta charset tag", "<meta charset=koi8-r>\xC0", u""_qs,
       u"<meta charset=koi8-r>ю"_qs},
      {"byte-order mark kept", "\xEF\xBB\xBFok", u"text/html; charset=windows-1251"_qs,
       u"\uFEFFok"_qs},
  };
  // Both entry points must agree on every row, so a change to one decoder that is not made in the
  // other fails here.
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeSubPage(Body(c.body), c.contentType), c.text) << c.name;
    EXPECT_EQ(DecodeSubPageBody(c.body, c.contentType), c.text) << c.name;
  }
}

// Decoding the bytes straight equals decoding their one-character-per-byte text, on bodies of
// random bytes, random ASCII with Cyrillic in UTF-8, and either with a Windows-1251 declaration.
TEST(DecodeSubPageBody, EqualsDecodingTheBodyText) {
  // The fixed seed makes any failing body come back on the next run.
  std::mt19937 rng(98);
  // The pieces include a split UTF-8 sequence, a lone continuation byte, a byte-order mark and
  // fragments of a declaration. They are meant to land on the edges where the two paths could
  // diverge.
  const QByteArray pieces[] = {
      "a",           "<p>",  " ",        "\xD0\x98",     "\xD1\x88",
      "\x98",        "\xC0", "\xE2\x80", "\xEF\xBB\xBF", "charset=windows-1251\"",
      "Content-Type"};
  const QString contentTypes[] = {u""_qs, u"text/html; charset=windows-1251"_qs};
  for (int round = 0; round < 2000; ++round) {
    QByteArray body;
    // Lengths run from 0 to 40, so the empty body is among the cases.
    const int length = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int i = 0; i < length; ++i) {
      // Even rounds use uniform random bytes, and odd rounds join the chosen pieces.
      if (round % 2 == 0) {
        body += char(std::uniform_int_distribution<int>(0, 255)(rng));
      } else {
        body += pieces[std::uniform_int_distribution<int>(0, std::size(pieces) - 1)(rng)];
      }
    }
    for (const QString& contentType : contentTypes) {
      // ASSERT stops at the first mismatch instead of reporting hundreds. The hex of the body and
      // the content type are printed so that the failing case can be rebuilt by hand.
      ASSERT_EQ(DecodeSubPageBody(body, contentType),
                DecodeSubPage(StreamToString(&body, body.size()), contentType))
          << body.toHex().toStdString() << " " << contentType.toStdString();
    }
  }
}

}  // namespace
