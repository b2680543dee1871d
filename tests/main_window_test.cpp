#include "main_window.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <atomic>
#include <csignal>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <tuple>

#include "errors.h"
#include "qt_translations.h"
#include "results_export.h"
#include "text/codepage.h"
#include "run/run_journal.h"
#include "run/scraper.h"
#include "support/local_servers.h"
#include "support/python_readers.h"
#include "support/qt_print.h"
#include "support/rows.h"

namespace {

// One QApplication for the whole test program, with a configuration folder of its own: the
// window's remembered choices never reach the user's.
class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    qputenv("XDG_CONFIG_HOME", configFolder_.path().toUtf8());
    app_ = new QApplication(argc_, argv_);
  }
  void TearDown() override { delete app_; }
  QString ConfigFolder() const { return configFolder_.path(); }

 private:
  QTemporaryDir configFolder_;
  int argc_ = 1;
  char name_[32] = "test_main_window";
  char* argv_[2] = {name_, nullptr};
  QApplication* app_ = nullptr;
};
auto* const kQtEnvironment =
    static_cast<QtEnvironment*>(testing::AddGlobalTestEnvironment(new QtEnvironment));

// Forgets the window's remembered choices when it goes, so that every window made after it
// starts as on a first start.
struct ForgetsRememberedChoices {
  ~ForgetsRememberedChoices() {
    QSettings(QStringLiteral("phone-harvester"), QStringLiteral("phone-harvester")).clear();
  }
};

// Processes events until done() holds or five seconds have passed.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 5000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QStringList LogLines(TMainForm& form) {
  return form.LogText().split(u'\n', Qt::SkipEmptyParts);
}

class MainWindowTest : public testing::Test {
 protected:
  QTemporaryDir folder_;
  TMainForm form_{folder_.path()};
};

// ---- Layout ----

struct Geometry {
  const char* control;
  std::function<QWidget*(TMainForm&)> widget;
  QRect atStart;      // client area 984 x 662
  QRect afterResize;  // client area 1084 x 762
};

const Geometry kGeometry[] = {
    {"Label1", [](TMainForm& f) { return f.Label1; }, {8, 8, 58, 13}, {8, 8, 58, 13}},
    {"Label4", [](TMainForm& f) { return f.Label4; }, {139, 8, 69, 13}, {139, 8, 69, 13}},
    {"Label3", [](TMainForm& f) { return f.Label3; }, {225, 8, 135, 13}, {225, 8, 135, 13}},
    {"UrlsMemo", [](TMainForm& f) { return f.UrlsMemo; }, {8, 27, 200, 407}, {8, 27, 200, 507}},
    {"ResultsMemo",
     [](TMainForm& f) { return f.ResultsMemo; },
     {225, 27, 752, 407},
     {225, 27, 852, 507}},
    {"Label5", [](TMainForm& f) { return f.Label5; }, {225, 443, 204, 13}, {225, 543, 204, 13}},
    {"ScanPagesLimitEdit",
     [](TMainForm& f) { return f.ScanPagesLimitEdit; },
     {435, 440, 36, 21},
     {435, 540, 36, 21}},
    {"Label6", [](TMainForm& f) { return f.Label6; }, {491, 443, 120, 13}, {491, 543, 120, 13}},
    {"ParallelSitesEdit",
     [](TMainForm& f) { return f.ParallelSitesEdit; },
     {633, 440, 36, 21},
     {633, 540, 36, 21}},
    {"AllFormsCheckBox",
     [](TMainForm& f) { return f.AllFormsCheckBox; },
     {685, 441, 170, 19},
     {685, 541, 170, 19}},
    {"StartButton",
     [](TMainForm& f) { return f.StartButton; },
     {8, 448, 200, 37},
     {8, 548, 200, 37}},
    {"PauseButton",
     [](TMainForm& f) { return f.PauseButton; },
     {225, 460, 75, 25},
     {225, 560, 75, 25}},
    {"StopButton",
     [](TMainForm& f) { return f.StopButton; },
     {306, 460, 75, 25},
     {306, 560, 75, 25}},
    {"ExcelButton",
     [](TMainForm& f) { return f.ExcelButton; },
     {868, 448, 109, 37},
     {968, 548, 109, 37}},
    {"Label2", [](TMainForm& f) { return f.Label2; }, {8, 491, 24, 13}, {8, 591, 24, 13}},
    {"LogsMemo", [](TMainForm& f) { return f.LogsMemo; }, {8, 510, 969, 136}, {8, 610, 1069, 136}},
    {"ProgressBar",
     [](TMainForm& f) { return f.ProgressBar; },
     {0, 645, 984, 17},
     {0, 745, 1084, 17}},
};

// A label or a check box may be wider than its place when the font in use is wider than
// Tahoma, so that its caption is not cut off.
void ExpectPlaced(const QWidget* widget, const QRect& place, const char* control) {
  QRect actual = widget->geometry();
  if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QCheckBox*>(widget)) {
    EXPECT_GE(actual.width(), widget->sizeHint().width()) << control;
    if (actual.width() > place.width()) actual.setWidth(place.width());
  }
  EXPECT_EQ(actual, place) << control;
}

TEST_F(MainWindowTest, ControlsKeepTheirAnchorsOnResize) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  EXPECT_EQ(form_.size(), QSize(984, 662));
  for (const Geometry& g : kGeometry) ExpectPlaced(g.widget(form_), g.atStart, g.control);
  form_.resize(1084, 762);
  ASSERT_TRUE(WaitFor([&] { return form_.size() == QSize(1084, 762); }));
  for (const Geometry& g : kGeometry) ExpectPlaced(g.widget(form_), g.afterResize, g.control);
}

