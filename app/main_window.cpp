#include "main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <functional>

#include "errors.h"
#include "program_folder.h"
#include "results_export.h"
#include "results_table_model.h"
#include "results_table_view.h"
#include "results_workbook.h"
#include "run/log_line.h"
#include "run/scraper.h"
#include "run_control.h"
#include "run_session.h"
#include "startup_checks.h"
#include "stop_signals.h"
#include "support/whole_file.h"
#include "text/text_file.h"
#include "text/text_search.h"
#include "window_widgets.h"

namespace {

const QString kTitle = QStringLiteral("Парсер телефонов");

// The window's choices that outlive it, in $XDG_CONFIG_HOME/phone-harvester/phone-harvester.conf:
// named here, since the application's own name is the Russian window title.
QSettings WindowSettings() {
  return QSettings(QStringLiteral("phone-harvester"), QStringLiteral("phone-harvester"));
}
const QString kAllFormsKey = QStringLiteral("window/allNumberForms");
const QString kContactsKey = QStringLiteral("window/findContacts");
const QString kPageLimitKey = QStringLiteral("window/pageLimit");
const QString kParallelSitesKey = QStringLiteral("window/parallelSites");
const QString kListFolderKey = QStringLiteral("window/listFolder");
const QString kListFilters = QStringLiteral("Списки адресов (*.txt *.csv *.lst);;Все файлы (*)");
constexpr QSize kDesignSize(984, 662);
// Below it the controls of the bottom rows would meet: a screen of 1400 x 900 at 150 % scale
// (933 x 600 logical pixels) still holds it with room for a panel.
constexpr QSize kMinimumSize(800, 480);
// How often at most the run's news reach the views.
constexpr int kNewsIntervalMs = 200;
// How long the commit waits for one site before the bar names it.
constexpr qint64 kWaitShownAfterMs = 3000;

enum Anchor { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };

// A control keeps its distance to the edges it is anchored to: anchored to both opposite edges
// it stretches, to the far edge only it moves.
QRect Anchored(const QRect& design, int anchors, QSize size) {
  const int dw = size.width() - kDesignSize.width();
  const int dh = size.height() - kDesignSize.height();
  QRect r = design;
  if (anchors & kRight) {
    if (anchors & kLeft) {
      r.setWidth(std::max(0, r.width() + dw));
    } else {
      r.moveLeft(r.left() + dw);
    }
  }
  if (anchors & kBottom) {
    if (anchors & kTop) {
      r.setHeight(std::max(0, r.height() + dh));
    } else {
      r.moveTop(r.top() + dh);
    }
  }
  return r;
}

QFont PixelFont(int pixels) {
  QFont font;
  // Tahoma where it is installed. The captions' places are measured for its narrow letters, so
  // the fallback is the condensed cut of the usual Linux sans-serif.
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

// ---- The window ----

TMainForm::TMainForm(const QString& programFolder, const QString& resultsFolder, QWidget* parent)
    : QWidget(parent),
      programFolder_(programFolder),
      resultsFolder_(resultsFolder.isEmpty() ? programFolder : resultsFolder) {
  askResume_ = [this](qsizetype done, qsizetype total) {
    ResumeQuestionBox box(kTitle, done, total, this);
    box.exec();
    return box.Answer();
  };
  askClose_ = [this] {
    CloseQuestionBox box(kTitle, this);
    box.exec();
    return box.Confirmed();
  };
  askListFile_ = [this](const QString& folder, const QString& filters) {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Загрузить список адресов"), folder,
                                        filters);
  };
  setWindowTitle(kTitle);
  setFont(PixelFont(11));
  CreateControls();
  RestoreRememberedChoices();
  setAcceptDrops(true);
  waitTimer_ = new QTimer(this);
  waitTimer_->setInterval(1000);
  connect(waitTimer_, &QTimer::timeout, this, &TMainForm::ShowRunProgress);
  setMinimumSize(kMinimumSize);
  // As large as designed where the screen has room for it, and never beyond nine tenths of it.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect placed = screen
                           ? StartGeometry(kDesignSize, kMinimumSize, screen->availableGeometry())
                           : QRect(QPoint(), kDesignSize);
  resize(placed.size());
  move(placed.topLeft());
}

// A window that goes during a run (the program ends): its session stops the run and waits for
// its end.
TMainForm::~TMainForm() = default;

void TMainForm::CreateControls() {
  const auto label = [this](const QString& text) { return new QLabel(text, this); };
  const auto button = [this](const QString& text, int fontPixels) {
    auto* b = new QPushButton(text, this);
    b->setFont(PixelFont(fontPixels));
    return b;
  };

  Label1 = label(QStringLiteral("Список URL"));
  Label4 = new ClickableLabel(QStringLiteral("Загрузить..."), this, [this] { Label4Click(); });
  QFont bold = font();
  bold.setBold(true);
  Label4->setFont(bold);
  QPalette blue = Label4->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  Label4->setPalette(blue);
  Label3 = label(QStringLiteral("Результаты сканирования"));
  UrlsMemo = new MemoEdit(this, true);
  UrlsMemo->viewport()->installEventFilter(this);  // a dropped file loads, its name is no text
  ResultsTabs = new QTabWidget(this);
  ResultsMemo = new MemoEdit(this, true);
  ResultsTabs->addTab(ResultsMemo, QStringLiteral("Номера"));
  ResultsTabs->addTab(CreateResultsTablePage(), QStringLiteral("Таблица"));
  Label5 = label(QStringLiteral("Сканировать страниц на каждом сайте:"));
  ScanPagesLimitEdit =
      new BoundedNumberEdit(this, run_control::kMinPageLimit, run_control::kMaxPageLimit,
                            run_control::kDefaultPageLimit, run_control::ParsePageLimit);
  Label6 = label(QStringLiteral("Сайтов одновременно:"));
  ParallelSitesEdit = new BoundedNumberEdit(this, kMinParallelSites, kMaxParallelSites,
                                            kDefaultParallelSites, run_control::ParseParallelSites);
  AllFormsCheckBox = new QCheckBox(QStringLiteral("Все форматы номеров"), this);
  AllFormsCheckBox->setChecked(WindowSettings().value(kAllFormsKey, false).toBool());
  ContactsCheckBox = new QCheckBox(QStringLiteral("Почта и мессенджеры"), this);
  ContactsCheckBox->setChecked(WindowSettings().value(kContactsKey, false).toBool());
  StartButton = button(QStringLiteral("СТАРТ"), 19);
  PauseButton = button(QStringLiteral("пауза"), 11);
  StopButton = button(QStringLiteral("стоп"), 11);
  ExcelButton = button(QStringLiteral("В Excel"), 19);
  OpenFolderButton = button(QStringLiteral("Открыть папку с результатами"), 11);
  Label2 = label(QStringLiteral("Логи"));
  LogsMemo = new MemoEdit(this, false);
  LogsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setTextVisible(false);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setStyleSheet(QStringLiteral(
      "QProgressBar { border: 1px solid #a0a0a0; background: #e6e6e6; text-align: center; }"
      "QProgressBar::chunk { background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, "
      "stop: 0 rgb(0, 128, 0), stop: 1 rgb(192, 220, 192)); }"));

  Place(Label1, {8, 8, 58, 13}, kLeft | kTop);
  Place(Label4, {139, 8, 69, 13}, kLeft | kTop);
  Place(Label3, {225, 8, 135, 13}, kLeft | kTop);
  Place(UrlsMemo, {8, 27, 200, 407}, kLeft | kTop | kBottom);
  Place(ResultsTabs, {225, 27, 752, 407}, kLeft | kTop | kRight | kBottom);
  Place(Label5, {225, 443, 204, 13}, kLeft | kBottom);
  // Clear of its caption also in the condensed fallback font, which is a little wider.
  Place(ScanPagesLimitEdit, {441, 440, 36, 21}, kLeft | kBottom);
  // In the free space of the page limit's row, right of it.
  Place(Label6, {491, 443, 120, 13}, kLeft | kBottom);
  Place(ParallelSitesEdit, {633, 440, 36, 21}, kLeft | kBottom);
  // Beside the stop button, so that the rows left of the export button end where the window's
  // minimum width leaves it room.
  Place(AllFormsCheckBox, {395, 463, 170, 19}, kLeft | kBottom);
  // Under it, above the log: beside it there is no room left of the export button at the
  // minimum width. Its caption may take the room left of the folder button there.
  Place(ContactsCheckBox, {395, 485, 170, 19}, kLeft | kBottom);
  Place(StartButton, {8, 448, 200, 37}, kLeft | kBottom);
  Place(PauseButton, {225, 460, 75, 25}, kLeft | kBottom);
  Place(StopButton, {306, 460, 75, 25}, kLeft | kBottom);
  Place(ExcelButton, {868, 448, 109, 37}, kRight | kBottom);
  // Under the export button, its right edge on the export button's, as wide as its caption.
  const int folderButtonWidth = std::max(180, OpenFolderButton->sizeHint().width());
  Place(OpenFolderButton, {977 - folderButtonWidth, 488, folderButtonWidth, 20}, kRight | kBottom);
  Place(Label2, {8, 491, 24, 13}, kLeft | kBottom);
  Place(LogsMemo, {8, 510, 969, 135}, kLeft | kRight | kBottom);  // down to the bar
  Place(ProgressBar, {0, 645, 984, 17}, kLeft | kRight | kBottom);

  // The tab bar is the stop, after the start button; the tab widget, which would hand its focus
  // to the bar from its own place in the chain, is none.
  ResultsTabs->setFocusPolicy(Qt::NoFocus);  // also sets its focus proxy's, the bar's
  ResultsTabs->tabBar()->setFocusPolicy(Qt::TabFocus);
  QWidget* const chain[] = {
      UrlsMemo,    ScanPagesLimitEdit,    ParallelSitesEdit, AllFormsCheckBox, ContactsCheckBox,
      StartButton, ResultsTabs->tabBar(), ResultsMemo,       StatusFilterBox,  ResultsTable,
      ExcelButton, OpenFolderButton,      PauseButton,       StopButton,       LogsMemo};
  for (size_t i = 0; i + 1 < std::size(chain); ++i) setTabOrder(chain[i], chain[i + 1]);

  connect(StartButton, &QPushButton::clicked, this, &TMainForm::StartButtonClick);
  connect(PauseButton, &QPushButton::clicked, this, &TMainForm::PauseButtonClick);
  connect(StopButton, &QPushButton::clicked, this, &TMainForm::StopButtonClick);
  connect(ExcelButton, &QPushButton::clicked, this, &TMainForm::ExcelButtonClick);
  connect(OpenFolderButton, &QPushButton::clicked, this, &TMainForm::OpenFolderButtonClick);
  // A limit changed during a run applies to the sites that start after the change.
  connect(ScanPagesLimitEdit, &QSpinBox::valueChanged, this, [this](int pageLimit) {
    if (ActiveScraper()) session_->Control().SetPageLimit(pageLimit);
  });
  connect(AllFormsCheckBox, &QCheckBox::toggled, this,
          [](bool checked) { WindowSettings().setValue(kAllFormsKey, checked); });
  connect(ContactsCheckBox, &QCheckBox::toggled, this,
          [](bool checked) { WindowSettings().setValue(kContactsKey, checked); });
  // The stop button moves the bar too, so the texts follow the bar itself.
  connect(ProgressBar, &QProgressBar::valueChanged, this, &TMainForm::ShowRunProgress);
}

QWidget* TMainForm::CreateResultsTablePage() {
  auto* page = new QWidget(this);
  StatusFilterBox = new QComboBox(page);
  const QList<StatusChoice> choices = StatusChoices();
  for (const StatusChoice& choice : choices) StatusFilterBox->addItem(choice.text);
  ResultsTable = new ResultsTableView(page);
  resultsModel_ = new ResultsTableModel(resultTable_, this);
  resultsFilter_ = new ResultsFilterModel(this);
  resultsFilter_->setSourceModel(resultsModel_);
  ResultsTable->setModel(resultsFilter_);
  // Sorted by the line numbers, that is in list order, until a header is clicked.
  ResultsTable->horizontalHeader()->setSortIndicator(ResultsTableModel::kLine, Qt::AscendingOrder);
  ResultsTable->setSortingEnabled(true);
  // The contacts' columns come after the status, beyond the table's width: the columns of
  // before show as they did, and the last column takes the room left.
  const std::pair<int, int> widths[] = {
      {ResultsTableModel::kLine, 48},    {ResultsTableModel::kAddress, 170},
      {ResultsTableModel::kTitle, 170},  {ResultsTableModel::kNumbers, 160},
      {ResultsTableModel::kPages, 150},  {ResultsTableModel::kStatus, 150},
      {ResultsTableModel::kEmails, 170}, {ResultsTableModel::kProfiles, 220}};
  for (const auto& [column, width] : widths) ResultsTable->setColumnWidth(column, width);

  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel(QStringLiteral("Показать:"), page));
  filterRow->addWidget(StatusFilterBox);
  filterRow->addStretch();
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  layout->addLayout(filterRow);
  layout->addWidget(ResultsTable);

