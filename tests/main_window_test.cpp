#include "main_window.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <tuple>

#include "errors.h"
#include "qt_translations.h"
#include "results_export.h"
#include "results_table_model.h"
#include "results_table_view.h"
#include "run/run_journal.h"
#include "run/scraper.h"
#include "support/local_servers.h"
#include "support/python_readers.h"
#include "support/qt_print.h"
#include "support/rows.h"
#include "text/codepage.h"

// Sizes as failures print them.
inline void PrintTo(const QSize& size, std::ostream* os) {
  *os << size.width() << " x " << size.height();
}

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

// Forgets the window's remembered choices (its settings and its list) when made and when it
// goes, so that every window made meanwhile or after it starts as on a first start.
struct ForgetsRememberedChoices {
  ForgetsRememberedChoices() { Forget(); }
  ~ForgetsRememberedChoices() { Forget(); }
  static void Forget() {
    QSettings(QStringLiteral("phone-harvester"), QStringLiteral("phone-harvester")).clear();
    QFile::remove(TMainForm::RememberedListPath());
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

QStringList LogLines(TMainForm& form) { return form.LogText().split(u'\n', Qt::SkipEmptyParts); }

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Drags a local file onto target and drops it there when the drag is taken; returns whether
// the drop was taken.
bool DropFile(QWidget* target, const QString& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

class MainWindowTest : public testing::Test {
 protected:
  const ForgetsRememberedChoices forget_;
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
    {"ResultsTabs",
     [](TMainForm& f) { return f.ResultsTabs; },
     {225, 27, 752, 407},
     {225, 27, 852, 507}},
    {"Label5", [](TMainForm& f) { return f.Label5; }, {225, 443, 204, 13}, {225, 543, 204, 13}},
    {"ScanPagesLimitEdit",
     [](TMainForm& f) { return f.ScanPagesLimitEdit; },
     {441, 440, 36, 21},
     {441, 540, 36, 21}},
    {"Label6", [](TMainForm& f) { return f.Label6; }, {491, 443, 120, 13}, {491, 543, 120, 13}},
    {"ParallelSitesEdit",
     [](TMainForm& f) { return f.ParallelSitesEdit; },
     {633, 440, 36, 21},
     {633, 540, 36, 21}},
    {"AllFormsCheckBox",
     [](TMainForm& f) { return f.AllFormsCheckBox; },
     {395, 463, 170, 19},
     {395, 563, 170, 19}},
    {"ContactsCheckBox",
     [](TMainForm& f) { return f.ContactsCheckBox; },
     {395, 485, 170, 19},
     {395, 585, 170, 19}},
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
    {"OpenFolderButton",
     [](TMainForm& f) { return f.OpenFolderButton; },
     {797, 488, 180, 20},
     {897, 588, 180, 20}},
    {"Label2", [](TMainForm& f) { return f.Label2; }, {8, 491, 24, 13}, {8, 591, 24, 13}},
    {"LogsMemo", [](TMainForm& f) { return f.LogsMemo; }, {8, 510, 969, 135}, {8, 610, 1069, 135}},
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
  form_.resize(984, 662);
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  ASSERT_TRUE(WaitFor([&] { return form_.size() == QSize(984, 662); }));
  for (const Geometry& g : kGeometry) ExpectPlaced(g.widget(form_), g.atStart, g.control);
  form_.resize(1084, 762);
  ASSERT_TRUE(WaitFor([&] { return form_.size() == QSize(1084, 762); }));
  for (const Geometry& g : kGeometry) ExpectPlaced(g.widget(form_), g.afterResize, g.control);
}

// A control as a failure names it: its class, caption and place.
std::string Described(const QWidget* widget) {
  QString caption;
  if (const auto* label = qobject_cast<const QLabel*>(widget)) caption = label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) caption = button->text();
  const QRect r = widget->geometry();
  return QStringLiteral("%1 \"%2\" at (%3, %4, %5 x %6)")
      .arg(widget->metaObject()->className(), caption)
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height())
      .toStdString();
}

// Every control shown lies inside the window and clear of every other one.
void ExpectNoControlCoversAnother(const TMainForm& form) {
  QList<const QWidget*> shown;
  for (const QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isVisible()) shown.append(child);
  }
  EXPECT_GE(shown.size(), 18);
  const std::string window =
      QStringLiteral("in a window of %1 x %2").arg(form.width()).arg(form.height()).toStdString();
  for (qsizetype i = 0; i < shown.size(); ++i) {
    EXPECT_TRUE(form.rect().contains(shown[i]->geometry())) << Described(shown[i]) << window;
    for (qsizetype j = i + 1; j < shown.size(); ++j) {
      EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
          << Described(shown[i]) << " and " << Described(shown[j]) << " " << window;
    }
  }
}

