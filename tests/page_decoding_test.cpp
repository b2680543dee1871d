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

#include "literal/literal_rules.h"
#include "text/codepage.h"


namespace {

// The body text of a response whose body is the given bytes.
QString Body(const QByteArray& bytes) { return StreamToString(&bytes, bytes.size()); }

QByteArray Utf8(QStringView text) { return text.toUtf8(); }

// The text in a charset that Qt's converters know by that name.
QByteArray Encoded(const char* charset, const QString& text) {
  QStringEncoder encoder(charset);
  EXPECT_TRUE(encoder.isValid()) << charset;
  return encoder.encode(text);
}

// The block that stands for the response header's declaration at the end of a home page.
QString HeaderBlock(const QString& contentType) {
  return "\r\n<!--\r\n<meta http-equiv=\"Content-Type\" content=\"" + contentType + "\" />\r\n-->";
}

TEST(StreamToString, ReadsCountBytesAsWindows1251) {
  const QByteArray stream("\xC0\xFF\x00z\xB9", 5);
  struct Case {
    qint64 count;
    QString text;
  };
  const Case cases[] = {
      {5, u"Ая"_qs + QChar(0) + u"z№"_qs},
      {2, u"Ая"_qs},
      {1000, u"Ая"_qs + QChar(0) + u"z№"_qs},  // clamped to the size
      {0, u""_qs},
      {-1, u""_qs},
  };
  for (const auto& c : cases) EXPECT_EQ(StreamToString(&stream, c.count), c.text) << c.count;
  EXPECT_EQ(StreamToString(nullptr, 5), u""_qs);
  const QByteArray empty;
  EXPECT_EQ(StreamToString(&empty, 5), u""_qs);
}

TEST(ExtractMetaCharset, ReadsTheTagOfTheFirstDeclaration) {
  struct Case {
    QString text;
    QString charset;
  };
  const Case cases[] = {
      {u""_qs, u""_qs},
      {u"<html><meta charset=\"utf-8\"></html>"_qs, u""_qs},  // no content-type at all
      {u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"_qs, u"utf-8"_qs},
      {u"<META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"TEXT/HTML; CHARSET=Windows-1251\">"_qs,
       u"Windows-1251"_qs},
      // No ">" after the declaration: nothing to read.
      {u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\""_qs, u""_qs},
      // Only the first declaration's tag counts.
      {u"<meta http-equiv=\"content-type\" content=\"text/html\">"
       u"<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"_qs,
       u""_qs},
      {u"<meta charset=\"utf-8\"><meta http-equiv=\"content-type\" content=\"text/html\">"_qs,
       u""_qs},
      // Without any "<" the whole text up to the ">" is the tag.
      {u"content-type: text/html; charset=koi8-r\">"_qs, u"koi8-r"_qs},
      // The value ends where a quote, a parameter, a space or the tag ends it.
      {u"<meta http-equiv='Content-Type' content='text/html; charset=utf-8' id=\"m\">"_qs,
       u"utf-8"_qs},
      {u"<meta http-equiv='Content-Type' content='text/html; charset=utf-8'>"_qs, u"utf-8"_qs},
      {u"<meta http-equiv=Content-Type content=text/html;charset=utf-8>"_qs, u"utf-8"_qs},
      {u"<meta http-equiv=Content-Type content=text/html;charset=koi8-r id=m>"_qs, u"koi8-r"_qs},
      {u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8; x=y\">"_qs,
       u"utf-8"_qs},
      {u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\r\n\">"_qs,
       u"utf-8"_qs},
      {u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=\"utf-8\">"_qs, u""_qs},
      {u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=\">"_qs, u""_qs},
      // Another tag directly after the declaration's tag, as pages are written.
      {u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><title>T</title>"_qs,
       u"utf-8"_qs},
      {u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><!-- c -->"_qs,
       u"utf-8"_qs},
      {u"<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\" />"
       u"<meta name=\"keywords\" content=\"k\">"_qs,
       u"windows-1251"_qs},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExtractMetaCharset(c.text), c.charset) << c.text.toStdString();
}

TEST(ExtractMetaCharset, SearchForTheTagStartStopsAtTheFirstNul) {
  const QChar nul(0);
  // The last "<" before the NUL starts the tag, so the earlier charset is read.
  EXPECT_EQ(ExtractMetaCharset(u"<meta charset=x\""_qs + nul +
                               u"<meta http-equiv=\"content-type\" content=\"text/html\">"_qs),
            u"x"_qs);
  // Without a "<" before the NUL the whole text up to the ">" is the tag.
  EXPECT_EQ(ExtractMetaCharset(u"charset=y\""_qs + nul +
                               u"<meta http-equiv=\"content-type\" content=\"text/html\">"_qs),
            u"y"_qs);
  // A NUL after the tag changes nothing.
  EXPECT_EQ(ExtractMetaCharset(u"<p charset=\"z\"><meta http-equiv=\"content-type\" "
                               u"content=\"text/html; charset=utf-8\">"_qs +
                               nul + u"<"_qs),
            u"utf-8"_qs);
}

// Tags follow each other with no break, so the character after a tag's ">" is often the next
// tag's "<", which a search that reads past the tag would take for its start.
TEST(ExtractMetaCharset, EqualsItsLiteralStepsOnPagesOfAdjacentTags) {
  const QString pieces[] = {
      u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"_qs,
      u"<META HTTP-EQUIV=\"CONTENT-TYPE\" CONTENT=\"TEXT/HTML; CHARSET=WINDOWS-1251\">"_qs,
      u"<meta http-equiv='content-type' content='text/html; charset=utf-8'>"_qs,
      u"<meta charset=\"utf-8\">"_qs,
      u"<title>Окна</title>"_qs,
      u"<!-- c -->"_qs,
      u"<p>"_qs,
      u"</p>"_qs,
      u"<"_qs,
      u">"_qs,
      u"\""_qs,
      u"'"_qs,
      u"charset="_qs,
      u"Content-Type"_qs,
      u"utf-8"_qs,
      u"koi8-r"_qs,
      u";"_qs,
      u" "_qs,
      u"\r\n"_qs,
      QString(QChar(0)),
      u"x"_qs,
  };
  std::mt19937 rng(1251);
  std::uniform_int_distribution<int> count(0, 12);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 30000; ++round) {
    QString text;
    for (int n = count(rng); n > 0; --n) text += pieces[pick(rng)];
    ASSERT_EQ(ExtractMetaCharset(text), literal::ExtractMetaCharset(text)) << text.toStdString();
  }
}

struct HomePageCase {
  const char* name;
  QByteArray body;
  QString contentType;
  QString text;
};

TEST(DecodeHomePage, ChoosesUtf8ByMarkDeclarationOrBytes) {
  const QByteArray cyrillic = Utf8(u"Контакты: +7 495 123-45-67");
  const QByteArray cp1251 = codepage::ToCp1251(u"Контакты: +7 495 123-45-67");
  const QByteArray metaUtf8 =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">";
  const QByteArray meta1251 =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";
  const QByteArray script = "<script>var h = 'CONTENT-TYPE';</script>";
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
      // The HTML5 form, read when no Content-Type declaration names a charset.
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
  for (const auto& c : cases)
    EXPECT_EQ(DecodeHomePage(Body(c.body), c.contentType), c.text) << c.name;
}

// The page text of body read in a charset: our own table for Windows-1251, Qt's converter by
// that name for any other.
QString ReadAs(const char* charset, const QByteArray& body) {
  if (QByteArrayView(charset) == "windows-1251") return codepage::FromCp1251(body);
  QStringDecoder decoder(charset);
  EXPECT_TRUE(decoder.isValid()) << charset;
  return decoder.decode(body);
}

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
      {"alias koi8r", "<meta charset=koi8r>", "KOI8-R", u""_qs, "KOI8-R"},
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
    if (!body.contains("Content-Type") && c.contentType.contains(u"charset"_qs)) {
      expected += HeaderBlock(c.contentType).toLatin1();
    }
    EXPECT_EQ(DecodeHomePage(Body(body), c.contentType), ReadAs(c.readAs, expected)) << c.name;
  }
  // The text read is the page's own, its title and number intact.
  EXPECT_TRUE(DecodeHomePage(Body("<meta charset=koi8-r>" + Encoded("KOI8-R", kPageText)), u""_qs)
                  .endsWith(kPageText));
}

