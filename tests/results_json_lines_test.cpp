// JSON Lines read back by python's json module.

#include "results_json_lines.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "support/python_readers.h"
#include "support/qt_print.h"
#include "support/rows.h"

namespace {

// The file of the table, as python's json reads it.
QJsonArray ReadBack(const ResultTable& table) {
  QTemporaryDir dir;
  const QString path = dir.filePath("results.jsonl");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(ResultsJsonLines(table));
  file.close();
  return ReadJsonLines(path);
}

QJsonObject Object(const char* json) { return QJsonDocument::fromJson(json).object(); }
QJsonArray Array(const char* json) { return QJsonDocument::fromJson(json).array(); }

TEST(ResultsJsonLines, BeforeAnyCrawlTheFileIsEmpty) {
  EXPECT_EQ(ResultsJsonLines(ResultTable{}), QByteArray());
}

TEST(ResultsJsonLines, OneObjectALineWithTheNumbersTheirPagesAndTheError) {
  const ResultTable table = TableOf({
      {"romashka.ru",
       "https://romashka.ru",
       {Number("8 (916) 123-45-67", "+79161234567", "https://romashka.ru"),
        Number("+7 495 123 45 67", "+74951234567", "https://romashka.ru/kontakty"),
        Number("12345", "", "https://romashka.ru/kontakty")},
       "ООО \"Ромашка\" &laquo;100 ₽&raquo;", "", RowStatus::kLoaded},
      {"", "", {}, "", "", RowStatus::kBlank},
      {"https://нет-такого.рф", "https://нет-такого.рф", {}, "", "Couldn't resolve host name",
       RowStatus::kFailed},
      {"romashka.ru", "https://romashka.ru", {}, "", "", RowStatus::kRepeat, 0},
      {"b.ru", "", {}, "", "", RowStatus::kNotLoaded},
      {"c.ru", "https://c.ru", {}, "C", "", RowStatus::kNoNumbers},
  });

  const QByteArray bytes = ResultsJsonLines(table);
  EXPECT_EQ(bytes.count('\n'), 6);     // no pretty-printing
  EXPECT_TRUE(bytes.contains("₽"));  // UTF-8, not escaped
  // The title's quotes are escaped once: the title is kept as the page wrote it.
  EXPECT_TRUE(bytes.contains(R"("title":"ООО \"Ромашка\" &laquo;)")) << bytes.toStdString();
  const QJsonArray objects = ReadBack(table);
  ASSERT_EQ(objects.size(), 6);
  EXPECT_EQ(objects[0].toObject(), Object(R"({"line": 1, "list_line": "romashka.ru",
      "loaded_url": "https://romashka.ru", "title": "ООО \"Ромашка\" &laquo;100 ₽&raquo;",
      "numbers": [
        {"text": "8 (916) 123-45-67", "e164": "+79161234567", "page": "https://romashka.ru"},
        {"text": "+7 495 123 45 67", "e164": "+74951234567",
         "page": "https://romashka.ru/kontakty"},
        {"text": "12345", "e164": null, "page": "https://romashka.ru/kontakty"}],
      "emails": [], "profiles": [], "contact_page": null,
      "error": null, "status": "loaded"})"));
  EXPECT_EQ(objects[1].toObject(), Object(R"({"line": 2, "list_line": "", "loaded_url": "",
      "title": "", "numbers": [], "emails": [], "profiles": [], "contact_page": null,
      "error": null, "status": "blank"})"));
  EXPECT_EQ(objects[2].toObject(), Object(R"({"line": 3, "list_line": "https://нет-такого.рф",
      "loaded_url": "https://нет-такого.рф", "title": "", "numbers": [],
      "emails": [], "profiles": [], "contact_page": null,
      "error": "Couldn't resolve host name", "status": "failed"})"));
  // What became of each line, in the words scripts read.
  QStringList statuses;
  for (const QJsonValue object : objects) statuses << object.toObject()["status"].toString();
  EXPECT_EQ(statuses, QStringList({"loaded", "blank", "failed", "repeat", "not_loaded",
                                   "no_numbers"}));
}

// A table without pages (made before they were recorded) gives null pages.
TEST(ResultsJsonLines, ANumberWithoutARecordedPageHasANullPage) {
  const ResultTable table =
      TableOf({{"a.ru", "https://a.ru", {Number("8 (916) 123-45-67", "+79161234567")}, ""}});
  const QJsonArray objects = ReadBack(table);
  ASSERT_EQ(objects.size(), 1);
  EXPECT_TRUE(objects[0].toObject()["numbers"].toArray()[0].toObject()["page"].isNull());
  EXPECT_TRUE(objects[0].toObject()["error"].isNull());
}

// A number written with an extension is one number: its text whole, its E.164 form without the
// extension, and the extension's digits after "e164". A number without one has no "extension".
TEST(ResultsJsonLines, ANumberWithAnExtensionCarriesItsDigits) {
  const ResultTable table =
      TableOf({{"kazan.ru",
                "https://kazan.ru",
                {NumberWithExtension("https://kazan.ru/kontakty"),
                 Number("8 (843) 215-48-89", "+78432154889", "https://kazan.ru/kontakty")},
                "K"}});
  const QByteArray bytes = ResultsJsonLines(table);
  EXPECT_TRUE(bytes.contains(R"("e164":"+78432154888","extension":"12","page":)"))
      << bytes.toStdString();
  const QJsonArray objects = ReadBack(table);
  ASSERT_EQ(objects.size(), 1);
  EXPECT_EQ(objects[0].toObject(), Object(R"({"line": 1, "list_line": "kazan.ru",
      "loaded_url": "https://kazan.ru", "title": "K",
      "numbers": [
        {"text": "8-843-215-48-88 доб. 12", "e164": "+78432154888", "extension": "12",
         "page": "https://kazan.ru/kontakty"},
        {"text": "8 (843) 215-48-89", "e164": "+78432154889",
         "page": "https://kazan.ru/kontakty"}],
      "emails": [], "profiles": [], "contact_page": null,
      "error": null, "status": "no_numbers"})"));
}

// A site's contacts follow its numbers, in the order found, each with the page it was found
// on; the keys before and after them stay where they were.
TEST(ResultsJsonLines, TheContactsFollowTheNumbers) {
  SiteRecord row{
      "firma.ru", "https://firma.ru", {Number("8 (916) 123-45-67", "+79161234567")}, "Фирма"};
  row.contacts = {
      {{"sales@firma.ru", "https://firma.ru"}, {"info@пример.рф", "https://firma.ru/page3.html"}},
      {{"vk", "https://vk.com/firma", "https://firma.ru"},
       {"whatsapp", "https://wa.me/79161234567?text=\"Здравствуйте\"", ""}},
      "https://firma.ru/page3.html"};
  row.status = RowStatus::kLoaded;
  const ResultTable table = TableOf({row});
  const QByteArray bytes = ResultsJsonLines(table);
  EXPECT_EQ(bytes.count('\n'), 1);
  EXPECT_TRUE(
      bytes.startsWith(R"({"line":1,"list_line":"firma.ru","loaded_url":"https://firma.ru",)"
                       R"("title":"Фирма","numbers":[)"))
      << bytes.toStdString();
  EXPECT_TRUE(
      bytes.contains(R"(],"emails":[{"address":"sales@firma.ru","page":"https://firma.ru"},)"))
      << bytes.toStdString();
  EXPECT_TRUE(bytes.endsWith(R"(],"contact_page":"https://firma.ru/page3.html","error":null,)"
                             R"("status":"loaded"})"
                             "\n"))
      << bytes.toStdString();
  const QJsonArray objects = ReadBack(table);
  ASSERT_EQ(objects.size(), 1);
  const QJsonObject object = objects[0].toObject();
  EXPECT_EQ(object["emails"].toArray(), Array(R"([
      {"address": "sales@firma.ru", "page": "https://firma.ru"},
      {"address": "info@пример.рф", "page": "https://firma.ru/page3.html"}])"));
  // A profile whose page the table does not say has a null page, as a number has.
  EXPECT_EQ(object["profiles"].toArray(), Array(R"([
      {"kind": "vk", "url": "https://vk.com/firma", "page": "https://firma.ru"},
      {"kind": "whatsapp", "url": "https://wa.me/79161234567?text=\"Здравствуйте\"",
       "page": null}])"));
  EXPECT_EQ(object["contact_page"].toString(), "https://firma.ru/page3.html");
}

// A number whose area code came from elsewhere on the site says so after its E.164 form (and
// its extension); the others do not have the key.
TEST(ResultsJsonLines, ANumberCompletedWithTheSitesAreaCodeSaysSo) {
  FoundNumber local = Number("45-67-89", "+74852456789", "https://yar.ru/kontakty");
  local.how = FoundNumber::How::kWideSearch;
  local.areaCodeFromSite = true;
  FoundNumber withExtension = NumberWithExtension();
  withExtension.areaCodeFromSite = true;
  const ResultTable table = TableOf(
      {{"yar.ru",
        "https://yar.ru",
        {Number("+7 (4852) 30-30-30", "+74852303030", "https://yar.ru"), local, withExtension},
        "Y"}});
  const QByteArray bytes = ResultsJsonLines(table);
  EXPECT_TRUE(bytes.contains(R"({"text":"45-67-89","e164":"+74852456789","area_code":"site",)"
                             R"("page":"https://yar.ru/kontakty"})"))
      << bytes.toStdString();
  EXPECT_TRUE(bytes.contains(R"("e164":"+78432154888","extension":"12","area_code":"site","page")"))
      << bytes.toStdString();
  const QJsonArray numbers = ReadBack(table)[0].toObject()["numbers"].toArray();
  ASSERT_EQ(numbers.size(), 3);
  EXPECT_FALSE(numbers[0].toObject().contains("area_code"));
  EXPECT_EQ(numbers[1].toObject()["area_code"].toString(), "site");
}

// Quotes, backslashes and every control character are escaped, so that no value can end its
// string or its line; a surrogate without its other half becomes U+FFFD.
TEST(ResultsJsonLines, EveryValueStaysInsideItsString) {
  QString line = "a\"b\\c";
  for (char16_t c = 0; c < 0x20; ++c) line += QChar(c);
  line += QChar(0x7F);
  line += QChar(0xD800);
  line += "d";
  const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x9E");
  const ResultTable table =
      TableOf({{line, "u\u2028v", {}, emoji + QChar(0xDC00), "Ошибка\\путь"}});
  const QJsonArray objects = ReadBack(table);
  ASSERT_EQ(objects.size(), 1);
  QString expectedLine = "a\"b\\c";
  for (char16_t c = 0; c < 0x20; ++c) expectedLine += QChar(c);
  expectedLine += QChar(0x7F);
  expectedLine += QChar(QChar::ReplacementCharacter);
  expectedLine += "d";
  const QJsonObject object = objects[0].toObject();
  EXPECT_EQ(object["list_line"].toString(), expectedLine);
  EXPECT_EQ(object["loaded_url"].toString(), "u\u2028v");
  EXPECT_EQ(object["title"].toString(), emoji + QChar(QChar::ReplacementCharacter));
  EXPECT_EQ(object["error"].toString(), "Ошибка\\путь");
}

// How many lines python's str.splitlines() sees in the text: it ends a line at U+0085, U+2028
// and U+2029 too, as do other readers that split text into lines.
int SplitLinesCount(const QByteArray& utf8) {
  QProcess python;
  python.start(
      QStringLiteral("python3"),
      {"-c", "import sys; print(len(sys.stdin.buffer.read().decode('utf-8').splitlines()))"});
  python.write(utf8);
  python.closeWriteChannel();
  EXPECT_TRUE(python.waitForFinished(60000)) << python.errorString().toStdString();
  return python.readAllStandardOutput().trimmed().toInt();
}

// The line ends of Unicode are written escaped in every string, so that a reader that splits the
// file into lines sees one line an object; json reads them back as they were.
TEST(ResultsJsonLines, TheLineEndsOfUnicodeStayInsideTheirLine) {
  const struct {
    char16_t character;
    const char* escape;
  } cases[] = {{0x2028, "\\u2028"}, {0x2029, "\\u2029"}, {0x0085, "\\u0085"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escape);
    const QString end(QChar(c.character));
    SiteRecord withContacts{.origUrl = "a" + end + "b.ru",
                            .urlParsed = "https://a.ru/" + end,
                            .numbers = {Number("8 916" + end + "123-45-67")},
                            .title = "Title" + end + "more",
                            .error = "failure" + end};
    withContacts.contacts = {{{"info@a.ru", "https://a.ru/" + end}},
                             {{"vk", "https://vk.com/a" + end, "https://a.ru"}},
                             "https://a.ru/kontakty" + end};
    const ResultTable table = TableOf({withContacts, {"c.ru", "https://c.ru", {}, end}});
    const QByteArray bytes = ResultsJsonLines(table);
    EXPECT_FALSE(bytes.contains(end.toUtf8())) << bytes.toStdString();
    EXPECT_EQ(bytes.count(c.escape), 9) << bytes.toStdString();
    EXPECT_EQ(SplitLinesCount(bytes), 2);
    const QJsonArray objects = ReadBack(table);
    ASSERT_EQ(objects.size(), 2);
    const QJsonObject first = objects[0].toObject();
    EXPECT_EQ(first["list_line"].toString(), "a" + end + "b.ru");
    EXPECT_EQ(first["loaded_url"].toString(), "https://a.ru/" + end);
    EXPECT_EQ(first["numbers"].toArray()[0].toObject()["text"].toString(),
              "8 916" + end + "123-45-67");
    EXPECT_EQ(first["title"].toString(), "Title" + end + "more");
    EXPECT_EQ(first["error"].toString(), "failure" + end);
    EXPECT_EQ(first["profiles"].toArray()[0].toObject()["url"].toString(),
              "https://vk.com/a" + end);
    EXPECT_EQ(first["contact_page"].toString(), "https://a.ru/kontakty" + end);
    EXPECT_EQ(objects[1].toObject()["title"].toString(), end);
  }
}

}  // namespace
