// JSON Lines read back by python's json module.

#include "results_json_lines.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/python_readers.h"
#include "support/qt_print.h"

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

TEST(ResultsJsonLines, BeforeAnyCrawlTheFileIsEmpty) {
  EXPECT_EQ(ResultsJsonLines(ResultTable{}), QByteArray());
}

TEST(ResultsJsonLines, OneObjectALineWithTheNumbersTheirPagesAndTheError) {
  ResultTable table;
  table.Data_OrigUrl = {"romashka.ru", "", "https://нет-такого.рф"};
  table.Data_UrlParsed = {"https://romashka.ru", "", "https://нет-такого.рф"};
  table.Data_ICQ = {"8 (916) 123-45-67,+7 495 123 45 67,12345", "", ""};
  table.Data_Title = {"ООО \"\"Ромашка\"\" &laquo;100 ₽&raquo;", "", ""};
  table.Data_PhonePages = {
      {"https://romashka.ru", "https://romashka.ru/kontakty", "https://romashka.ru/kontakty"},
      {},
      {}};
  table.Data_Error = {"", "", "Couldn't resolve host name"};

  const QByteArray bytes = ResultsJsonLines(table);
  EXPECT_EQ(bytes.count('\n'), 3);     // no pretty-printing
  EXPECT_TRUE(bytes.contains("₽"));  // UTF-8, not escaped
  const QJsonArray objects = ReadBack(table);
  ASSERT_EQ(objects.size(), 3);
  EXPECT_EQ(objects[0].toObject(), Object(R"({"line": 1, "list_line": "romashka.ru",
      "loaded_url": "https://romashka.ru", "title": "ООО \"Ромашка\" &laquo;100 ₽&raquo;",
      "numbers": [
        {"text": "8 (916) 123-45-67", "e164": "+79161234567", "page": "https://romashka.ru"},
        {"text": "+7 495 123 45 67", "e164": "+74951234567",
         "page": "https://romashka.ru/kontakty"},
        {"text": "12345", "e164": null, "page": "https://romashka.ru/kontakty"}],
      "error": null})"));
  EXPECT_EQ(objects[1].toObject(), Object(R"({"line": 2, "list_line": "", "loaded_url": "",
      "title": "", "numbers": [], "error": null})"));
  EXPECT_EQ(objects[2].toObject(), Object(R"({"line": 3, "list_line": "https://нет-такого.рф",
      "loaded_url": "https://нет-такого.рф", "title": "", "numbers": [],
      "error": "Couldn't resolve host name"})"));
}

// A table without pages (made before they were recorded) gives null pages.
TEST(ResultsJsonLines, ANumberWithoutARecordedPageHasANullPage) {
  ResultTable table;
  table.Data_OrigUrl = {"a.ru"};
  table.Data_UrlParsed = {"https://a.ru"};
  table.Data_ICQ = {"8 (916) 123-45-67"};
  table.Data_Title = {""};
  const QJsonArray objects = ReadBack(table);
  ASSERT_EQ(objects.size(), 1);
  EXPECT_TRUE(objects[0].toObject()["numbers"].toArray()[0].toObject()["page"].isNull());
  EXPECT_TRUE(objects[0].toObject()["error"].isNull());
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
  ResultTable table;
  table.Data_OrigUrl = {line};
  table.Data_UrlParsed = {"u\u2028v"};
  table.Data_ICQ = {""};
  table.Data_Title = {emoji + QChar(0xDC00)};
  table.Data_PhonePages = {{}};
  table.Data_Error = {"Ошибка\\путь"};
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

}  // namespace