  connect(StatusFilterBox, &QComboBox::currentIndexChanged, this, [this, choices](int index) {
    if (index >= 0 && index < choices.size()) resultsFilter_->ShowStatus(choices[index].status);
  });
  connect(ResultsTable, &QAbstractItemView::doubleClicked, this, &TMainForm::OpenRowSite);
  return page;
}

void TMainForm::ShowRunProgress() {
  if (!runActive_) {
    waitTimer_->stop();
    ProgressBar->setTextVisible(false);
    setWindowTitle(kTitle);
    return;
  }
  const QString progress =
      QStringLiteral("%1 из %2").arg(ProgressBar->value()).arg(ProgressBar->maximum());
  const bool paused = ActiveScraper() && session_->Control().PauseRequested();
  QString barText = paused ? QStringLiteral("пауза — ") + progress : progress;
  if (const std::optional<qint64> left = timeLeft_.LeftMs(SteadyClockMs()); left && !paused) {
    barText += QStringLiteral(", осталось около ") + DurationText(*left);
  }
  // A slow site holds back only its own line: the bar says which one the results wait for.
  if (!runProgress_.waitingFor.isEmpty()) {
    const qint64 waitedMs = SteadyClockMs() - runProgress_.waitingSinceMs;
    if (waitedMs >= kWaitShownAfterMs) {
      barText += QStringLiteral(" — ждём ответа %1: %2 с")
                     .arg(runProgress_.waitingFor)
                     .arg(waitedMs / 1000);
    }
    if (!waitTimer_->isActive()) waitTimer_->start();
  } else {
    waitTimer_->stop();
  }
  ProgressBar->setFormat(barText);
  ProgressBar->setTextVisible(true);
  setWindowTitle(kTitle + QStringLiteral(" — ") + progress);
}

