/*
 * Tests the results table: the helpers that build a row's number, page and contact cells and their
 * tooltips, ResultsTableModel with ResultsFilterModel sorting over it, and the Ctrl+C copy of
 * ResultsTableView. A global gtest environment creates the QApplication before the first test and
 * deletes it after the last, because the view test needs widgets and a clipboard. Row builds a
 * SiteRecord whose status is derived from its contents. The model is built over a ResultTable it
 * shares, so rows reach the views through AppendRows, and Clear empties the table as well.
 */
#include "results_table_model.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include "results_table_view.h"
#include "support/qt_print.h"
#include "support/rows.h"

namespace {

// QApplication keeps a reference to argc and the argv pointers, so they live as members for as
// long as the application does.
class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override { app_ = new QApplication(argc_, argv_); }
  void TearDown() override { delete app_; }

 private:
  int argc_ = 1;
  // argv must hold writable char*, hence a char array rather than a string literal.
  char name_[32] = "test_results_table_model";
  char* argv_[2] = {name_, nullptr};
  QApplication* app_ = nullptr;
};
// Registered during static initialisation so the application exists before any test runs; gtest
// owns the environment from here.
[[maybe_unused]] auto* const kQtEnvironment = testing::AddGlobalTestEnvironment(new QtEnvironment);

// The status is computed by StatusOfLoaded from the filled record rather than set by hand, so each
// test row carries the status its contents lead to.
SiteRecord Row(const QString& site, PhoneList numbers = {}, const QString& title = "T") {
  SiteRecord row{site, "https://" + site, std::move(numbers), title, ""};
  row.status = StatusOfLoaded(row);
  return row;
}

// ---- The cells of a row ----

struct CellCase {
  const char* name;
  PhoneList numbers;
  // The expected numbers cell, its tooltip and the pages cell for the case's numbers.
  QString numbersCell;
  QString toolTip;
  QString pagesCell;
};

// In the first case both written forms share +79161234567, so the cell shows it once and the
// tooltip lists both forms after one colon, joined by "; ". In the third, the extension makes
// "+78432154888 доб. 12" a separate entry from the plain number, each on its own tooltip line.
TEST(ResultsTableCells, EachNumberOnceByItsE164FormWithItsWrittenFormsInTheToolTip) {
  const QString contacts = "https://a.ru/kontakty";
  const QString home = "https://a.ru";
  const CellCase cases[] = {
      {"two forms of one number",
       {Number("8 (916) 123-45-67", "+79161234567", contacts),
        Number("+7 916 123 45 67", "+79161234567", home)},
       "+79161234567",
       "+79161234567: 8 (916) 123-45-67; +7 916 123 45 67",
       contacts + ", " + home},
      {"a number without an E.164 form, as written",
       {Number("123-45-67", "", home), Number("+7 495 123 45 67", "+74951234567", home)},
       "123-45-67, +74951234567",
       "123-45-67: 123-45-67\n+74951234567: +7 495 123 45 67",
       home},
      {"an extension makes another number",
       {NumberWithExtension(contacts), Number("8-843-215-48-88", "+78432154888", contacts)},
       "+78432154888 доб. 12, +78432154888",
       "+78432154888 доб. 12: 8-843-215-48-88 доб. 12\n+78432154888: 8-843-215-48-88",
       contacts},
      {"no numbers", {}, "", "", ""},
  };
  for (const CellCase& c : cases) {
    const SiteRecord row = Row("a.ru", c.numbers);
    EXPECT_EQ(NumbersCellText(row), c.numbersCell) << c.name;
    EXPECT_EQ(NumbersCellToolTip(row), c.toolTip) << c.name;
    EXPECT_EQ(PagesCellText(row), c.pagesCell) << c.name;
  }
}