// The check box sits in the free space of the page limit's row, clear of every other control.
TEST_F(MainWindowTest, TheAllFormsBoxOverlapsNoOtherControl) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  const QRect box = form_.AllFormsCheckBox->geometry();
  EXPECT_TRUE(form_.rect().contains(box));
  for (const Geometry& g : kGeometry) {
    if (g.widget(form_) == form_.AllFormsCheckBox) continue;
    EXPECT_FALSE(box.intersects(g.widget(form_)->geometry())) << g.control;
  }
}

TEST_F(MainWindowTest, TheAllFormsBoxIsOffAtFirstAndRememberedBetweenStarts) {
  const ForgetsRememberedChoices forget;
  EXPECT_EQ(form_.AllFormsCheckBox->text(), QStringLiteral("Все форматы номеров"));
  EXPECT_FALSE(form_.AllFormsCheckBox->isChecked());
  EXPECT_TRUE(form_.AllFormsCheckBox->isEnabled());
  form_.AllFormsCheckBox->click();
  EXPECT_TRUE(TMainForm(folder_.path()).AllFormsCheckBox->isChecked());
  EXPECT_TRUE(
      QFile::exists(kQtEnvironment->ConfigFolder() + "/phone-harvester/phone-harvester.conf"));
  form_.AllFormsCheckBox->click();
  EXPECT_FALSE(TMainForm(folder_.path()).AllFormsCheckBox->isChecked());
}

