#include "fetch/page_decoding.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <QByteArray>
#include <QString>
#include <ostream>

#include "text/codepage.h"


namespace {

// The body text of a response whose body is the given bytes.
QString Body(const QByteArray& bytes) { return StreamToString(&bytes, bytes.size()); }

QByteArray Utf8(QStringView text) { return text.toUtf8(); }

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
      // The value ends at the first double quote, even after a single quote.
      {u"<meta http-equiv='Content-Type' content='text/html; charset=utf-8' id=\"m\">"_qs,
       u"utf-8' id="_qs},
      {u"<meta http-equiv='Content-Type' content='text/html; charset=utf-8'>"_qs, u"utf-8"_qs},
      {u"<meta http-equiv=Content-Type content=text/html;charset=utf-8>"_qs, u""_qs},
      {u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=\"utf-8\">"_qs, u""_qs},
      {u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=\">"_qs, u""_qs},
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

struct HomePageCase {
  const char* name;
  QByteArray body;
  QString contentType;
  QString text;
};

TEST(DecodeHomePage, ChoosesUtf8OnlyForADeclaredUtf8) {
  const QByteArray cyrillic = Utf8(u"Контакты: +7 495 123-45-67");
  const QByteArray metaUtf8 =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">";
  const QByteArray script = "<script>var h = 'CONTENT-TYPE';</script>";
  const HomePageCase cases[] = {
      {"empty body gets nothing appended", "", u"text/html; charset=utf-8"_qs, u""_qs},
      {"header charset used when the page declares none", cyrillic, u"text/html; charset=utf-8"_qs,
       u"Контакты: +7 495 123-45-67"_qs + HeaderBlock(u"text/html; charset=utf-8"_qs)},
      {"header charset in capitals", cyrillic, u"text/html; CHARSET=UTF-8"_qs,
       u"Контакты: +7 495 123-45-67"_qs + HeaderBlock(u"text/html; CHARSET=UTF-8"_qs)},
      {"header without charset", cyrillic, u"text/html"_qs, codepage::FromCp1251(cyrillic)},
      {"quoted header charset reads as empty", cyrillic, u"text/html; charset=\"utf-8\""_qs,
       codepage::FromCp1251(cyrillic) + HeaderBlock(u"text/html; charset=\"utf-8\""_qs)},
      {"content-type mentioned in a script blocks the header", script + cyrillic,
       u"text/html; charset=utf-8"_qs, codepage::FromCp1251(script + cyrillic)},
      {"meta UTF-8 wins over the header", metaUtf8 + cyrillic,
       u"text/html; charset=windows-1251"_qs, QString::fromUtf8(metaUtf8 + cyrillic)},
      {"meta utf-8 in small letters", QByteArray(metaUtf8).replace("UTF-8", "utf-8") + cyrillic,
       u""_qs, QString::fromUtf8(QByteArray(metaUtf8).replace("UTF-8", "utf-8") + cyrillic)},
      {"meta utf8 is not UTF-8", QByteArray(metaUtf8).replace("UTF-8", "utf8") + cyrillic,
       u"text/html; charset=utf-8"_qs,
       codepage::FromCp1251(QByteArray(metaUtf8).replace("UTF-8", "utf8") + cyrillic)},
      {"meta windows-1251 beats a UTF-8 header",
       QByteArray(metaUtf8).replace("UTF-8", "windows-1251") + "\xCA\xEE\xED",
       u"text/html; charset=utf-8"_qs,
       QString::fromLatin1(QByteArray(metaUtf8).replace("UTF-8", "windows-1251")) + u"Кон"_qs},
      {"single-quoted value runs on to the next double quote",
       "<meta http-equiv='Content-Type' content='text/html; charset=utf-8' id=\"m\">" + cyrillic,
       u""_qs,
       codepage::FromCp1251("<meta http-equiv='Content-Type' content='text/html; "
                            "charset=utf-8' id=\"m\">" +
                            cyrillic)},
      {"byte-order mark kept as U+FEFF", "\xEF\xBB\xBF" + metaUtf8 + cyrillic, u""_qs,
       QChar(0xFEFF) + QString::fromUtf8(metaUtf8 + cyrillic)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeHomePage(Body(c.body), c.contentType), c.text) << c.name;
}

TEST(DecodeHomePage, Utf8PageWithIllFormedBytesKeepsItsText) {
  const QByteArray body =
      "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
      "\xD0\xBF\xFF\xD1";
  EXPECT_TRUE(DecodeHomePage(Body(body), u""_qs).endsWith(u"п\uFFFD\uFFFD"));
}

TEST(DecodeSubPage, AlwaysDecodesUtf8) {
  struct Case {
    const char* name;
    QByteArray body;
    QString text;
  };
  const Case cases[] = {
      {"empty", "", u""_qs},
      {"UTF-8", Utf8(u"Тел. 8 (800) 555-35-35"), u"Тел. 8 (800) 555-35-35"_qs},
      {"Windows-1251 keeps only its ASCII", codepage::ToCp1251(u"Тел. 8 (800) 555-35-35"),
       u"\uFFFD\uFFFD\uFFFD. 8 (800) 555-35-35"_qs},
      {"declared charset ignored",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\xC0",
       u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\uFFFD"_qs},
      {"byte-order mark kept", "\xEF\xBB\xBFok", u"\uFEFFok"_qs},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeSubPage(Body(c.body)), c.text) << c.name;
}

}  // namespace