void TMainForm::Place(QWidget* widget, QRect designRect, int anchors) {
  // A caption is never cut off: where the fallback font is wider than the one the places were
  // measured for, its label or check box grows to the right.
  if (qobject_cast<QLabel*>(widget) || qobject_cast<QCheckBox*>(widget)) {
    designRect.setWidth(std::max(designRect.width(), widget->sizeHint().width()));
  }
  placements_.push_back({widget, designRect, anchors});
  widget->setGeometry(Anchored(designRect, anchors, size()));
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (const Placement& p : placements_) {
    p.widget->setGeometry(Anchored(p.designRect, p.anchors, size()));
  }
}

void TMainForm::AddLog(const QString& text) { AddLogLine(log_line::Stamped(text)); }

void TMainForm::AddLogLine(const QString& line) { AddLines(LogsMemo, {line}); }

QString TMainForm::LogText() const { return LinesText(LogsMemo); }

QStringList TMainForm::UrlLines() const {
  QStringList lines;
  const qsizetype count = LineCount(UrlsMemo);
  QTextBlock block = UrlsMemo->document()->firstBlock();
  for (qsizetype i = 0; i < count; ++i, block = block.next()) lines.append(block.text());
  return lines;
}

void TMainForm::ShowErrorBox(const QString& message) {
  QMessageBox::critical(this, kTitle, message);
}