TEST_F(MainWindowTest, NoControlCoversAnotherAtTheDesignAndTheMinimumSize) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  for (const QSize size : {QSize(984, 662), form_.minimumSize()}) {
    form_.resize(size);
    ASSERT_TRUE(WaitFor([&] { return form_.size() == size; })) << size.width();
    ExpectNoControlCoversAnother(form_);
  }
  // Smaller it does not go.
  form_.resize(400, 300);
  QTest::qWait(50);
  EXPECT_EQ(form_.size(), form_.minimumSize());
}

// The window as it first opens on the screens it is made for, each in a process of its own
// (the screen is chosen when the application starts): 1366 x 768 at 100 %, where it keeps its
// design size, and 1400 x 900 at 150 %, 933 x 600 logical pixels, where it takes nine tenths
// (839 x 540).
const char kScreenCaseVariable[] = "PHONE_HARVESTER_TEST_WINDOW_SIZE";

TEST(WindowOnScreen, OpensWithinTheScreensItIsMadeFor) {
  struct ScreenCase {
    const char* name;
    int width, height;
    const char* scale;
    QSize windowSize;
  };
  const ScreenCase cases[] = {{"1366 x 768 at 100 %", 1366, 768, "1", {984, 662}},
                              {"1400 x 900 at 150 %", 1400, 900, "1.5", {839, 540}}};
  for (const ScreenCase& c : cases) {
    QTemporaryDir dir;
    const QString config = dir.filePath("screen.json");
    const QJsonObject screen{{"name", "screen"},
                             {"x", 0},
                             {"y", 0},
                             {"width", c.width},
                             {"height", c.height},
                             {"logicalDpi", 96},
                             {"logicalBaseDpi", 96},
                             {"dpr", 1}};
    WriteFile(config, QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    environment.insert("QT_SCALE_FACTOR", c.scale);
    environment.insert(
        kScreenCaseVariable,
        QStringLiteral("%1x%2").arg(c.windowSize.width()).arg(c.windowSize.height()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(dir.path());  // this process's may be a test folder gone since
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=WindowOnScreen.OnTheScreenItWasStartedOn"});
    ASSERT_TRUE(child.waitForFinished(60000)) << c.name;
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << c.name << "\n" << output.toStdString();
    EXPECT_TRUE(output.contains("[       OK ]")) << c.name << "\n" << output.toStdString();
  }
}

// Run by the test above, in a process of its own.
TEST(WindowOnScreen, OnTheScreenItWasStartedOn) {
  const QStringList expected = qEnvironmentVariable(kScreenCaseVariable).split(u'x');
  if (expected.size() != 2) GTEST_SKIP() << "run by OpensWithinTheScreensItIsMadeFor";
  QTemporaryDir folder;
  TMainForm form(folder.path());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.size(), QSize(expected[0].toInt(), expected[1].toInt()));
  const QRect available = form.screen()->availableGeometry();
  EXPECT_TRUE(available.contains(form.frameGeometry()));
  const QPoint offCentre = form.frameGeometry().center() - available.center();
  EXPECT_LE(offCentre.manhattanLength(), 30) << offCentre.x() << ", " << offCentre.y();
  ExpectNoControlCoversAnother(form);
}

// A screen too small for the minimum size: the window keeps its minimum size, its top left
// corner on the screen.
TEST(WindowOnScreen, AScreenBelowTheMinimumGetsTheMinimumFromItsCorner) {
  const QRect placed = StartGeometry({984, 662}, {800, 480}, {10, 20, 780, 460});
  EXPECT_EQ(placed, QRect(10, 20, 800, 480));
}

// Each search box on its own: a click on one is remembered for it alone.
TEST_F(MainWindowTest, TheSearchBoxesAreOffAtFirstAndRememberedBetweenStarts) {
  const struct {
    const char* caption;
    QCheckBox* TMainForm::*box;
    QCheckBox* TMainForm::*other;
  } cases[] = {
      {"Все форматы номеров", &TMainForm::AllFormsCheckBox, &TMainForm::ContactsCheckBox},
      {"Почта и мессенджеры", &TMainForm::ContactsCheckBox, &TMainForm::AllFormsCheckBox},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    const ForgetsRememberedChoices forget;
    TMainForm form(folder_.path());
    EXPECT_EQ((form.*c.box)->text(), QString::fromUtf8(c.caption));
    EXPECT_FALSE((form.*c.box)->isChecked());
    EXPECT_TRUE((form.*c.box)->isEnabled());
    (form.*c.box)->click();
    {
      const TMainForm next(folder_.path());
      EXPECT_TRUE((next.*c.box)->isChecked());
      EXPECT_FALSE((next.*c.other)->isChecked());
    }
    EXPECT_TRUE(
        QFile::exists(kQtEnvironment->ConfigFolder() + "/phone-harvester/phone-harvester.conf"));
    (form.*c.box)->click();
    EXPECT_FALSE((TMainForm(folder_.path()).*c.box)->isChecked());
  }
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
  const std::tuple<QPushButton*, const char*, int> buttons[] = {
      {form_.StartButton, "СТАРТ", 19},
      {form_.PauseButton, "пауза", 11},
      {form_.StopButton, "стоп", 11},
      {form_.ExcelButton, "В Excel", 19},
      {form_.OpenFolderButton, "Открыть папку с результатами", 11}};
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

  // The results: the line of numbers per list line first, the table beside it.
  ASSERT_EQ(form_.ResultsTabs->count(), 2);
  EXPECT_EQ(form_.ResultsTabs->tabText(0), "Номера");
  EXPECT_EQ(form_.ResultsTabs->widget(0), form_.ResultsMemo);
  EXPECT_EQ(form_.ResultsTabs->tabText(1), "Таблица");
  EXPECT_EQ(form_.ResultsTabs->currentIndex(), 0);
  QStringList filters;
  for (int i = 0; i < form_.StatusFilterBox->count(); ++i) {
    filters << form_.StatusFilterBox->itemText(i);
  }
  EXPECT_EQ(filters,
            QStringList({"Все", "Загружены", "Нет номеров", "Ошибки", "Не загружены", "Повторы"}));
  QStringList headers;
  const QAbstractItemModel* table = form_.ResultsTable->model();
  for (int i = 0; i < table->columnCount(); ++i) {
    headers << table->headerData(i, Qt::Horizontal).toString();
  }
  EXPECT_EQ(headers,
            QStringList({"№", "URL загруженный", "Заголовок", "Телефоны", "Страницы", "Состояние",
                         "Почта", "Мессенджеры и соцсети", "Страница контактов"}));
}

// The control that has the focus, itself or in a part of it (the tab bar of the tab widget).
QWidget* FocusedControl(const std::vector<QWidget*>& controls) {
  QWidget* const focus = QApplication::focusWidget();
  for (QWidget* c : controls) {
    if (c == focus) return c;
  }
  for (QWidget* c : controls) {
    if (c->isAncestorOf(focus)) return c;
  }
  return focus;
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
  // The table's page is not the one shown: its filter box and table are passed over.
  const std::vector<QWidget*> order = {
      form_.UrlsMemo,         form_.ScanPagesLimitEdit, form_.ParallelSitesEdit,
      form_.AllFormsCheckBox, form_.ContactsCheckBox,   form_.StartButton,
      form_.ResultsTabs,      form_.ResultsMemo,        form_.ExcelButton,
      form_.OpenFolderButton, form_.PauseButton,        form_.StopButton,
      form_.LogsMemo};
  form_.show();
  form_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  form_.UrlsMemo->setFocus();
  for (size_t i = 1; i <= order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusedControl(order), order[i % order.size()])
        << "after tab " << i << ": " << QApplication::focusWidget()->metaObject()->className();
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
        ListFileCase{
            "Utf8WithoutMark", kCyrillicSite.toUtf8() + "\nb.ru\n", {kCyrillicSite, "b.ru"}},
        ListFileCase{
            "NotUtf8WithoutMarkIsWindows1251", "\xD1\x8F\xFF.ru", {QStringLiteral("СЏя.ru")}},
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

// "Загрузить..." opens in the folder of the last list chosen, also after a restart, while that
// folder is there; otherwise in the documents folder. It offers the list files first.
TEST_F(MainWindowTest, TheListDialogOpensWhereTheLastListWas) {
  QString askedFolder;
  QString askedFilters;
  QString chosen;
  const auto ask = [&](const QString& folder, const QString& filters) {
    askedFolder = folder;
    askedFilters = filters;
    return chosen;
  };
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString lists = folder_.filePath("списки");
  ASSERT_TRUE(QDir().mkpath(lists));
  WriteFile(lists + "/sites.txt", "a.ru\nb.ru\n");

  form_.SetListFileQuestion(ask);
  form_.Label4Click();  // nothing chosen: nothing changes
  EXPECT_EQ(askedFolder, documents);
  EXPECT_EQ(askedFilters, "Списки адресов (*.txt *.csv *.lst);;Все файлы (*)");
  EXPECT_EQ(form_.UrlLines(), QStringList());
  chosen = lists + "/sites.txt";
  form_.Label4Click();
  EXPECT_EQ(form_.UrlLines(), QStringList({"a.ru", "b.ru"}));
  {
    TMainForm next(folder_.path());
    next.SetListFileQuestion(ask);
    next.Label4Click();
    EXPECT_EQ(askedFolder, lists);
  }
  ASSERT_TRUE(QDir(lists).removeRecursively());
  chosen.clear();
  form_.Label4Click();
  EXPECT_EQ(askedFolder, documents);
}

// A list file dropped on the window or on the list loads as "Загрузить..." loads it; the name
// of the file never becomes a line. A folder is no list.
TEST_F(MainWindowTest, AListFileDroppedOnTheWindowOrTheListLoads) {
  const QString path = folder_.filePath("sites.txt");
  WriteFile(path, kCyrillicSite.toUtf8() + "\nb.ru\n");
  const std::pair<const char*, QWidget*> targets[] = {{"the window", &form_},
                                                      {"the list", form_.UrlsMemo->viewport()}};
  for (const auto& [name, target] : targets) {
    form_.UrlsMemo->setPlainText("old line");
    EXPECT_TRUE(DropFile(target, path)) << name;
    EXPECT_EQ(form_.UrlLines(), QStringList({kCyrillicSite, "b.ru"})) << name;
  }
  EXPECT_FALSE(DropFile(&form_, folder_.path()));
  EXPECT_EQ(form_.UrlLines(), QStringList({kCyrillicSite, "b.ru"}));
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
  form_.Results().Append(
      {"a.ru",
       "https://a.ru",
       {Number("8 (916) 123-45-67", "+79161234567"), Number("+7 495 123 45 67", "+74951234567")},
       "Цена 100 ₽",
       ""});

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
                            "Результаты сохранены в " +
                                path))
          << lines[2].toStdString();
    }
  }
}