TEST(DecodeHomePage, ByteOrderMarkBeatsAnyDeclaredCharset) {
  const QByteArray body = "\xEF\xBB\xBF<meta charset=\"koi8-r\">" + Utf8(kPageText);
  EXPECT_EQ(DecodeHomePage(Body(body), u"text/html; charset=koi8-r"_qs),
            QChar(0xFEFF) + u"<meta charset=\"koi8-r\">"_qs + kPageText +
                HeaderBlock(u"text/html; charset=koi8-r"_qs));
}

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
  EXPECT_TRUE(DecodeHomePage(Body(body), u""_qs).endsWith(u"п\uFFFD\uFFFD"));
}

TEST(DecodeSubPage, DecodesUtf8UnlessAnIllFormedPageDeclaresWindows1251) {
  struct Case {
    const char* name;
    QByteArray body;
    QString contentType;
    QString text;
  };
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
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeSubPage(Body(c.body), c.contentType), c.text) << c.name;
    EXPECT_EQ(DecodeSubPageBody(c.body, c.contentType), c.text) << c.name;
  }
}

// Decoding the bytes straight equals decoding their one-character-per-byte text, on bodies of
// random bytes, random ASCII with Cyrillic in UTF-8, and either with a Windows-1251 declaration.
TEST(DecodeSubPageBody, EqualsDecodingTheBodyText) {
  std::mt19937 rng(98);
  const QByteArray pieces[] = {"a",      "<p>",  " ",     "\xD0\x98", "\xD1\x88", "\x98",
                               "\xC0", "\xE2\x80", "\xEF\xBB\xBF", "charset=windows-1251\"",
                               "Content-Type"};
  const QString contentTypes[] = {u""_qs, u"text/html; charset=windows-1251"_qs};
  for (int round = 0; round < 2000; ++round) {
    QByteArray body;
    const int length = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int i = 0; i < length; ++i) {
      if (round % 2 == 0) {
        body += char(std::uniform_int_distribution<int>(0, 255)(rng));
      } else {
        body += pieces[std::uniform_int_distribution<int>(0, std::size(pieces) - 1)(rng)];
      }
    }
    for (const QString& contentType : contentTypes) {
      ASSERT_EQ(DecodeSubPageBody(body, contentType),
                DecodeSubPage(StreamToString(&body, body.size()), contentType))
          << body.toHex().toStdString() << " " << contentType.toStdString();
    }
  }
}

}  // namespace