// ---- Run control ----

void TMainForm::StartButtonClick() {
  // One run at a time; and once the window is closing, none.
  if (ActiveScraper() || closeRequested_) return;
  RunRequest request;
  request.lines = UrlLines();
  if (text::Trim(request.lines.join(u'\n')).isEmpty()) {
    AddLogLine(QStringLiteral("Внесите ссылки в список URL!"));
    return;
  }
  request.pageLimit = ScanPagesLimitEdit->value();
  request.settings.programFolder = programFolder_;
  request.settings.fetch = FetchSettings::FromEnvironment();
  request.settings.parallelSites = ParallelSitesEdit->value();
  request.settings.numberSearch =
      AllFormsCheckBox->isChecked() ? NumberSearch::kAllForms : NumberSearch::kPatterns;
  request.settings.findContacts = ContactsCheckBox->isChecked();
  request.programVersion = QStringLiteral(PHONE_HARVESTER_VERSION);
  // A run of this list that was stopped or cut short: the user chooses to go on, to start
  // again, or not to run at all.
  std::optional<JournalContents> unfinished =
      RunSession::UnfinishedRunOf(request, &request.journalsPassedOver);
  if (unfinished && unfinished->CommittedLines() > 0) {
    switch (askResume_(unfinished->CommittedLines(), request.lines.size())) {
      case ResumeAnswer::kGoOn:
        request.resumeFrom = std::move(unfinished);
        break;
      case ResumeAnswer::kStartAnew:
        break;
      case ResumeAnswer::kCancel:
        return;
    }
  }
  // The choices the run starts with are the ones the next start offers, and the ones an
  // interrupted run comes back with.
  SaveRememberedChoices();
  const int total = static_cast<int>(qMin<qsizetype>(request.lines.size(), INT_MAX));
  session_ = std::make_unique<RunSession>(std::move(request), kNewsIntervalMs);
  // The views take the run's news in batches, a few times a second.
  connect(session_.get(), &RunSession::LogLines, this,
          [this](const QStringList& lines) { AddLines(LogsMemo, lines); });
  connect(session_.get(), &RunSession::Events, this, [this](const QList<RunEvent>& events) {
    for (const RunEvent& event : events) {
      if (event.kind == RunEvent::Kind::kLogClosed) logClosedText_ = event.text;
    }
  });
  connect(session_.get(), &RunSession::Rows, this, &TMainForm::AddRows);
  connect(session_.get(), &RunSession::Progress, this, &TMainForm::ShowProgress);
  connect(session_.get(), &RunSession::Ended, this, &TMainForm::RunEnded);
  LogsMemo->clear();
  ResultsMemo->clear();
  resultsModel_->Clear();
  logClosedText_.clear();
  SetRunControlsEnabled(false);
  timeLeft_.Start(SteadyClockMs());
  ShowProgress({total, 0});
  session_->Start();
}