// "Открыть папку с результатами" opens the results folder, made when missing; a folder that
// does not open is one log line with its path.
TEST_F(MainWindowTest, TheResultsFolderOpensOrTheLogSaysWhereItIs) {
  const QString results = folder_.filePath("Результаты");
  TMainForm form(folder_.path(), results);
  for (const bool opens : {true, false}) {
    form.LogsMemo->clear();
    QUrl opened;
    form.SetFileOpener([&](const QUrl& url) {
      opened = url;
      return opens;
    });
    form.OpenFolderButton->click();
    EXPECT_EQ(opened, QUrl::fromLocalFile(results));
    EXPECT_TRUE(QFileInfo(results).isDir());
    const QStringList lines = LogLines(form);
    if (opens) {
      EXPECT_EQ(lines, QStringList());
    } else {
      ASSERT_EQ(lines.size(), 1);
      EXPECT_TRUE(IsStamped(lines[0], "Папка не открылась: " + results)) << lines[0].toStdString();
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
    // Closing during a run asks; the answer is yes unless a test says otherwise.
    form_.SetCloseQuestion([this] {
      ++closeQuestions_;
      return closeAnswer_;
    });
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

  const ForgetsRememberedChoices forget_;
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
  int closeQuestions_ = 0;
  bool closeAnswer_ = true;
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
  ASSERT_EQ(LogFiles().size(), 1);
  // After the run's own line, which names the file, the window says where it is.
  EXPECT_TRUE(log.contains("Лог: " + folder_.filePath(LogFiles().first())))
      << log.join(u'\n').toStdString();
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
  // The list stays as the run reads it: neither edited nor loaded anew, nor dropped on.
  EXPECT_TRUE(form_.UrlsMemo->isReadOnly());
  EXPECT_FALSE(form_.Label4->isEnabled());
  WriteFile(folder_.filePath("other.txt"), "other.ru\n");
  EXPECT_FALSE(DropFile(&form_, folder_.filePath("other.txt")));
  EXPECT_FALSE(DropFile(form_.UrlsMemo->viewport(), folder_.filePath("other.txt")));
  EXPECT_EQ(form_.UrlLines(), QStringList({server_.url("/held"), server_.url("/a")}));
  form_.PauseButtonClick();
  // The pause shows: the button offers to go on, the bar says why it stands.
  EXPECT_EQ(form_.PauseButton->text(), "продолжить");
  EXPECT_TRUE(form_.ProgressBar->text().startsWith("пауза"))
      << form_.ProgressBar->text().toStdString();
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

// The boxes' choices go to the run at start, and the boxes stay as they are while the run goes.
TEST_F(RunControlTest, TheSearchBoxesChooseTheSearchesOfTheRun) {
  const ForgetsRememberedChoices forget;
  LocalHttpServer contacts([](httplib::Server& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<title>Контакты</title><p>Телефон: 8-843-215-48-88</p><p>ИНН 7707083893</p>",
          "text/html; charset=utf-8");
    });
  });
  form_.AllFormsCheckBox->setChecked(true);
  form_.ContactsCheckBox->setChecked(true);
  Start({"/held"});
  ASSERT_TRUE(WaitFor([&] { return gate_.arrived() == 1; }));
  EXPECT_FALSE(form_.AllFormsCheckBox->isEnabled());
  EXPECT_FALSE(form_.ContactsCheckBox->isEnabled());
  gate_.Open();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(form_.AllFormsCheckBox->isEnabled());
  EXPECT_TRUE(form_.ContactsCheckBox->isEnabled());

  // Each box alone, so that neither passes for the other.
  const auto phonesOfARun = [&](bool allForms) {
    form_.AllFormsCheckBox->setChecked(allForms);
    form_.ContactsCheckBox->setChecked(!allForms);
    form_.UrlsMemo->setPlainText(contacts.url("/"));
    form_.StartButtonClick();
    worker_ = form_.ActiveScraper();
    EXPECT_NE(worker_, nullptr);
    if (worker_) {
      EXPECT_EQ(worker_->Request().settings.findContacts, !allForms);
    }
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

// Closing during a run asks "Остановить сбор и закрыть?": no leaves the run as it was; yes
// stops it, keeps what it found and closes once its log file is written.
TEST_F(RunControlTest, ClosingDuringARunAsksThenStopsItAndClosesWhenItHasEnded) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  Start({"/held", "/a"});
  ASSERT_TRUE(WaitFor([&] { return gate_.arrived() == 1; }));

  closeAnswer_ = false;
  EXPECT_FALSE(form_.close());
  EXPECT_EQ(closeQuestions_, 1);
  EXPECT_TRUE(form_.isVisible());
  EXPECT_EQ(form_.ActiveScraper(), worker_.data());
  EXPECT_FALSE(form_.ActiveScraper()->Control().StopRequested());
  EXPECT_EQ(Log().count(kStop), 0);

  closeAnswer_ = true;
  EXPECT_FALSE(form_.close());
  EXPECT_TRUE(form_.isVisible());
  EXPECT_FALSE(form_.close());  // asking again stops nothing more, nor asks
  EXPECT_EQ(closeQuestions_, 2);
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
  closeAnswer_ = false;  // the question is not for a signal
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
  EXPECT_EQ(closeQuestions_, 0);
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
  // With one of the two sites loaded, the bar also tells the time left, from that site's time.
  EXPECT_TRUE(QRegularExpression("^1 из 2, осталось около \\d+:\\d\\d — ждём ответа " +
                                 QRegularExpression::escape(server_.url("/held")))
                  .match(form_.ProgressBar->text())
                  .hasMatch())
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

// ---- The table of results ----

// One run gives a row of every status. The table fills as the rows are committed, tints the
// failed and the not loaded rows, shows the rows of one status as the filter says, and opens a
// row's site on a double click.
TEST_F(RunControlTest, TheTableShowsEachLineWithItsStatus) {
  LocalHttpServer other([](httplib::Server& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<title>Пусто</title><p>Звоните!</p>", "text/html; charset=utf-8");
    });
    server.Get("/x", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<p>+7 (495) 765-43-21</p>", "text/html");
    });
  });
  const QStringList lines = {
      server_.url("/a"),    other.url("/"), server_.url("/a"), "http://127.0.0.1:1/", "",
      server_.url("/held"), other.url("/x")};
  form_.UrlsMemo->setPlainText(lines.join(u'\n') + u'\n');
  form_.StartButtonClick();
  worker_ = form_.ActiveScraper();
  ASSERT_NE(worker_, nullptr);
  const QAbstractItemModel* table = form_.ResultsTable->model();
  // The lines before the held one are in the table while the run goes on.
  ASSERT_TRUE(WaitFor([&] { return form_.ProgressBar->value() == 6; }));
  ASSERT_TRUE(WaitFor([&] { return table->rowCount() == 5; }));
  form_.StopButtonClick();
  ASSERT_TRUE(WaitForEnd());

  ASSERT_EQ(table->rowCount(), 7);
  const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
    return table->data(table->index(row, column), role);
  };
  QStringList statuses;
  for (int row = 0; row < 7; ++row) {
    statuses << cell(row, ResultsTableModel::kStatus).toString().section(u':', 0, 0);
  }
  EXPECT_EQ(statuses, QStringList({"загружен", "нет номеров", "повтор строки 1", "ошибка", "",
                                   "не загружен", "загружен"}));
  EXPECT_EQ(cell(0, ResultsTableModel::kNumbers).toString(), "+74951234567");
  EXPECT_EQ(cell(0, ResultsTableModel::kNumbers, Qt::ToolTipRole).toString(),
            "+74951234567: +7 (495) 123-45-67");
  EXPECT_EQ(cell(0, ResultsTableModel::kPages).toString(), server_.url("/a"));
  EXPECT_EQ(cell(1, ResultsTableModel::kTitle).toString(), "Пусто");
  for (int row = 0; row < 7; ++row) {
    SCOPED_TRACE(row);
    const QVariant background = cell(row, 0, Qt::BackgroundRole);
    const QVariant foreground = cell(row, 0, Qt::ForegroundRole);
    EXPECT_EQ(background.isValid(), row == 3);
    EXPECT_EQ(foreground.isValid(), row == 5);
    if (row == 3) {
      EXPECT_EQ(background.value<QBrush>().color(), QColor(255, 220, 220));
    }
    if (row == 5) {
      EXPECT_EQ(foreground.value<QBrush>().color(), QColor(128, 128, 128));
    }
  }

  // "Все", "Загружены", "Нет номеров", "Ошибки", "Не загружены", "Повторы".
  const int shown[] = {7, 2, 1, 1, 1, 1};
  for (int choice = 0; choice < int(std::size(shown)); ++choice) {
    form_.StatusFilterBox->setCurrentIndex(choice);
    EXPECT_EQ(table->rowCount(), shown[choice])
        << form_.StatusFilterBox->currentText().toStdString();
  }
  form_.StatusFilterBox->setCurrentIndex(3);
  EXPECT_EQ(cell(0, ResultsTableModel::kLine).toInt(), 4);
  form_.StatusFilterBox->setCurrentIndex(0);

  QList<QUrl> opened;
  form_.SetFileOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  form_.show();
  form_.ResultsTabs->setCurrentIndex(1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  for (const int row : {0, 4}) {  // a site, and a blank line that names none
    const QModelIndex index = table->index(row, ResultsTableModel::kTitle);
    form_.ResultsTable->scrollTo(index);
    // As the system sends it: a click, then the second press as a double click.
    const QPoint at = form_.ResultsTable->visualRect(index).center();
    QTest::mouseClick(form_.ResultsTable->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(form_.ResultsTable->viewport(), Qt::LeftButton, {}, at);
  }
  EXPECT_EQ(opened, QList<QUrl>({QUrl(server_.url("/a"))}));
}

// ---- Durable runs in the window ----

// START with the list of a stopped run asks whether to go on; cancelling starts nothing and
// leaves the journal; going on restores its rows (in the table too) and log and loads only the
// other lines; starting again loads everything in a new journal.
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
  const auto answer = [&](ResumeAnswer given) {
    form_.SetResumeQuestion([&asked, given](qsizetype done, qsizetype total) {
      asked.emplace_back(done, total);
      return given;
    });
  };
  const QStringList journals = JournalPaths(folder_.path());
  const QString logBefore = form_.LogText();
  answer(ResumeAnswer::kCancel);
  QString list;
  for (const QString& path : paths) list += server_.url(path) + u'\n';
  form_.UrlsMemo->setPlainText(list);
  form_.StartButtonClick();
  EXPECT_EQ(form_.ActiveScraper(), nullptr);
  EXPECT_EQ(JournalPaths(folder_.path()), journals);
  EXPECT_EQ(form_.LogText(), logBefore);
  EXPECT_EQ(form_.Results().rowCount(), 1);

  for (const ResumeAnswer given : {ResumeAnswer::kGoOn, ResumeAnswer::kStartAnew}) {
    const bool goOn = given == ResumeAnswer::kGoOn;
    SCOPED_TRACE(goOn);
    answer(given);
    const int heldBefore = gate_.arrived();
    Start(paths);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(form_.Results().rowCount(), 3);
    EXPECT_EQ(form_.ResultsTable->model()->rowCount(), 3);
    EXPECT_EQ(PhoneLists(form_.Results()), QStringList(3, QStringLiteral("+7 (495) 123-45-67")));
    EXPECT_EQ(form_.ResultsMemo->toPlainText().count(u'\n'), 3);
    const QStringList log = Log();
    EXPECT_EQ(log.count(QStringLiteral("Начинаем работу.")), goOn ? 2 : 1);
    EXPECT_TRUE(log.contains(kFinished));
    EXPECT_EQ(gate_.arrived() - heldBefore, 1);  // the held line is loaded in either case
  }
  // Asked twice: the run that went on finished its journal, so the next START asks nothing.
  const std::vector<std::pair<qsizetype, qsizetype>> oneOfThree(2, {1, 3});
  EXPECT_EQ(asked, oneOfThree);
}