TEST_F(MainWindowTest, CaptionsAndSettings) {
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Парсер телефонов"));
  const std::pair<QLabel*, const char*> labels[] = {
      {form_.Label1, "Список URL"},
      {form_.Label4, "Загрузить..."},
      {form_.Label3, "Результаты сканирования"},
      {form_.Label5, "Сканировать страниц на каждом сайте:"},
      {form_.Label6, "Сайтов одновременно:"},
      {form_.Label2, "Логи"}};
  for (const auto& [label, caption] : labels) EXPECT_EQ(label->text(), QString::fromUtf8(caption));
  const std::tuple<QPushButton*, const char*, int> buttons[] = {{form_.StartButton, "СТАРТ", 19},
                                                                {form_.PauseButton, "пауза", 11},
                                                                {form_.StopButton, "стоп", 11},
                                                                {form_.ExcelButton, "В Excel", 19}};
  for (const auto& [button, caption, pixels] : buttons) {
    EXPECT_EQ(button->text(), QString::fromUtf8(caption));
    EXPECT_EQ(button->font().pixelSize(), pixels) << caption;
  }
  EXPECT_EQ(form_.font().pixelSize(), 11);
  EXPECT_TRUE(form_.Label4->font().bold());
  EXPECT_EQ(form_.Label4->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(form_.Label4->cursor().shape(), Qt::PointingHandCursor);

  EXPECT_EQ(form_.ScanPagesLimitEdit->minimum(), 1);
  EXPECT_EQ(form_.ScanPagesLimitEdit->maximum(), 99);
  EXPECT_EQ(form_.ScanPagesLimitEdit->value(), 5);
  EXPECT_EQ(form_.ParallelSitesEdit->minimum(), 1);
  EXPECT_EQ(form_.ParallelSitesEdit->maximum(), 64);
  EXPECT_EQ(form_.ParallelSitesEdit->value(), 8);

  for (QPlainTextEdit* memo : {form_.UrlsMemo, form_.ResultsMemo, form_.LogsMemo}) {
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  }
  EXPECT_EQ(form_.LogsMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
}

QWidget* FocusedControl(const std::vector<QWidget*>& controls) {
  for (QWidget* c : controls) {
    if (c == QApplication::focusWidget() || c->isAncestorOf(QApplication::focusWidget())) {
      return c;
    }
  }
  return QApplication::focusWidget();
}

// The list file's dialog speaks Russian as the window does: Qt's own texts are translated.
TEST_F(MainWindowTest, QtsOwnDialogsSpeakRussian) {
  QTranslator* translations = InstallQtRussianTranslations();
  ASSERT_NE(translations, nullptr) << "qt6-translations-l10n is not installed";
  {
    QFileDialog dialog(&form_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    const QStringList texts = {dialog.labelText(QFileDialog::LookIn),
                               dialog.labelText(QFileDialog::FileName),
                               buttons->button(QDialogButtonBox::Open)->text(),
                               buttons->button(QDialogButtonBox::Cancel)->text()};
    EXPECT_EQ(texts, QStringList({"Перейти к:", "&Имя файла:", "&Открыть", "Отмена"}));
  }
  QCoreApplication::removeTranslator(translations);
  delete translations;
}

TEST_F(MainWindowTest, TabMovesThroughTheControlsInOrder) {
  const std::vector<QWidget*> order = {form_.UrlsMemo,          form_.ScanPagesLimitEdit,
                                       form_.ParallelSitesEdit, form_.AllFormsCheckBox,
                                       form_.StartButton,       form_.ResultsMemo,
                                       form_.ExcelButton,       form_.PauseButton,
                                       form_.StopButton,        form_.LogsMemo};
  form_.show();
  form_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  form_.UrlsMemo->setFocus();
  for (size_t i = 1; i <= order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusedControl(order), order[i % order.size()]) << "after tab " << i;
  }
}

struct SpinCase {
  const char* typed;
  int value;
  bool pasted = false;  // put in as a whole, not key by key
};

// Types or pastes each case into a spin box that starts at its default value.
void ExpectSpinCases(QSpinBox* spin, int defaultValue, const std::vector<SpinCase>& cases) {
  for (const SpinCase& c : cases) {
    spin->setValue(defaultValue);
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Delete);
    if (c.pasted) {
      QGuiApplication::clipboard()->setText(QString::fromUtf8(c.typed));
      QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClicks(spin, c.typed);
    }
    EXPECT_EQ(spin->value(), c.value) << (c.pasted ? "pasted " : "typed ") << c.typed;
  }
}

TEST_F(MainWindowTest, PageLimitCropsToItsBoundsAndKeepsItsValueOnOtherText) {
  ExpectSpinCases(form_.ScanPagesLimitEdit, 5,
                  {{"150", 99},
                   {"0", 1},
                   {"42", 42},
                   {"abc", 5},
                   {"", 5},
                   {"99", 99},
                   {"1", 1},
                   {"100000000000000000000", 99, true},
                   {"-100000000000000000000", 1, true},
                   {"150", 99, true},
                   {"7", 7, true},
                   {"7 pages", 5, true}});
}

TEST_F(MainWindowTest, SitesAtOnceCropToTheirBoundsLikeThePageLimit) {
  ExpectSpinCases(form_.ParallelSitesEdit, 8,
                  {{"65", 64}, {"0", 1}, {"16", 16}, {"abc", 8}, {"1000", 64, true}});
}

// ---- Select all ----

enum class Gesture { kCtrlA, kClick };

struct SelectCase {
  const char* name;
  std::function<QPlainTextEdit*(TMainForm&)> memo;
  Gesture gesture;
  bool selectsAll;
};

TEST_F(MainWindowTest, SelectAllByCtrlAAndByClick) {
  const SelectCase cases[] = {
      {"UrlsMemo Ctrl+A", [](TMainForm& f) { return f.UrlsMemo; }, Gesture::kCtrlA, true},
      {"ResultsMemo Ctrl+A", [](TMainForm& f) { return f.ResultsMemo; }, Gesture::kCtrlA, true},
      {"LogsMemo Ctrl+A", [](TMainForm& f) { return f.LogsMemo; }, Gesture::kCtrlA, true},
      {"UrlsMemo click", [](TMainForm& f) { return f.UrlsMemo; }, Gesture::kClick, true},
      {"ResultsMemo click", [](TMainForm& f) { return f.ResultsMemo; }, Gesture::kClick, true},
      {"LogsMemo click", [](TMainForm& f) { return f.LogsMemo; }, Gesture::kClick, false},
  };
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  for (const SelectCase& c : cases) {
    QPlainTextEdit* memo = c.memo(form_);
    memo->setPlainText(QStringLiteral("first line\nsecond line\nthird"));
    if (c.gesture == Gesture::kCtrlA) {
      QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    } else {
      QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    }
    const QTextCursor cursor = memo->textCursor();
    const bool all =
        cursor.selectionStart() == 0 && cursor.selectionEnd() == memo->toPlainText().size();
    EXPECT_EQ(all, c.selectsAll) << c.name;
    if (!c.selectsAll) {
      EXPECT_FALSE(cursor.hasSelection()) << c.name;
    }
  }
}

// ---- The URL list file ----

QByteArray Utf16(const QString& text, bool bigEndian) {
  QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
  for (QChar c : text) {
    const char hi = char(c.unicode() >> 8);
    const char lo = char(c.unicode() & 0xFF);
    out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
  }
  return out;
}

struct ListFileCase {
  const char* name;
  QByteArray bytes;
  QStringList lines;
};

const QString kCyrillicSite = QStringLiteral("сайт.рф");

class ListFileTest : public MainWindowTest, public testing::WithParamInterface<ListFileCase> {};

TEST_P(ListFileTest, LoadsTheLinesAndFocusesStart) {
  const QString path = folder_.filePath("list.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(GetParam().bytes);
  file.close();
  form_.UrlsMemo->setPlainText("old line");
  form_.UrlsMemo->setFocus();

  form_.LoadUrlListFromFile(path);

  EXPECT_EQ(form_.UrlLines(), GetParam().lines);
  QWidget* expectedFocus =
      GetParam().lines.isEmpty() ? static_cast<QWidget*>(form_.UrlsMemo) : form_.StartButton;
  EXPECT_EQ(form_.focusWidget(), expectedFocus);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListFileTest,
    testing::Values(
        ListFileCase{"Utf8WithMark",
                     "\xEF\xBB\xBF" + kCyrillicSite.toUtf8() + "\r\nb.ru",
                     {kCyrillicSite, "b.ru"}},
        ListFileCase{
            "Utf16LittleEndian", Utf16(kCyrillicSite + "\r\nb.ru", false), {kCyrillicSite, "b.ru"}},
        ListFileCase{
            "Utf16BigEndian", Utf16(kCyrillicSite + "\nb.ru", true), {kCyrillicSite, "b.ru"}},
        ListFileCase{"Windows1251", "\xF1\xE0\xE9\xF2.\xF0\xF4\r\nb.ru", {kCyrillicSite, "b.ru"}},
        ListFileCase{"Utf8WithoutMark", kCyrillicSite.toUtf8() + "\nb.ru\n", {kCyrillicSite, "b.ru"}},
        ListFileCase{"NotUtf8WithoutMarkIsWindows1251", "\xD1\x8F\xFF.ru", {QStringLiteral("СЏя.ru")}},
        ListFileCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
        ListFileCase{"LfCr", "a\n\rb\n\r", {"a", "b"}},
        ListFileCase{"LoneCr", "a\rb\r", {"a", "b"}}, ListFileCase{"LoneLf", "a\nb", {"a", "b"}},
        ListFileCase{"EmptyLinesInside", "a\r\n\r\n  \r\nb", {"a", "", "  ", "b"}},
        ListFileCase{"NoLines", "", {}}),
    [](const testing::TestParamInfo<ListFileCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, AnUnreadableListFileLeavesTheListEmpty) {
  for (const QString& path : {folder_.filePath("missing.txt"), folder_.path()}) {
    form_.UrlsMemo->setPlainText("old line");
    EXPECT_THROW(form_.LoadUrlListFromFile(path), HarvestError) << path.toStdString();
    EXPECT_EQ(form_.UrlsMemo->toPlainText(), "");
  }
}

// ---- The views as the run sees them ----

TEST_F(MainWindowTest, ListLinesCountLikeTheListFile) {
  const std::pair<QString, QStringList> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\nb\n", {"a", "b"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {QString::fromUtf8("a\u00A0\nb"), {QString::fromUtf8("a\u00A0"), "b"}}};
  for (const auto& [text, lines] : cases) {
    form_.UrlsMemo->setPlainText(text);
    EXPECT_EQ(form_.UrlLines(), lines) << text.toStdString();
  }
}

TEST_F(MainWindowTest, AddedLinesKeepEmptyOnesAndFollowTypedText) {
  form_.AddLogLine("");
  form_.AddLogLine("first");
  EXPECT_EQ(form_.LogText(), "\nfirst\n");
  form_.LogsMemo->setPlainText("typed");
  form_.AddLogLine("1,2");
  form_.AddLogLine("");
  EXPECT_EQ(form_.LogsMemo->toPlainText(), "typed\n1,2\n\n");
}

TEST_F(MainWindowTest, ProgressSetsTheHintFromTheBar) {
  form_.ShowProgress({7, 3});
  EXPECT_EQ(form_.ProgressBar->maximum(), 7);
  EXPECT_EQ(form_.ProgressBar->value(), 3);
  EXPECT_EQ(form_.ProgressBar->toolTip(), QStringLiteral("3 из 7, осталось 4"));
  form_.ShowProgress({7, 0});
  EXPECT_EQ(form_.ProgressBar->toolTip(), QStringLiteral("0 из 7, осталось 7"));
  // Without a run the bar carries no text and the title is the plain one.
  EXPECT_FALSE(form_.ProgressBar->isTextVisible());
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Парсер телефонов"));
}

// ---- Start lines ----

TEST_F(MainWindowTest, StartLinesAreTheGreetingAndTheInstruction) {
  ASSERT_TRUE(form_.FormShow(true));
  EXPECT_EQ(form_.LogText(),
            QStringLiteral("Спасибо, что пользуетесь программой!\n"
                           "Задайте список URL и нажмите кнопку <СТАРТ>. Парсер обойдёт страницы "
                           "и соберет телефоны\n"));
}

// ---- Export ----

bool IsStamped(const QString& line, const QString& text) {
  return line.endsWith(QStringLiteral(": ") + text) && line.size() > text.size() + 10;
}

// The CSV as before and the workbook beside it, of one name; the first log line names both.
TEST_F(MainWindowTest, ExportWritesTheCsvAndTheWorkbookAndLogsTwoLines) {
  form_.Results().Append({"a.ru", "https://a.ru",
                          {Number("8 (916) 123-45-67", "+79161234567"),
                           Number("+7 495 123 45 67", "+74951234567")},
                          "Цена 100 ₽", ""});

  const QString xlsx = form_.ExportResults();

  const QString name = QFileInfo(xlsx).fileName();
  EXPECT_TRUE(QRegularExpression("^results-\\d{14}\\.xlsx$").match(name).hasMatch())
      << name.toStdString();
  EXPECT_EQ(QFileInfo(xlsx).absolutePath(), QFileInfo(folder_.path()).absoluteFilePath());
  const QString csv = xlsx.chopped(4) + "csv";
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), ResultsCsv(form_.Results()));
  const QJsonArray rows = ReadWorkbook(xlsx)["rows"].toArray();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1].toArray()[2].toObject()["v"].toString(), "Цена 100 ₽");
  EXPECT_EQ(rows[1].toArray()[4].toObject()["v"].toString(), "+79161234567, +74951234567");
  const QStringList lines = LogLines(form_);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(
      IsStamped(lines[0], "Сохраняем данные в файл Excel: " + xlsx + " и в файл CSV: " + csv))
      << lines[0].toStdString();
  EXPECT_TRUE(IsStamped(lines[1], "Открываем файл с результатами")) << lines[1].toStdString();
}

