// The workbook read back by openpyxl, a reader that shares nothing with libxlsxwriter.

#include "results_workbook.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/python_readers.h"
#include "support/qt_print.h"
#include "support/rows.h"

namespace {

// The workbook of the table, as openpyxl reads it.
QJsonObject ReadBack(const ResultTable& table) {
  QTemporaryDir dir;
  const QString path = dir.filePath("results.xlsx");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(ResultsXlsx(table));
  file.close();
  return ReadWorkbook(path);
}

// The texts of a row's cells; a cell without a value is "(none)".
QStringList Texts(const QJsonObject& book, int row) {
  QStringList texts;
  for (const QJsonValue cell : book["rows"].toArray()[row].toArray()) {
    const QJsonValue value = cell.toObject()["v"];
    texts << (value.isNull() ? QStringLiteral("(none)") : value.toVariant().toString());
  }
  return texts;
}

const QStringList kHeader = {"URL из списка", "URL загруженный",       "Заголовок",
                             "Телефон",       "Телефоны (+7)",         "Состояние",
                             "Почта",         "Мессенджеры и соцсети", "Страница контактов"};
const QStringList kNoContacts = {"(none)", "(none)", "(none)"};

TEST(ResultsXlsx, OneSheetWithABoldFrozenFilteredHeader) {
  const QJsonObject book =
      ReadBack(TableOf({{"a.ru", "https://a.ru", {}, "A"}, {"b.ru", "https://b.ru", {}, "B"}}));
  EXPECT_EQ(book["sheets"].toArray(), QJsonArray({"Результаты"}));
  EXPECT_EQ(book["freeze"].toString(), "A2");
  EXPECT_EQ(book["filter"].toString(), "A1:I3");
  EXPECT_EQ(Texts(book, 0), kHeader);
  for (const QJsonValue cell : book["rows"].toArray()[0].toArray()) {
    EXPECT_TRUE(cell.toObject()["b"].toBool());
  }
  for (const QJsonValue cell : book["rows"].toArray()[1].toArray()) {
    EXPECT_FALSE(cell.toObject()["b"].toBool());
  }
}

TEST(ResultsXlsx, BeforeAnyCrawlHoldsTheHeaderAlone) {
  const QJsonObject book = ReadBack(ResultTable{});
  EXPECT_EQ(book["rows"].toArray().size(), 1);
  EXPECT_EQ(Texts(book, 0), kHeader);
  EXPECT_EQ(book["filter"].toString(), "A1:I1");
}

// Whatever a page or a list wrote is a text cell, as written: a spreadsheet turns none of it
// into a number (dropping the "+" or the leading zero), a date or a formula.
TEST(ResultsXlsx, EveryValueIsATextCellAsWritten) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x9E");
  const ResultTable table = TableOf({
      {"+79279723032", "https://a.ru", {Number("+79279723032", "+79279723032")}, "0012345"},
      {"=HYPERLINK(\"http://x.ru\")",
       "https://b.ru/?q=1;2",
       {Number("8 (916) 123-45-67", "+79161234567")},
       "Цена 100 ₽ \"за\" 2026-01-02 " + emoji},
      {"@SUM(A1)", "-1", {}, "1e5"},
  });
  const QJsonObject book = ReadBack(table);
  EXPECT_EQ(Texts(book, 1), QStringList({"+79279723032", "https://a.ru", "0012345", "+79279723032",
                                         "+79279723032", "нет номеров"}) +
                                kNoContacts);
  EXPECT_EQ(Texts(book, 2), QStringList({"=HYPERLINK(\"http://x.ru\")", "https://b.ru/?q=1;2",
                                         "Цена 100 ₽ \"за\" 2026-01-02 " + emoji,
                                         "8 (916) 123-45-67", "+79161234567", "нет номеров"}) +
                                kNoContacts);
  EXPECT_EQ(
      Texts(book, 3),
      QStringList({"@SUM(A1)", "-1", "1e5", "(none)", "(none)", "нет номеров"}) + kNoContacts);
  const QJsonArray rows = book["rows"].toArray();
  for (qsizetype r = 0; r < rows.size(); ++r) {
    for (const QJsonValue cell : rows[r].toArray()) {
      const QJsonObject c = cell.toObject();
      if (c["v"].isNull()) continue;  // an empty value makes no cell
      EXPECT_EQ(c["t"].toString(), "s")
          << "row " << r << ": " << c["v"].toVariant().toString().toStdString();
    }
  }
}

// The fifth column: each number's E.164 form once, in the order of the numbers; a number
// without one is left out, where the fourth column keeps every number as found.
TEST(ResultsXlsx, FifthColumnHoldsEachE164FormOnce) {
  const QJsonObject book = ReadBack(TableOf(
      {{"a.ru",
        "https://a.ru",
        {Number("8 (916) 123-45-67", "+79161234567"), Number("+7 495 123 45 67", "+74951234567"),
         Number("8-916-123-45-67", "+79161234567"), Number("12345"),
         Number("+7 (916) 123-45-67", "+79161234567")},
        "A"}}));
  EXPECT_EQ(Texts(book, 1)[3],
            "8 (916) 123-45-67|+7 495 123 45 67|8-916-123-45-67|12345|+7 (916) 123-45-67");
  EXPECT_EQ(Texts(book, 1)[4], "+79161234567, +74951234567");
}

// A number written with its extension is one number in the fourth column and one E.164 form,
// without the extension, in the fifth.
TEST(ResultsXlsx, ANumberWithAnExtensionIsOneNumber) {
  const QJsonObject book =
      ReadBack(TableOf({{"a.ru", "https://a.ru", {NumberWithExtension()}, "A"}}));
  EXPECT_EQ(Texts(book, 1).mid(3, 2), QStringList({"8-843-215-48-88 доб. 12", "+78432154888"}));
}