// A run the program ended in the middle of (its journal left open): at the next start its list,
// page limit, sites at once, number search and contacts search come back, and the log says
// START goes on from it.
TEST_F(RunControlTest, AnInterruptedRunsListComesBackAtStart) {
  const QStringList lines = {server_.url("/a"), server_.url("/held")};
  {
    const std::unique_ptr<RunJournal> journal = RunJournal::Create(
        folder_.path(),
        IdentityOf(lines, 7, NumberSearch::kAllForms, PHONE_HARVESTER_VERSION, true), lines,
        /*sitesAtOnce=*/5);
    journal->AppendCommit(
        0, {lines[0], lines[0], {Number("+7 (495) 123-45-67", "", lines[0])}, "T", ""},
        {"01.01.2026 10:00:00: Начинаем работу."});
  }
  // The settings hold what another run started with since.
  QSettings(QStringLiteral("phone-harvester"), QStringLiteral("phone-harvester"))
      .setValue("window/parallelSites", 3);
  TMainForm form(folder_.path());
  form.ParallelSitesEdit->setValue(12);
  form.OfferInterruptedRun();
  EXPECT_EQ(form.UrlLines(), lines);
  EXPECT_EQ(form.ScanPagesLimitEdit->value(), 7);
  EXPECT_TRUE(form.AllFormsCheckBox->isChecked());
  EXPECT_TRUE(form.ContactsCheckBox->isChecked());
  EXPECT_EQ(form.ParallelSitesEdit->value(), 5);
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
}