void TMainForm::AddRows(const QList<SiteRecord>& rows) {
  QStringList resultLines;
  for (const SiteRecord& row : rows) resultLines.append(PhoneListText(row));
  resultsModel_->AppendRows(rows);  // into resultTable_, one insertion for the batch
  AddLines(ResultsMemo, resultLines);
}

void TMainForm::ShowProgress(const RunProgress& progress) {
  runProgress_ = progress;
  timeLeft_.Note(progress.sitesLoaded, progress.sitesToLoad, SteadyClockMs());
  ProgressBar->setMaximum(progress.total);
  ProgressBar->setValue(progress.finished);
  ShowRunProgress();  // also when only the maximum changed
  ProgressBar->setToolTip(QString::asprintf("%d из %d, осталось %d", ProgressBar->value(),
                                            ProgressBar->maximum(),
                                            ProgressBar->maximum() - ProgressBar->value()));
}

// The run has told its end: its thread has ended, and the window lets it go.
void TMainForm::RunEnded(const RunOutcome& outcome) {
  session_.release()->deleteLater();
  // The run's closing line names the log file alone: the window adds where it is.
  const QString written = QStringLiteral("Работа завершена, лог записан в ");
  if (outcome.logFileWritten && logClosedText_.startsWith(written)) {
    AddLogLine(QStringLiteral("Лог: ") +
               QDir::toNativeSeparators(
                   QDir(programFolder_).absoluteFilePath(logClosedText_.mid(written.size()))));
  }
  // How to take the results out, after the log file's closing line: the window's own words.
  AddLines(LogsMemo, LogLinesOf(RunEvent::Now(RunEvent::Kind::kClosingHint)));
  SetRunControlsEnabled(true);
  ResultsMemo->setFocus();
  ResultsMemo->selectAll();
  ShowPause();
  if (closeRequested_) close();
}