// A desktop without a program for the file opens nothing: the log says so and where the file is.
TEST_F(MainWindowTest, AFileThatNothingOpensIsReportedWithItsPath) {
  for (const bool opens : {true, false}) {
    form_.LogsMemo->clear();
    QUrl opened;
    form_.SetFileOpener([&](const QUrl& url) {
      opened = url;
      return opens;
    });
    form_.ExcelButtonClick();
    const QStringList lines = LogLines(form_);
    ASSERT_EQ(lines.size(), opens ? 2 : 3) << lines.join(u'\n').toStdString();
    const QString path = opened.toLocalFile();
    EXPECT_TRUE(path.endsWith(".xlsx")) << path.toStdString();  // the workbook is opened
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    if (!opens) {
      EXPECT_TRUE(IsStamped(lines[2],
                            "Файл не открылся: нет программы, которая открывает такие файлы. "
                            "Результаты сохранены в " + path))
          << lines[2].toStdString();
    }
  }
}

// The installed program's results folder, in the user's documents, is made at the first export.
TEST(MainWindowExport, AMissingResultsFolderIsMade) {
  QTemporaryDir dir;
  const QString results = dir.filePath("Документы/Парсер телефонов");
  TMainForm form(dir.path(), results);
  const QString xlsx = form.ExportResults();
  EXPECT_EQ(QFileInfo(xlsx).absolutePath(), results);
  EXPECT_TRUE(QFile::exists(xlsx.chopped(4) + "csv"));
  EXPECT_EQ(QDir(dir.path()).entryList({"results-*"}), QStringList());  // not the program folder
}