// The list, the page limit, the sites at once and the searches come back at the next
// start as a run started with them, or as the window was closed with them. The list is kept
// whole in list.txt beside the settings file, in UTF-8.
TEST_F(RunControlTest, TheChoicesComeBackAtTheNextStart) {
  EXPECT_EQ(TMainForm::RememberedListPath(),
            kQtEnvironment->ConfigFolder() + "/phone-harvester/list.txt");
  form_.ScanPagesLimitEdit->setValue(7);
  form_.ParallelSitesEdit->setValue(3);
  form_.AllFormsCheckBox->setChecked(true);
  form_.ContactsCheckBox->setChecked(true);
  Start({"/a"});
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(ReadFile(TMainForm::RememberedListPath()), (server_.url("/a") + "\n").toUtf8());
  {
    TMainForm next(folder_.path());
    EXPECT_EQ(next.UrlLines(), QStringList({server_.url("/a")}));
    EXPECT_EQ(next.ScanPagesLimitEdit->value(), 7);
    EXPECT_EQ(next.ParallelSitesEdit->value(), 3);
    EXPECT_TRUE(next.AllFormsCheckBox->isChecked());
    EXPECT_TRUE(next.ContactsCheckBox->isChecked());
  }

  form_.UrlsMemo->setPlainText(kCyrillicSite + "\n\nb.ru");
  form_.ScanPagesLimitEdit->setValue(2);
  form_.ParallelSitesEdit->setValue(12);
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  ASSERT_TRUE(form_.close());
  EXPECT_EQ(ReadFile(TMainForm::RememberedListPath()), (kCyrillicSite + "\n\nb.ru").toUtf8());
  TMainForm next(folder_.path());
  EXPECT_EQ(next.UrlLines(), QStringList({kCyrillicSite, "", "b.ru"}));
  EXPECT_EQ(next.ScanPagesLimitEdit->value(), 2);
  EXPECT_EQ(next.ParallelSitesEdit->value(), 12);
}