void TMainForm::SetRunControlsEnabled(bool enabled) {
  ParallelSitesEdit->setEnabled(enabled);  // a run keeps the number it started with
  // The run took the list when it started: an edit or a new list meanwhile would not be the
  // list the results come from.
  UrlsMemo->setReadOnly(!enabled);
  Label4->setEnabled(enabled);
  AllFormsCheckBox->setEnabled(enabled);  // and the number search
  ContactsCheckBox->setEnabled(enabled);  // and the contacts search
  StartButton->setEnabled(enabled);
  ExcelButton->setEnabled(enabled);
  // The controls are off exactly while a run is active: that is when its progress shows.
  runActive_ = !enabled;
  ShowRunProgress();
}

void TMainForm::PauseButtonClick() {
  if (!ActiveScraper()) return;
  RunController& control = session_->Control();
  if (control.PauseRequested()) {
    control.Resume();
    timeLeft_.Resume(SteadyClockMs());
  } else {
    control.Pause();
    timeLeft_.Pause(SteadyClockMs());
  }
  ShowPause();
}

void TMainForm::StopButtonClick() {
  if (!ActiveScraper()) return;
  session_->Control().Stop();
  ShowPause();
  ProgressBar->setValue(0);
}

// While a run holds on the pause, the button offers to go on and the bar says why it stands.
void TMainForm::ShowPause() {
  const bool paused = ActiveScraper() && session_->Control().PauseRequested();
  PauseButton->setText(paused ? QStringLiteral("продолжить") : QStringLiteral("пауза"));
  ShowRunProgress();
}

TScraper* TMainForm::ActiveScraper() const {
  return session_ && session_->Active() ? &session_->Run() : nullptr;
}

// A close during a run asks first (a signal does not); then it stops the run and waits: the
// window closes once the run has ended and its log file is written.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (ActiveScraper() && !closeRequested_ && !closingBySignal_ && !askClose_()) {
    event->ignore();
    return;
  }
  // The run may have ended while the question was open.
  if (!ActiveScraper()) {
    SaveRememberedChoices();
    QWidget::closeEvent(event);
    return;
  }
  event->ignore();
  if (!closeRequested_) {
    closeRequested_ = true;
    StopButtonClick();
  }
}

// ---- The URL list file ----

void TMainForm::Label4Click() {
  // The folder of the last list, while it is there; at first the documents folder.
  QString folder = WindowSettings().value(kListFolderKey).toString();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  }
  const QString path = askListFile_(folder, kListFilters);
  if (!path.isEmpty()) LoadChosenListFile(path);
}

void TMainForm::LoadChosenListFile(const QString& path) {
  WindowSettings().setValue(kListFolderKey, QFileInfo(path).absolutePath());
  try {
    LoadUrlListFromFile(path);
  } catch (const HarvestError& e) {
    ShowErrorBox(e.message());
  }
}

void TMainForm::SetListFileQuestion(
    std::function<QString(const QString& folder, const QString& filters)> ask) {
  askListFile_ = std::move(ask);
}