// The sixth column tells what became of each line, in the window's words.
TEST(ResultsXlsx, TheStatusColumnSaysWhatBecameOfEachLine) {
  const QJsonObject book = ReadBack(TableOf({
      {"a.ru", "https://a.ru", {Number("8 (916) 123-45-67", "+79161234567")}, "A", "",
       RowStatus::kLoaded},
      {"b.ru", "https://b.ru", {}, "", "404 Не найдено", RowStatus::kFailed},
      {"A.RU", "https://A.RU", {}, "", "", RowStatus::kRepeat, 0},
      {"c.ru", "", {}, "", "", RowStatus::kNotLoaded},
      {"", "", {}, "", "", RowStatus::kBlank},
  }));
  QStringList statuses;
  for (int row = 1; row <= 4; ++row) statuses << Texts(book, row).value(5);
  EXPECT_EQ(statuses, QStringList({"загружен", "ошибка: 404 Не найдено", "повтор строки 1",
                                   "не загружен: остановлено"}));
  const QString blank = Texts(book, 5).value(5);
  EXPECT_TRUE(blank.isEmpty() || blank == "(none)") << blank.toStdString();
}

// The site's contacts come after the status, whether or not the run looked for them, so that
// the columns before them stay where they were: the addresses, then each profile as "kind url",
// each joined by ", ", then the contacts page. They are text cells as written, the numbers of
// a WhatsApp link and a Cyrillic address included, less what XML cannot hold.
TEST(ResultsXlsx, TheContactsColumnsFollowTheStatus) {
  SiteRecord row{
      "firma.ru", "https://firma.ru", {Number("8 (916) 123-45-67", "+79161234567")}, "Фирма"};
  row.status = RowStatus::kLoaded;
  row.contacts = {
      {{"sales@firma.ru", "https://firma.ru"}, {"info@пример.рф", "https://firma.ru/page3.html"}},
      {{"vk", "https://vk.com/firma", "https://firma.ru"},
       {"whatsapp", "https://wa.me/79161234567", "https://firma.ru"}},
      QString("https://firma.ru/page3.html") + QChar(0x01)};
  SiteRecord oneProfile{"b.ru", "https://b.ru"};
  oneProfile.contacts.profiles = {{"telegram", "tg://resolve?domain=b_ru", "https://b.ru"}};
  const QJsonObject book = ReadBack(TableOf({row, oneProfile}));
  EXPECT_EQ(Texts(book, 1).mid(5),
            QStringList({"загружен", "sales@firma.ru, info@пример.рф",
                         "vk https://vk.com/firma, whatsapp https://wa.me/79161234567",
                         "https://firma.ru/page3.html"}));
  EXPECT_EQ(Texts(book, 1).mid(3, 2), QStringList({"8 (916) 123-45-67", "+79161234567"}));
  EXPECT_EQ(Texts(book, 2).mid(6),
            QStringList({"(none)", "telegram tg://resolve?domain=b_ru", "(none)"}));
  const QJsonArray cells = book["rows"].toArray()[1].toArray();
  for (int c = 6; c < 9; ++c) EXPECT_EQ(cells[c].toObject()["t"].toString(), "s") << c;
}

// XML holds no NUL, no other control character but tab, LF and CR, no half of a surrogate pair
// alone and no U+FFFE or U+FFFF: those are dropped, and the workbook still opens.
TEST(ResultsXlsx, CharactersThatXmlCannotHoldAreDropped) {
  QString line = "a";
  for (const char16_t c : {u'\0', u'\x01', u'\x0B', u'\x1F', u'\xD800', u'\xFFFE', u'\xFFFF'}) {
    line += QChar(c) + QString("b");
  }
  line += QChar(0xDC00);
  const QJsonObject book = ReadBack(TableOf({{line, "https://a.ru/\x7F", {}, "t\tu\x02v"}}));
  EXPECT_EQ(Texts(book, 1).mid(0, 3), QStringList({"abbbbbbb", "https://a.ru/\x7F", "t\tuv"}));
}

// A cell holds at most 32767 characters: a longer value is cut there, never inside a pair.
TEST(ResultsXlsx, AValueBeyondACellsLimitIsCutThere) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x9E");
  const QString pairAcrossTheLimit = QString(32766, u'a') + emoji + "tail";
  const QString longList = QString(40000, u'b');
  const QJsonObject book = ReadBack(TableOf({{longList, "u", {}, pairAcrossTheLimit}}));
  EXPECT_EQ(Texts(book, 1)[0], QString(32767, u'b'));
  EXPECT_EQ(Texts(book, 1)[2], QString(32766, u'a'));
}

// Each column is as wide as its longest text, the header's with its filter button, up to a
// limit; libxlsxwriter adds its own fraction of a character.
TEST(ResultsXlsx, ColumnsAreAsWideAsTheirTextUpToALimit) {
  const QJsonObject book = ReadBack(TableOf({{"a.ru",
                                              QString(30, u'u'),
                                              {Number("8 (916) 123-45-67", "+79161234567")},
                                              QString(500, u'т')}}));
  const QJsonObject widths = book["widths"].toObject();
  const auto width = [&](const char* column) { return int(widths[column].toDouble()); };
  EXPECT_EQ(width("A"), QString("URL из списка").size() + 3 + 2);
  EXPECT_EQ(width("B"), 30 + 2);
  EXPECT_EQ(width("C"), 60);
  EXPECT_EQ(width("D"), QString("8 (916) 123-45-67").size() + 2);
  EXPECT_EQ(width("E"), QString("Телефоны (+7)").size() + 3 + 2);
  EXPECT_EQ(width("H"), QString("Мессенджеры и соцсети").size() + 3 + 2);
}

}  // namespace