// ---- The window's questions ----

// How a question box is answered.
enum class BoxGesture { kEscape, kCloseButton, kEnter, kClick };

void Answer(QMessageBox& box, BoxGesture gesture, const QString& button) {
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  switch (gesture) {
    case BoxGesture::kEscape:
      QTest::keyClick(&box, Qt::Key_Escape);
      break;
    case BoxGesture::kCloseButton:
      box.close();
      break;
    case BoxGesture::kEnter:
      QTest::keyClick(&box, Qt::Key_Return);
      break;
    case BoxGesture::kClick:
      for (QAbstractButton* b : box.buttons()) {
        if (b->text() == button) b->click();
      }
      break;
  }
  EXPECT_FALSE(box.isVisible());
}

// Esc and the box's close button cancel the question of going on (no run, nothing removed) and
// keep the run on at the question of closing; Enter takes the default answer.
TEST(WindowQuestions, EscapeAndTheCloseButtonCancel) {
  struct ResumeCase {
    BoxGesture gesture;
    const char* button;
    ResumeAnswer answer;
  };
  const ResumeCase resumeCases[] = {{BoxGesture::kEscape, "", ResumeAnswer::kCancel},
                                    {BoxGesture::kCloseButton, "", ResumeAnswer::kCancel},
                                    {BoxGesture::kEnter, "", ResumeAnswer::kGoOn},
                                    {BoxGesture::kClick, "Начать заново", ResumeAnswer::kStartAnew},
                                    {BoxGesture::kClick, "Отмена", ResumeAnswer::kCancel}};
  for (const ResumeCase& c : resumeCases) {
    SCOPED_TRACE(int(c.gesture));
    ResumeQuestionBox box("Парсер телефонов", 2, 5, nullptr);
    EXPECT_EQ(box.text(), "Продолжить прерванный запуск? Готово 2 из 5 сайтов.");
    EXPECT_EQ(box.defaultButton()->text(), "Продолжить");
    Answer(box, c.gesture, QString::fromUtf8(c.button));
    EXPECT_EQ(box.Answer(), c.answer);
  }

  struct CloseCase {
    BoxGesture gesture;
    const char* button;
    bool confirmed;
  };
  const CloseCase closeCases[] = {{BoxGesture::kEscape, "", false},
                                  {BoxGesture::kCloseButton, "", false},
                                  {BoxGesture::kEnter, "", true},
                                  {BoxGesture::kClick, "Нет", false}};
  for (const CloseCase& c : closeCases) {
    SCOPED_TRACE(int(c.gesture));
    CloseQuestionBox box("Парсер телефонов", nullptr);
    EXPECT_EQ(box.text(), "Остановить сбор и закрыть?");
    Answer(box, c.gesture, QString::fromUtf8(c.button));
    EXPECT_EQ(box.Confirmed(), c.confirmed);
  }
}

}  // namespace