std::optional<QString> TMainForm::DroppedListFile(const QMimeData* data) const {
  // The list is the run's until it ends, as for "Загрузить...".
  if (runActive_ || !data || !data->hasUrls()) return std::nullopt;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir()) return url.toLocalFile();
  }
  return std::nullopt;
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedListFile(event->mimeData())) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const std::optional<QString> path = DroppedListFile(event->mimeData());
  if (!path) return;
  event->acceptProposedAction();
  LoadChosenListFile(*path);
}

// The list takes a dropped file as the window does, not its name as text.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == UrlsMemo->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!DroppedListFile(drag->mimeData())) break;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<QString> path = DroppedListFile(drop->mimeData());
        if (!path) break;
        drop->acceptProposedAction();
        LoadChosenListFile(*path);
        return true;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Remembered choices ----

QString TMainForm::RememberedListPath() {
  return QFileInfo(WindowSettings().fileName()).absolutePath() + QStringLiteral("/list.txt");
}

void TMainForm::RestoreRememberedChoices() {
  const QSettings settings = WindowSettings();
  ScanPagesLimitEdit->setValue(
      settings.value(kPageLimitKey, run_control::kDefaultPageLimit).toInt());
  ParallelSitesEdit->setValue(settings.value(kParallelSitesKey, kDefaultParallelSites).toInt());
  QFile list(RememberedListPath());
  if (list.open(QIODevice::ReadOnly)) UrlsMemo->setPlainText(QString::fromUtf8(list.readAll()));
}

// A list that cannot be kept is no reason to hold up a run or the close: it is left as it was.
void TMainForm::SaveRememberedChoices() {
  QSettings settings = WindowSettings();
  settings.setValue(kPageLimitKey, ScanPagesLimitEdit->value());
  settings.setValue(kParallelSitesKey, ParallelSitesEdit->value());
  settings.setValue(kAllFormsKey, AllFormsCheckBox->isChecked());
  settings.setValue(kContactsKey, ContactsCheckBox->isChecked());
  const QString path = RememberedListPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QString reason;
  whole_file::Write(path, UrlsMemo->toPlainText().toUtf8(), &reason);
}

void TMainForm::LoadUrlListFromFile(const QString& path) {
  UrlsMemo->clear();
  QFile file(path);
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw HarvestError(QStringLiteral("Не удалось прочитать файл %1 (%2).")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
  }
  const QStringList lines = text_file::SplitLines(text_file::DecodeWithBom(bytes));
  if (lines.isEmpty()) return;
  UrlsMemo->setPlainText(lines.join(u'\n') + u'\n');
  StartButton->setFocus();
}

// ---- Export ----

void TMainForm::ExcelButtonClick() {
  QString path;
  try {
    path = ExportResults();
  } catch (const HarvestError& e) {
    ShowErrorBox(e.message());
    return;
  }
  // Whatever the desktop associates with .xlsx opens it. When nothing does, the user learns
  // where the file is.
  if (!openFile_(QUrl::fromLocalFile(path))) {
    AddLog(QStringLiteral("Файл не открылся: нет программы, которая открывает такие файлы. "
                          "Результаты сохранены в ") +
           QDir::toNativeSeparators(path));
  }
}

void TMainForm::OpenFolderButtonClick() {
  bool opened = false;
  try {
    CreateResultsFolder(resultsFolder_);
    opened = openFile_(QUrl::fromLocalFile(QFileInfo(resultsFolder_).absoluteFilePath()));
  } catch (const HarvestError&) {
  }
  if (!opened) {
    AddLog(QStringLiteral("Папка не открылась: ") +
           QDir::toNativeSeparators(QFileInfo(resultsFolder_).absoluteFilePath()));
  }
}