// A folder that cannot be made stops the export: the error names it, the log names no file,
// since none is written, and neither file is left behind.
TEST(MainWindowExport, AFolderThatCannotBeMadeStopsTheExportBeforeItsLogLine) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("blocker"));  // a file where a folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  for (const QString& results :
       {dir.filePath("blocker/Парсер телефонов"), dir.filePath("blocker")}) {
    TMainForm form(dir.path(), results);
    try {
      form.ExportResults();
      ADD_FAILURE() << "no error for " << results.toStdString();
    } catch (const HarvestError& e) {
      EXPECT_TRUE(e.message().contains(results)) << e.what();
    }
    EXPECT_EQ(LogLines(form), QStringList());
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({"blocker"}));
}

// Two exports in one second (the button pressed twice, or two windows) give two pairs of files,
// each with its own rows, and leave the files already there as they were. The names of the next
// minute are taken first: a CSV of the plain name and a workbook of "-2", so that the first
// export takes "-3" whatever second it runs in (both files move on when either name is taken),
// and the second export "-4" in the same second, or "-3" of a later one.
TEST_F(MainWindowTest, TwoExportsInOneSecondWriteTwoPairsOfFiles) {
  const QDateTime start = QDateTime::currentDateTime();
  QStringList taken;
  for (int second = 0; second <= 60; ++second) {
    taken << ResultsFileName(start.addSecs(second), ResultsFormat::kCsv)
          << ResultsFileName(start.addSecs(second), ResultsFormat::kXlsx, 2);
  }
  for (const QString& name : taken) {
    QFile file(folder_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("taken");
  }

  form_.Results().Append({"a.ru", "https://a.ru", {Number("8 (916) 123-45-67")}, "A", ""});
  const QByteArray firstCsv = ResultsCsv(form_.Results());
  const QString first = form_.ExportResults();
  form_.Results().Append({"b.ru", "https://b.ru", {Number("+7 495 123 45 67")}, "B", ""});
  const QString second = form_.ExportResults();

  const QRegularExpression numbered("^results-(\\d{14})-(\\d)\\.xlsx$");
  const QRegularExpressionMatch firstName = numbered.match(QFileInfo(first).fileName());
  const QRegularExpressionMatch secondName = numbered.match(QFileInfo(second).fileName());
  ASSERT_TRUE(firstName.hasMatch()) << first.toStdString();
  ASSERT_TRUE(secondName.hasMatch()) << second.toStdString();
  EXPECT_EQ(firstName.captured(2), "3");
  EXPECT_EQ(secondName.captured(2), secondName.captured(1) == firstName.captured(1) ? "4" : "3");

  const QByteArray secondCsv = ResultsCsv(form_.Results());
  for (const auto& [xlsx, csv, rows] :
       {std::tuple{first, firstCsv, 2}, std::tuple{second, secondCsv, 3}}) {
    QFile file(xlsx.chopped(4) + "csv");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    EXPECT_EQ(file.readAll(), csv);
    EXPECT_EQ(ReadWorkbook(xlsx)["rows"].toArray().size(), rows) << xlsx.toStdString();
  }
  for (const QString& name : taken) {
    QFile file(folder_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "taken") << name.toStdString();
  }
  // The log names the files really written.
  const QStringList lines = LogLines(form_);
  ASSERT_EQ(lines.size(), 4);
  for (const auto& [line, xlsx] : {std::pair{lines[0], first}, std::pair{lines[2], second}}) {
    EXPECT_TRUE(IsStamped(line, "Сохраняем данные в файл Excel: " + xlsx +
                                    " и в файл CSV: " + xlsx.chopped(4) + "csv"))
        << line.toStdString();
  }
}

// ---- Run control without a run ----

TEST_F(MainWindowTest, StartWithABlankListOnlyLogsTheHint) {
  for (const QString& list : {QString(""), QString("  \n\t\n\r\n ")}) {
    form_.LogsMemo->clear();
    form_.AddLogLine("earlier");
    form_.UrlsMemo->setPlainText(list);
    form_.StartButtonClick();
    EXPECT_EQ(form_.ActiveScraper(), nullptr);
    EXPECT_EQ(form_.LogText(), QStringLiteral("earlier\nВнесите ссылки в список URL!\n"));
  }
}

TEST_F(MainWindowTest, PauseAndStopWithoutARunDoNothing) {
  form_.ShowProgress({4, 2});
  form_.PauseButtonClick();
  form_.StopButtonClick();
  EXPECT_EQ(form_.LogText(), "");
  EXPECT_EQ(form_.ProgressBar->value(), 2);
}

TEST_F(MainWindowTest, ClosesAtOnceWhenNoRunIsActive) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  EXPECT_TRUE(form_.close());
  EXPECT_FALSE(form_.isVisible());
}

// ---- Run control against a local site ----

// Holds every request for "/held" until the test opens it, so that the run can be caught in
// the middle of a request.
class Gate {
 public:
  void Pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    opened_.wait(lock, [this] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  int arrived() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }
  bool isOpen() {
    std::lock_guard lock(mutex_);
    return open_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  int arrived_ = 0;
  bool open_ = false;
};

const QString kFinished = QStringLiteral("Сбор данных завершен");
const QString kPause = QStringLiteral("Включаем паузу");
const QString kResume = QStringLiteral("Отключаем паузу, продолжаем работу");
const QString kStop = QStringLiteral("Останавливаем работу");

class RunControlTest : public testing::Test {
 protected:
  RunControlTest() {
    // The run reads its client pair from the working directory.
    QDir::setCurrent(folder_.path());
    QFile::copy(TestPki::Get().clientCertFile, folder_.filePath("01cert.pem"));
    QFile::copy(TestPki::Get().clientKeyFile, folder_.filePath("01key.pem"));
  }
  ~RunControlTest() override {
    gate_.Open();
    if (form_.ActiveScraper()) form_.StopButtonClick();
    EXPECT_TRUE(WaitFor([&] { return worker_.isNull(); })) << "the worker did not end";
  }