// The contacts' cells: the addresses, and each profile as "kind url", joined by ", "; their
// tooltips give the page each was found on, a line each.
TEST(ResultsTableCells, ContactsWithThePagesTheyWereFoundOnInTheToolTip) {
  SiteRecord row = Row("firma.ru");
  row.contacts = {
      {{"sales@firma.ru", "https://firma.ru"}, {"info@firma.ru", "https://firma.ru/page3.html"}},
      {{"vk", "https://vk.com/firma", "https://firma.ru"},
       {"whatsapp", "https://wa.me/79161234567", ""}},
      "https://firma.ru/page3.html"};
  EXPECT_EQ(EmailListText(row), "sales@firma.ru, info@firma.ru");
  EXPECT_EQ(EmailsCellToolTip(row),
            "sales@firma.ru — https://firma.ru\ninfo@firma.ru — https://firma.ru/page3.html");
  EXPECT_EQ(ProfileListText(row), "vk https://vk.com/firma, whatsapp https://wa.me/79161234567");
  // A profile whose page the row does not say stands alone on its line.
  EXPECT_EQ(ProfilesCellToolTip(row),
            "vk https://vk.com/firma — https://firma.ru\nwhatsapp https://wa.me/79161234567");

  // b.ru has no contacts, so its three contact columns give empty text and empty tooltips.
  ResultTable table = TableOf({row, Row("b.ru")});
  const ResultsTableModel model(table);
  const auto cell = [&](int line, int column, int role = Qt::DisplayRole) {
    return model.data(model.index(line, column), role).toString();
  };
  EXPECT_EQ(cell(0, ResultsTableModel::kContactPage), "https://firma.ru/page3.html");
  EXPECT_EQ(cell(0, ResultsTableModel::kEmails, Qt::ToolTipRole), EmailsCellToolTip(row));
  for (const int column : {ResultsTableModel::kEmails, ResultsTableModel::kProfiles,
                           ResultsTableModel::kContactPage}) {
    EXPECT_EQ(cell(1, column), "") << column;
    EXPECT_EQ(cell(1, column, Qt::ToolTipRole), "") << column;
  }
}

// ---- The model ----