void TMainForm::OpenRowSite(const QModelIndex& index) {
  const SiteRecord* row = resultsModel_->RowAt(resultsFilter_->mapToSource(index).row());
  if (!row) return;
  // Only a site: a line that named anything else opens nothing.
  const QUrl url(row->urlParsed);
  if (url.isValid() &&
      (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
    openFile_(url);
  }
}

void TMainForm::SetResumeQuestion(
    std::function<ResumeAnswer(qsizetype done, qsizetype total)> ask) {
  askResume_ = std::move(ask);
}

void TMainForm::SetCloseQuestion(std::function<bool()> ask) { askClose_ = std::move(ask); }

void TMainForm::SetFileOpener(std::function<bool(const QUrl&)> openFile) {
  openFile_ = std::move(openFile);
}

QString TMainForm::ExportResults() {
  const QDateTime now = QDateTime::currentDateTime();
  CreateResultsFolder(resultsFolder_);
  // Both are made before either is written: a workbook that cannot be made leaves no CSV. They
  // share one name, never another export's; the log names them once they are written.
  const QStringList paths =
      WriteResultsFilesUnderNewNames(resultsFolder_, now,
                                     {{ResultsFormat::kCsv, ResultsCsv(resultTable_)},
                                      {ResultsFormat::kXlsx, ResultsXlsx(resultTable_)}});
  const QString& csvPath = paths[0];
  const QString& xlsxPath = paths[1];
  AddLog(QStringLiteral("Сохраняем данные в файл Excel: ") + QDir::toNativeSeparators(xlsxPath) +
         QStringLiteral(" и в файл CSV: ") + QDir::toNativeSeparators(csvPath));
  AddLog(QStringLiteral("Открываем файл с результатами"));
  return xlsxPath;
}

// ---- Start ----

bool TMainForm::FormShow(bool tlsLibraryWorks) {
  const QString refusal = StartupRefusal(programFolder_ + u'/', tlsLibraryWorks);
  if (!refusal.isEmpty()) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Внимание!"), refusal, QMessageBox::Ok,
                    this);
    box.exec();
    return false;
  }
  WriteStartLines();
  OfferInterruptedRun();
  return true;
}

// The newest journal, left open: the program ended in the middle of that run (a crash, a kill,
// a power cut), not by the stop button. Its list, page limit, number search and contacts search
// come back, so that START goes on from where it ended.
void TMainForm::OfferInterruptedRun() {
  QList<PassedOverJournal> passedOver;
  const std::optional<JournalContents> journal =
      FindInterruptedJournal(programFolder_, &passedOver);
  for (const PassedOverJournal& file : passedOver) {
    RunEvent event = PassedOverEvent(file);
    event.time = QDateTime::currentDateTime();
    AddLines(LogsMemo, LogLinesOf(event));
  }
  if (!journal || journal->CommittedLines() == 0) return;
  UrlsMemo->setPlainText(journal->listLines.join(u'\n') + u'\n');
  ScanPagesLimitEdit->setValue(journal->identity.pageLimit);
  AllFormsCheckBox->setChecked(journal->identity.numberSearch == NumberSearch::kAllForms);
  ContactsCheckBox->setChecked(journal->identity.findContacts);
  // A journal of an older format does not keep the sites at once: the run kept them in the
  // settings where it started.
  ParallelSitesEdit->setValue(
      journal->sitesAtOnce > 0
          ? journal->sitesAtOnce
          : WindowSettings().value(kParallelSitesKey, kDefaultParallelSites).toInt());
  AddLogLine(QStringLiteral("Прошлый запуск прервался (готово %1 из %2 сайтов): его список "
                            "загружен, кнопка <СТАРТ> продолжит его")
                 .arg(journal->CommittedLines())
                 .arg(journal->listLines.size()));
}

void TMainForm::CloseOnSignals(std::initializer_list<int> signalNumbers) {
  new StopSignals(
      signalNumbers,
      [this] {
        closingBySignal_ = true;
        close();
      },
      this);
}

void TMainForm::WriteStartLines() {
  AddLogLine(QStringLiteral("Спасибо, что пользуетесь программой!"));
  AddLogLine(
      QStringLiteral("Задайте список URL и нажмите кнопку <СТАРТ>. Парсер обойдёт страницы и "
                     "соберет телефоны"));
}