  void Start(const QStringList& paths) {
    QString list;
    for (const QString& path : paths) list += server_.url(path) + u'\n';
    form_.UrlsMemo->setPlainText(list);
    form_.StartButtonClick();
    worker_ = form_.ActiveScraper();
    ASSERT_FALSE(worker_.isNull());
  }
  bool WaitForEnd() {
    return WaitFor([&] { return form_.ActiveScraper() == nullptr; });
  }
  // Lines of the log, with the time stamps left off.
  QStringList Log() {
    QStringList lines;
    for (const QString& line : form_.LogText().split(u'\n')) {
      const qsizetype stamp = line.indexOf(QStringLiteral(": "));
      lines << (stamp > 0 && line[0].isDigit() ? line.mid(stamp + 2) : line);
    }
    return lines;
  }
  QStringList LogFiles() {
    return QDir(folder_.path()).entryList({QStringLiteral("log-*.txt")}, QDir::Files);
  }

  Gate gate_;
  QTemporaryDir folder_;
  TMainForm form_{folder_.path()};
  LocalHttpServer server_{[this](httplib::Server& server) {
    const std::string page = "<title>T</title><p>+7 (495) 123-45-67</p>";
    server.Get("/held", [this, page](const httplib::Request&, httplib::Response& response) {
      gate_.Pass();
      response.set_content(page, "text/html");
    });
    server.Get("/a", [page](const httplib::Request&, httplib::Response& response) {
      response.set_content(page, "text/html");
    });
  }};
  QPointer<TScraper> worker_;
};

TEST_F(RunControlTest, ASecondStartWhileRunningStartsNothing) {
  Start({"/a", "/a"});
  TScraper* const first = form_.ActiveScraper();
  form_.StartButtonClick();
  EXPECT_EQ(form_.ActiveScraper(), first);
  ASSERT_TRUE(WaitForEnd());

  const QStringList log = Log();
  EXPECT_EQ(log.count(QStringLiteral("Начинаем работу.")), 1);
  EXPECT_TRUE(log.contains(kFinished));
  EXPECT_EQ(form_.Results().rowCount(), 2);
  EXPECT_EQ(LogFiles().size(), 1);
  EXPECT_TRUE(form_.StartButton->isEnabled());
  EXPECT_TRUE(form_.ExcelButton->isEnabled());
  EXPECT_TRUE(form_.ParallelSitesEdit->isEnabled());
  EXPECT_EQ(form_.focusWidget(), form_.ResultsMemo);
  EXPECT_EQ(form_.ResultsMemo->textCursor().selectedText().size(),
            form_.ResultsMemo->toPlainText().size());
}

TEST_F(RunControlTest, TheTitleShowsTheBarsProgressDuringTheRunOnly) {
  Start({"/a", "/held", "/a"});
  ASSERT_TRUE(WaitFor([&] { return gate_.arrived() == 1; }));
  const QString progress = form_.ProgressBar->text();
  EXPECT_EQ(progress, QStringLiteral("%1 из 3").arg(form_.ProgressBar->value()));
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Парсер телефонов — ") + progress);
  gate_.Open();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Парсер телефонов"));
}

TEST_F(RunControlTest, PauseHoldsTheRunUntilResumed) {
  Start({"/held", "/a"});
  ASSERT_TRUE(WaitFor([&] { return gate_.arrived() == 1; }));
  EXPECT_FALSE(form_.StartButton->isEnabled());
  EXPECT_FALSE(form_.ExcelButton->isEnabled());
  EXPECT_FALSE(form_.ParallelSitesEdit->isEnabled());
  // The list stays as the run reads it: neither edited nor loaded anew.
  EXPECT_TRUE(form_.UrlsMemo->isReadOnly());
  EXPECT_FALSE(form_.Label4->isEnabled());
  form_.PauseButtonClick();
  // The pause shows: the button offers to go on, the bar says why it stands.
  EXPECT_EQ(form_.PauseButton->text(), "продолжить");
  EXPECT_TRUE(form_.ProgressBar->text().startsWith("пауза")) << form_.ProgressBar->text().toStdString();
  gate_.Open();
  // The request returns; the run holds right after it and finds no number meanwhile.
  QTest::qWait(300);
  EXPECT_EQ(form_.Results().rowCount(), 0);
  form_.PauseButtonClick();
  EXPECT_EQ(form_.PauseButton->text(), "пауза");
  EXPECT_FALSE(form_.ProgressBar->text().startsWith("пауза"));
  ASSERT_TRUE(WaitForEnd());

  const QStringList log = Log();
  const qsizetype pause = log.indexOf(kPause);
  const qsizetype resume = log.indexOf(kResume);
  const qsizetype found = log.indexOf(QRegularExpression(".*123-45-67.*"));
  EXPECT_TRUE(pause >= 0 && pause < resume && resume < found) << log.join(u'\n').toStdString();
  EXPECT_TRUE(log.contains(kFinished));
  EXPECT_EQ(form_.Results().rowCount(), 2);
  EXPECT_FALSE(form_.UrlsMemo->isReadOnly());
  EXPECT_TRUE(form_.Label4->isEnabled());
}

TEST_F(RunControlTest, StopWhilePausedEndsTheRunWhereItHeld) {
  Start({"/held", "/a"});
  ASSERT_TRUE(WaitFor([&] { return gate_.arrived() == 1; }));
  form_.PauseButtonClick();
  gate_.Open();
  QTest::qWait(100);
  form_.StopButtonClick();
  EXPECT_EQ(form_.ProgressBar->value(), 0);
  EXPECT_EQ(form_.PauseButton->text(), "пауза");  // the stop released the pause
  ASSERT_TRUE(WaitForEnd());

  const QStringList log = Log();
  EXPECT_LT(log.indexOf(kPause), log.indexOf(kStop));
  EXPECT_FALSE(log.contains(kFinished));
  EXPECT_FALSE(log.contains(QRegularExpression("^Ошибка")));
  EXPECT_EQ(form_.Results().rowCount(), 0);  // the line held at gets no row
  EXPECT_EQ(LogFiles().size(), 1);
}

TEST_F(RunControlTest, ARunLoadsAsManySitesAtOnceAsTheBoxSays) {
  // A second server's site, on the list after the held one: with one site at a time it is
  // requested only once the held request has been answered.
  std::atomic<bool> requestedWhileHeld = false;
  std::atomic<int> secondHits = 0;
  LocalHttpServer second([&](httplib::Server& server) {
    server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
      if (!gate_.isOpen()) requestedWhileHeld = true;
      ++secondHits;
      response.set_content("<p>+7 (495) 765-43-21</p>", "text/html");
    });
  });
  form_.ParallelSitesEdit->setValue(1);
  form_.UrlsMemo->setPlainText(server_.url("/held") + "\n" + second.url("/") + "\n");
  form_.StartButtonClick();
  worker_ = form_.ActiveScraper();
  ASSERT_TRUE(WaitFor([&] { return gate_.arrived() == 1; }));
  QTest::qWait(200);  // time for a second site to be requested, were it allowed
  gate_.Open();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(secondHits.load(), 1);
  EXPECT_FALSE(requestedWhileHeld.load());
  EXPECT_EQ(form_.Results().rowCount(), 2);
}