// The line numbers sort as numbers: 2 before 10.
TEST(ResultsTableModel, LineNumbersSortAsNumbers) {
  ResultTable table;
  ResultsTableModel model(table);
  QList<SiteRecord> rows;
  // Twelve rows are enough to catch text sorting, which would put "10", "11" and "12" before "2".
  for (int i = 1; i <= 12; ++i) rows.append(Row(QStringLiteral("s%1.ru").arg(i)));
  model.AppendRows(rows);
  ResultsFilterModel sorted;
  sorted.setSourceModel(&model);
  const auto lineNumbers = [&] {
    QList<int> numbers;
    for (int row = 0; row < sorted.rowCount(); ++row) {
      numbers.append(sorted.data(sorted.index(row, ResultsTableModel::kLine)).toInt());
    }
    return numbers;
  };
  sorted.sort(ResultsTableModel::kLine, Qt::AscendingOrder);
  EXPECT_EQ(lineNumbers(), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  sorted.sort(ResultsTableModel::kLine, Qt::DescendingOrder);
  EXPECT_EQ(lineNumbers(), QList<int>({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

// The contacts' columns sort by their text, as the others do; a row without contacts comes
// first going up.
TEST(ResultsTableModel, ContactsColumnsSortByTheirText) {
  ResultTable table;
  ResultsTableModel model(table);
  QList<SiteRecord> rows;
  for (const char* email : {"b@b.ru", "", "a@a.ru"}) {
    SiteRecord row = Row("s.ru");
    if (*email) row.contacts.emails = {{email, "https://s.ru"}};
    rows.append(row);
  }
  model.AppendRows(rows);
  ResultsFilterModel sorted;
  sorted.setSourceModel(&model);
  sorted.sort(ResultsTableModel::kEmails, Qt::AscendingOrder);
  QList<int> lines;
  for (int row = 0; row < sorted.rowCount(); ++row) {
    lines.append(sorted.data(sorted.index(row, ResultsTableModel::kLine)).toInt());
  }
  EXPECT_EQ(lines, QList<int>({2, 3, 1}));
}

// A row appended to the table without the model waits, so that the views are never told of a
// row they were not given; the next batch brings it in view with its own rows.
TEST(ResultsTableModel, RowsAppendedToTheTableElsewhereComeInWithTheNextBatch) {
  ResultTable table = TableOf({Row("a.ru")});
  ResultsTableModel model(table);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  EXPECT_EQ(model.rowCount(), 1);
  // The table now holds two rows, but the model still reports one, and RowAt past its count gives
  // nullptr.
  table.Append(Row("b.ru"));
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.RowAt(1), nullptr);
  model.AppendRows({Row("c.ru"), Row("d.ru")});
  EXPECT_EQ(model.rowCount(), 4);
  ASSERT_EQ(inserted.size(), 1);
  // rowsInserted arrives once, for first 1 and last 3: the waiting b.ru and the two new rows
  // together.
  EXPECT_EQ(inserted[0][1].toInt(), 1);
  EXPECT_EQ(inserted[0][2].toInt(), 3);
  EXPECT_EQ(model.data(model.index(3, ResultsTableModel::kAddress)).toString(), "https://d.ru");
  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(table.rowCount(), 0);
}

// A long run's rows, in batches as the window gets them, sorted as the table shows them.
TEST(ResultsTableModel, HoldsAHundredThousandRows) {
  ResultTable table;
  ResultsTableModel model(table);
  ResultsFilterModel sorted;
  sorted.setSourceModel(&model);
  sorted.sort(ResultsTableModel::kLine, Qt::AscendingOrder);
  SiteRecord site = Row("a.ru", {Number("+7 495 123 45 67", "+74951234567", "https://a.ru")});
  site.contacts = {{{"info@a.ru", "https://a.ru"}},
                   {{"vk", "https://vk.com/a", "https://a.ru"}},
                   "https://a.ru/kontakty"};
  for (int batch = 0; batch < 200; ++batch) {
    QList<SiteRecord> rows(500, site);
    if (batch == 199) rows.last().contacts.profiles = {{"ok", "https://ok.ru/a", "https://a.ru"}};
    model.AppendRows(rows);
  }
  EXPECT_EQ(sorted.rowCount(), 100000);
  EXPECT_EQ(sorted.data(sorted.index(99999, ResultsTableModel::kLine)).toInt(), 100000);
  sorted.sort(ResultsTableModel::kProfiles, Qt::AscendingOrder);
  EXPECT_EQ(sorted.data(sorted.index(0, ResultsTableModel::kLine)).toInt(), 100000);
}

// ---- Copying ----

// Ctrl+C copies the selected rows in the order shown, without the header, one line a row and
// a tab between fields; a tab or line break in a field becomes a space.
TEST(ResultsTableView, CtrlCCopiesTheSelectedRowsAsTabSeparatedText) {
  ResultTable table;
  ResultsTableModel model(table);
  SiteRecord failed = Row("c.ru", {}, "");
  failed.error = "нет ответа";
  // Its status is "failed" and its error is shown in the status cell as "ошибка: нет ответа".
  failed.status = RowStatus::kFailed;
  SiteRecord withContacts =
      Row("a.ru", {Number("+7 495 123 45 67", "+74951234567", "https://a.ru")}, "Окна\tи\r\nдвери");
  withContacts.contacts = {{{"info@a.ru", "https://a.ru"}, {"sales@a.ru", "https://a.ru"}},
                           {{"vk", "https://vk.com/a\tb", "https://a.ru"}},
                           "https://a.ru/kontakty"};
  model.AppendRows({withContacts, Row("b.ru"), failed});
  ResultsFilterModel sorted;
  sorted.setSourceModel(&model);
  sorted.sort(ResultsTableModel::kLine, Qt::DescendingOrder);
  ResultsTableView view;
  view.setModel(&sorted);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QGuiApplication::clipboard()->setText("before");
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  // With nothing selected, Ctrl+C leaves the clipboard as it was.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");  // nothing selected

  for (const int line : {1, 3}) {
    view.selectionModel()->select(sorted.index(3 - line, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  // The tab in the title becomes one space and the CR and LF become one space each, giving two
  // spaces before "двери". Every line, the last one included, ends with "\n". The empty fields of
  // the failed row still keep their tabs, so all nine columns line up.
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "3\thttps://c.ru\t\t\t\tошибка: нет ответа\t\t\t\n"
            "1\thttps://a.ru\tОкна и  двери\t+74951234567\thttps://a.ru\tзагружен\t"
            "info@a.ru, sales@a.ru\tvk https://vk.com/a b\thttps://a.ru/kontakty\n");
}

}  // namespace
