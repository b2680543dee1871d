#pragma once
// The main window: the URL list, the page limit, the results (a line of numbers per list line,
// and a table) and log views, the progress bar, and the buttons that start, pause and stop a
// crawl run, export its results and open their folder.

#include <QDesktopServices>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "run/result_table.h"
#include "run/scraper.h"
#include "time_left.h"
#include "window_widgets.h"

class ResultsFilterModel;
class ResultsTableModel;
class ResultsTableView;
class RunSession;

class QCheckBox;
class QComboBox;
class QLabel;
class QMimeData;
class QModelIndex;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  // programFolder: where the runs write their log files; resultsFolder: where the export writes
  // its results files ("": the program folder), made when missing.
  explicit TMainForm(const QString& programFolder, const QString& resultsFolder = QString(),
                     QWidget* parent = nullptr);
  ~TMainForm() override;

  // The controls, laid out for a client area of 984 x 662 and kept anchored on resize, down to
  // the window's minimum size.
  QLabel* Label1;
  QLabel* Label4;  // "Загрузить...": loads the URL list from a file
  QLabel* Label3;
  QPlainTextEdit* UrlsMemo;
  // "Номера": ResultsMemo, a line of numbers per list line, for copying; "Таблица": the rows
  // with their addresses, titles, pages and status, sorted and filtered as the user asks.
  QTabWidget* ResultsTabs;
  QPlainTextEdit* ResultsMemo;
  QComboBox* StatusFilterBox;  // "Все", "Загружены", "Нет номеров", "Ошибки", ...
  ResultsTableView* ResultsTable;
  QLabel* Label5;
  QSpinBox* ScanPagesLimitEdit;
  QLabel* Label6;               // "Сайтов одновременно:"
  QSpinBox* ParallelSitesEdit;  // sites loaded at once, 1 to 64; enabled only between runs
  // "Все форматы номеров": the search for every written form of a number after the patterns;
  // off at the first start, then as the user last left it; enabled only between runs.
  QCheckBox* AllFormsCheckBox;
  // "Почта и мессенджеры": the run also brings back each site's e-mail addresses, messenger
  // and social profiles and its contacts page; kept and enabled as the box above is.
  QCheckBox* ContactsCheckBox;
  QPushButton* StartButton;
  QPushButton* PauseButton;
  QPushButton* StopButton;
  QPushButton* ExcelButton;
  QPushButton* OpenFolderButton;  // "Открыть папку с результатами"
  QLabel* Label2;
  QPlainTextEdit* LogsMemo;
  QProgressBar* ProgressBar;

  // Run control. Start does nothing while a run is active; pause and stop nothing while none is.
  void StartButtonClick();
  void PauseButtonClick();
  void StopButtonClick();

  // Asks for a list file, in the folder of the last one (else the documents folder), and
  // loads it as LoadChosenListFile does.
  void Label4Click();
  // Loads a list file the user chose or dropped on the window and remembers its folder; an
  // unreadable file is reported in an error box.
  void LoadChosenListFile(const QString& path);
  // What asks for the list file: the file dialog unless a test gives another. Gets the folder
  // to open and the filters; returns the path chosen, "" for none.
  void SetListFileQuestion(
      std::function<QString(const QString& folder, const QString& filters)> ask);
  // Empties the URL list and loads the file into it (a byte-order mark selects UTF-8 or UTF-16,
  // otherwise Windows-1251); focuses the start button when a line was loaded. Throws
  // HarvestError when the file cannot be read, leaving the list empty.
  void LoadUrlListFromFile(const QString& path);

  // Exports the results and opens the workbook; a failure is reported in an error box, a file
  // that nothing opens in the log, with its path.
  void ExcelButtonClick();
  // Logs, writes the results into the results folder as a CSV file and as a workbook of the
  // same name, logs again; returns the workbook's path. Throws HarvestError when a file cannot
  // be written, after the first log line.
  QString ExportResults();
  // Opens the results folder (made when missing) in the file manager; when it does not open,
  // one log line names it.
  void OpenFolderButtonClick();
  // What opens an exported file, the results folder and a row's site: the desktop's opener
  // unless a test gives another. Returns false when nothing opened it.
  void SetFileOpener(std::function<bool(const QUrl&)> openFile);
  // Opens the site of the table's row at index (of the table as shown) in the browser.
  void OpenRowSite(const QModelIndex& index);

  // Whether a run goes on from the unfinished journal of its list (done of total lines have
  // rows), starts anew, or does not start. Asks with a ResumeQuestionBox unless a test gives
  // another answer.
  void SetResumeQuestion(std::function<ResumeAnswer(qsizetype done, qsizetype total)> ask);
  // Whether closing the window during a run stops the run and closes. Asks with a
  // CloseQuestionBox unless a test gives another answer; a close by a signal never asks.
  void SetCloseQuestion(std::function<bool()> ask);

  // Where the typed or loaded list is kept between starts: "list.txt" beside the settings file.
  static QString RememberedListPath();

  // The start-up checks when the window is first shown: on a refusal shows it in a modal box
  // and returns false (the program then ends); otherwise writes the start lines, and when the
  // program last ended in the middle of a run, puts that run's list, page limit, sites at once,
  // number search and contacts search back for START to go on.
  bool FormShow(bool tlsLibraryWorks);
  void OfferInterruptedRun();
  // The two lines that greet the user in the log view.
  void WriteStartLines();

  // A logout, a shutdown or a kill (these signals) closes the window as its close button does,
  // without its question: a run is stopped, keeps what it found and writes its log file, and
  // the window then closes. A second signal ends the process at once.
  void CloseOnSignals(std::initializer_list<int> signalNumbers);

  TScraper* ActiveScraper() const;  // the worker of the active run, or null
  // The rows of the last run, as far as the results view shows them. A row appended here
  // directly reaches the files at once, the table with the next rows a run gives.
  ResultTable& Results() { return resultTable_; }
  // The URL list's lines, as a run takes them.
  QStringList UrlLines() const;
  // The log view's lines, each followed by "\n".
  QString LogText() const;
  // Adds a whole line to the log view, prefix already made.
  void AddLogLine(const QString& line);

  // While a run is active the bar carries "12 из 200" and the title ends with it ("пауза — 12
  // из 200" while paused); while the commit has waited for one site for a few seconds, the bar
  // names it. Otherwise the bar has no text and the title is the plain one.
  void ShowRunProgress();
  // Moves the bar to where the run stands, with the hint made from what the bar then holds.
  void ShowProgress(const RunProgress& progress);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // A list file dropped on the window, or on the list, loads as "Загрузить..." does.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Placement {
    QWidget* widget;
    QRect designRect;
    int anchors;
  };

  void CreateControls();
  QWidget* CreateResultsTablePage();
  // The page limit, sites at once and list as the last run started or the window last closed.
  void RestoreRememberedChoices();
  void SaveRememberedChoices();
  // The local file of a drop that the window takes: none during a run.
  std::optional<QString> DroppedListFile(const QMimeData* data) const;
  void Place(QWidget* widget, QRect designRect, int anchors);
  void AddLog(const QString& text);
  void ShowErrorBox(const QString& message);
  // The run's rows reach the views in batches, five times a second, so that a fast run never
  // keeps the window busy.
  void AddRows(const QList<SiteRecord>& rows);
  void RunEnded(const RunOutcome& outcome);
  void SetRunControlsEnabled(bool enabled);
  // The pause button reads "продолжить" while the run is paused, "пауза" otherwise.
  void ShowPause();

  QString programFolder_;
  QString resultsFolder_;
  ResultTable resultTable_;
  ResultsTableModel* resultsModel_;      // the table's rows: resultTable_'s
  ResultsFilterModel* resultsFilter_;    // sorted and filtered as the table shows them
  std::unique_ptr<RunSession> session_;  // of the active run, or of the last until it lets go
  RunProgress runProgress_;              // as the bar shows it
  TimeLeft timeLeft_;                    // of the run under way
  QTimer* waitTimer_;                    // redraws the bar while the commit waits for a site
  bool closeRequested_ = false;
  bool closingBySignal_ = false;  // a logout, a shutdown or a kill closes without asking
  QString logClosedText_;         // the run's closing words about its log file
  bool runActive_ = false;
  std::vector<Placement> placements_;
  std::function<bool(const QUrl&)> openFile_ = &QDesktopServices::openUrl;
  std::function<ResumeAnswer(qsizetype done, qsizetype total)> askResume_;
  std::function<bool()> askClose_;
  std::function<QString(const QString& folder, const QString& filters)> askListFile_;
};