// The box's choice goes to the run at start, and the box stays as it is while the run goes.
TEST_F(RunControlTest, TheAllFormsBoxChoosesTheNumberSearchOfTheRun) {
  const ForgetsRememberedChoices forget;
  LocalHttpServer contacts([](httplib::Server& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<title>Контакты</title><p>Телефон: 8-843-215-48-88</p><p>ИНН 7707083893</p>",
          "text/html; charset=utf-8");
    });
  });
  form_.AllFormsCheckBox->setChecked(true);
  Start({"/held"});
  ASSERT_TRUE(WaitFor([&] { return gate_.arrived() == 1; }));
  EXPECT_FALSE(form_.AllFormsCheckBox->isEnabled());
  gate_.Open();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(form_.AllFormsCheckBox->isEnabled());

  const auto phonesOfARun = [&](bool allForms) {
    form_.AllFormsCheckBox->setChecked(allForms);
    form_.UrlsMemo->setPlainText(contacts.url("/"));
    form_.StartButtonClick();
    worker_ = form_.ActiveScraper();
    EXPECT_TRUE(WaitForEnd());
    return PhoneLists(form_.Results()).value(0);
  };
  EXPECT_EQ(phonesOfARun(true), QStringLiteral("8-843-215-48-88"));
  EXPECT_EQ(phonesOfARun(false), QStringLiteral(""));
}

TEST_F(RunControlTest, PauseAndStopAfterTheEndDoNothing) {
  Start({"/a"});
  ASSERT_TRUE(WaitForEnd());
  const QString log = form_.LogText();
  const int position = form_.ProgressBar->value();
  form_.PauseButtonClick();
  form_.StopButtonClick();
  EXPECT_EQ(form_.LogText(), log);
  EXPECT_EQ(form_.ProgressBar->value(), position);
}

TEST_F(RunControlTest, ClosingDuringARunStopsItAndClosesWhenItHasEnded) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  Start({"/held", "/a"});
  ASSERT_TRUE(WaitFor([&] { return gate_.arrived() == 1; }));

  EXPECT_FALSE(form_.close());
  EXPECT_TRUE(form_.isVisible());
  EXPECT_FALSE(form_.close());  // asking again stops nothing more
  form_.StartButtonClick();  // nor does the closing window start another run
  EXPECT_EQ(form_.ActiveScraper(), worker_.data());

  // The stop ends the request under way: the window closes while the server still holds it.
  ASSERT_TRUE(WaitFor([&] { return !form_.isVisible(); }));
  gate_.Open();
  EXPECT_EQ(Log().count(kStop), 1);
  EXPECT_EQ(form_.ActiveScraper(), nullptr);
  ASSERT_EQ(LogFiles().size(), 1);
  QFile logFile(folder_.filePath(LogFiles().first()));
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  const QByteArray bytes = logFile.readAll();
  EXPECT_TRUE(bytes.endsWith(".txt\r\n")) << bytes.toStdString();
  EXPECT_FALSE(Log().contains(kFinished));
}

// A logout, a shutdown or a kill during a run: the window stops the run, writes the log file to
// its closing line, and closes.
TEST_F(RunControlTest, ASignalClosesTheWindowAsItsCloseButtonDoes) {
  form_.CloseOnSignals({SIGINT, SIGTERM, SIGHUP});
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  Start({"/held", "/a"});
  ASSERT_TRUE(WaitFor([&] { return gate_.arrived() >= 1; }));
  std::raise(SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return !form_.isVisible(); }));
  EXPECT_EQ(form_.ActiveScraper(), nullptr);
  ASSERT_EQ(LogFiles().size(), 1);
  QFile logFile(folder_.filePath(LogFiles().first()));
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  const QString text = codepage::FromCp1251(logFile.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral(": Останавливаем работу\r\n"))) << text.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral(": Работа завершена, лог записан в log-[-\\d]+"
                                                "\\.txt\r\n$"))
                  .match(text)
                  .hasMatch())
      << text.toStdString();
}

// A site that keeps the results waiting holds back only its own line: the sites behind it are
// loaded meanwhile, and after a few seconds the bar names the site the results wait for.
TEST_F(RunControlTest, TheBarNamesTheSiteTheResultsWaitFor) {
  LocalHttpServer other([](httplib::Server& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<p>+7 (495) 765-43-21</p>", "text/html");
    });
  });
  form_.UrlsMemo->setPlainText(server_.url("/held") + "\n" + other.url("/") + "\n");
  form_.StartButtonClick();
  worker_ = form_.ActiveScraper();
  ASSERT_TRUE(WaitFor([&] { return form_.ProgressBar->value() == 1; }));  // the second site
  EXPECT_EQ(form_.Results().rowCount(), 0);
  ASSERT_TRUE(WaitFor([&] { return form_.ProgressBar->text().contains("ждём ответа"); }));
  EXPECT_TRUE(form_.ProgressBar->text().startsWith("1 из 2 — ждём ответа " + server_.url("/held")))
      << form_.ProgressBar->text().toStdString();
  gate_.Open();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(form_.Results().rowCount(), 2);
  EXPECT_FALSE(form_.ProgressBar->isTextVisible());
}

// The window asked to close as the run ends (its last lines shown, its log file being written):
// it closes once the run has ended, with the file whole.
TEST_F(RunControlTest, ClosedDuringTheRunsLastStep) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  Start({"/a"});
  ASSERT_TRUE(WaitFor([&] { return Log().contains(kFinished) || !form_.ActiveScraper(); }));
  form_.close();
  ASSERT_TRUE(WaitFor([&] { return !form_.isVisible(); }));
  EXPECT_EQ(form_.ActiveScraper(), nullptr);
  ASSERT_EQ(LogFiles().size(), 1);
  QFile logFile(folder_.filePath(LogFiles().first()));
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(logFile.readAll().endsWith(".txt\r\n"));
}

// ---- Durable runs in the window ----

// START with the list of a stopped run asks whether to go on; going on restores its rows and
// log and loads only the other lines; starting again loads everything in a new journal.
TEST_F(RunControlTest, StartAsksWhetherToGoOnFromAStoppedRun) {
  const QStringList paths = {"/a", "/held", "/a?2"};
  Start(paths);
  ASSERT_TRUE(WaitFor([&] { return gate_.arrived() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return form_.Results().rowCount() == 1; }));
  form_.StopButtonClick();
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(form_.Results().rowCount(), 1);
  gate_.Open();

  std::vector<std::pair<qsizetype, qsizetype>> asked;
  for (const bool goOn : {true, false}) {
    SCOPED_TRACE(goOn);
    form_.SetResumeQuestion([&](qsizetype done, qsizetype total) {
      asked.emplace_back(done, total);
      return goOn;
    });
    const int heldBefore = gate_.arrived();
    Start(paths);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(form_.Results().rowCount(), 3);
    EXPECT_EQ(PhoneLists(form_.Results()),
              QStringList(3, QStringLiteral("+7 (495) 123-45-67")));
    EXPECT_EQ(form_.ResultsMemo->toPlainText().count(u'\n'), 3);
    const QStringList log = Log();
    EXPECT_EQ(log.count(QStringLiteral("Начинаем работу.")), goOn ? 2 : 1);
    EXPECT_TRUE(log.contains(kFinished));
    EXPECT_EQ(gate_.arrived() - heldBefore, 1);  // the held line is loaded in either case
  }
  // Asked once: the run that went on finished its journal, so the next START asks nothing.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(qsizetype(1), qsizetype(3)));
}

// A run the program ended in the middle of (its journal left open): at the next start its list,
// page limit and number search come back, and the log says START goes on from it.
TEST_F(RunControlTest, AnInterruptedRunsListComesBackAtStart) {
  const QStringList lines = {server_.url("/a"), server_.url("/held")};
  {
    const std::unique_ptr<RunJournal> journal = RunJournal::Create(
        folder_.path(), IdentityOf(lines, 7, NumberSearch::kAllForms, PHONE_HARVESTER_VERSION),
        lines);
    journal->AppendCommit(0,
                          {lines[0], lines[0], {Number("+7 (495) 123-45-67", "", lines[0])},
                           "T", ""},
                          {"01.01.2026 10:00:00: Начинаем работу."});
  }
  TMainForm form(folder_.path());
  form.OfferInterruptedRun();
  EXPECT_EQ(form.UrlLines(), lines);
  EXPECT_EQ(form.ScanPagesLimitEdit->value(), 7);
  EXPECT_TRUE(form.AllFormsCheckBox->isChecked());
  EXPECT_TRUE(form.LogText().contains(
      "Прошлый запуск прервался (готово 1 из 2 сайтов): его список загружен, кнопка <СТАРТ> "
      "продолжит его"));

  // A stopped journal is the user's choice: nothing comes back.
  const std::optional<JournalContents> contents = ReadJournal(JournalPaths(folder_.path())[0]);
  ASSERT_TRUE(contents);
  RunJournal::Continue(*contents)->MarkStopped();
  TMainForm again(folder_.path());
  again.OfferInterruptedRun();
  EXPECT_TRUE(again.UrlLines().isEmpty());
  const ForgetsRememberedChoices forget;
}

}  // namespace
