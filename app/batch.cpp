#include "batch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "command_line.h"
#include "errors.h"
#include "fetch/page_fetch.h"
#include "program_folder.h"
#include "progress_line.h"
#include "results_export.h"
#include "results_json_lines.h"
#include "run/result_table.h"
#include "run/scraper.h"
#include "run_session.h"
#include "startup_checks.h"
#include "stop_signals.h"
#include "text/text_file.h"
#include "text/text_search.h"

namespace batch {
namespace {

void PrintError(const QString& text) {
  std::fputs(text.toUtf8().constData(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// A path given on the command line is the caller's: it stays valid when the program goes on to
// work from its own folder. "-" (a standard stream) is kept as it is.
QString CallerPath(const QString& path) {
  if (path.isEmpty() || path == QLatin1String("-")) return path;
  return QFileInfo(path).absoluteFilePath();
}

// The URL list file, read the way the window loads one.
std::optional<QStringList> ReadList(const QString& path, QString* error) {
  QFile file;
  const bool opened = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                 : (file.setFileName(path), file.open(QIODevice::ReadOnly));
  if (!opened) {
    *error = QStringLiteral("cannot read the list %1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    *error = QStringLiteral("cannot read the list %1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  return text_file::SplitLines(text_file::DecodeWithBom(bytes));
}

// Writes all the bytes to a file descriptor; false, with errno set, when a write fails.
bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

// What batch mode shows of a run: log lines are echoed to logFd (standard output, or standard
// error when the results go to standard output; -1 for none) as they come, and counted for
// the progress line. The echo is only a copy of the log: once a write there fails (a reader
// such as "head" has gone, a full disk), nothing more is sent there and the run, the log file
// and the results go on.
class BatchEcho : public QObject {
 public:
  explicit BatchEcho(int logFd) : logFd_(logFd) {}

  void ShowProgressOn(TerminalProgress* progress) { progress_ = progress; }
  const RunTally& tally() const { return tally_; }

  void CountEvents(const QList<RunEvent>& events) {
    for (const RunEvent& event : events) tally_.CountEvent(event.kind);
  }
  void AddLogLines(const QStringList& lines) {
    if (lines.isEmpty()) return;
    QByteArray bytes;
    for (const QString& line : lines) {
      bytes += line.toUtf8();
      bytes += '\n';
    }
    if (logFd_ < 0) return;
    if (progress_ && isatty(logFd_) == 1) progress_->Erase();
    if (!WriteAll(logFd_, bytes)) {
      // A reader that has gone chose to stop reading; any other failure is worth a word.
      if (errno != EPIPE) {
        if (progress_) progress_->Erase();
        PrintError(QStringLiteral("phone-harvester: %1 cannot be written (%2); the log goes on "
                                  "into the log file")
                       .arg(logFd_ == STDOUT_FILENO ? QStringLiteral("standard output")
                                                    : QStringLiteral("standard error"),
                            QString::fromLocal8Bit(std::strerror(errno))));
      }
      logFd_ = -1;
    }
  }
  void AddRows(const QList<SiteRecord>& rows) {
    for (const SiteRecord& row : rows) tally_.CountRow(row);
  }
  void ShowProgress(const RunProgress& progress) {
    // The run's last word takes its bar back to 0; the rows committed stay.
    tally_.CountProgress(progress, SteadyClockMs());
  }

 private:
  int logFd_;
  TerminalProgress* progress_ = nullptr;
  RunTally tally_;
};

// A closed standard output or error must not end the process: writes to it fail with EPIPE
// instead, and the run goes on.
void IgnoreBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace

int Run(command_line::BatchOptions options) {
  IgnoreBrokenPipes();
  const bool resultsToStandardOutput = options.exportPath == QLatin1String("-");
  const ResultsFormat format = command_line::ExportFormat(options);
  // A workbook's bytes would only garble the terminal.
  if (resultsToStandardOutput && format == ResultsFormat::kXlsx && isatty(STDOUT_FILENO) == 1) {
    PrintError(command_line::UsageErrorLine(
        QStringLiteral("an xlsx workbook is not written to a terminal: redirect standard output "
                       "or give --export a file name")));
    return kUsageError;
  }
  options.listPath = CallerPath(options.listPath);
  options.exportPath = CallerPath(options.exportPath);

  QString programFolder;
  QString resultsFolder;
  try {
    const ProgramFolder folder = SetUpProgramFolder();
    programFolder = folder.path;
    resultsFolder = ThisProgramsResultsFolder(folder);
  } catch (const HarvestError& failure) {
    PrintError(QStringLiteral("phone-harvester: %1").arg(failure.message()));
    return kRefusedAtStart;
  }
  const QString refusal = StartupRefusal(programFolder + QLatin1Char('/'), TlsLibraryWorks());
  if (!refusal.isEmpty()) {
    PrintError(refusal);
    return kRefusedAtStart;
  }

  QString error;
  const std::optional<QStringList> urls = ReadList(options.listPath, &error);
  if (!urls) {
    PrintError(command_line::UsageErrorLine(error));
    return kUsageError;
  }
  if (std::all_of(urls->cbegin(), urls->cend(),
                  [](const QString& line) { return text::Trim(line).isEmpty(); })) {
    PrintError(QStringLiteral("phone-harvester: В списке нет адресов"));
    return kStoppedOrFailed;
  }

  // Standard output carries either the log lines or the results, never both.
  const int logFd = options.quiet ? -1 : (resultsToStandardOutput ? STDERR_FILENO : STDOUT_FILENO);
  BatchEcho echo(logFd);
  TerminalProgress progress(STDERR_FILENO, echo.tally(), !options.quiet);
  echo.ShowProgressOn(&progress);
  RunRequest request;
  request.lines = *urls;
  request.pageLimit = options.pageLimit;
  request.settings.programFolder = programFolder;
  request.settings.fetch = FetchSettings::FromEnvironment();
  request.settings.parallelSites = options.parallelSites;
  request.settings.numberSearch = options.numberSearch;
  request.settings.findContacts = options.findContacts;
  request.programVersion = QStringLiteral(PHONE_HARVESTER_VERSION);
  if (options.resume) {
    request.resumeAsked = true;
    request.resumeFrom = RunSession::UnfinishedRunOf(request, &request.journalsPassedOver);
  }
  // The news is taken on this thread, twenty times a second: the run never waits for a slow
  // reader of the echo.
  RunSession session(std::move(request), 50);
  TScraper& scraper = session.Run();
  QEventLoop loop;
  QObject::connect(&session, &RunSession::Events, &echo, &BatchEcho::CountEvents);
  QObject::connect(&session, &RunSession::LogLines, &echo, &BatchEcho::AddLogLines);
  QObject::connect(&session, &RunSession::Rows, &echo, &BatchEcho::AddRows);
  QObject::connect(&session, &RunSession::Progress, &echo, &BatchEcho::ShowProgress);
  QObject::connect(&session, &RunSession::Ended, &loop, &QEventLoop::quit);
  // JSON Lines to standard output go a row at a time, as the rows are committed, so that a
  // script reads the results while the run goes on; the other formats are written whole.
  const bool streamRows = resultsToStandardOutput && format == ResultsFormat::kJsonLines;
  bool streamFailed = false;
  qsizetype rowsStreamed = 0;
  if (streamRows) {
    QObject::connect(&session, &RunSession::Rows, &echo, [&](const QList<SiteRecord>& rows) {
      QByteArray lines;
      for (const SiteRecord& row : rows) AppendJsonLine(lines, row, ++rowsStreamed);
      if (!streamFailed && !WriteAll(STDOUT_FILENO, lines)) {
        streamFailed = true;
        PrintError(QStringLiteral("phone-harvester: the results cannot be written to standard "
                                  "output (%1)")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
      }
    });
  }

  // SIGINT or SIGTERM acts as the stop button; a second one ends the process at once.
  const StopSignals stopSignals({SIGINT, SIGTERM}, [&] {
    if (session.Active()) scraper.Control().Stop();
  });

  progress.Start();
  session.Start();
  loop.exec();
  progress.Finish();
  // The reason stands in the log's closing line.
  const ResultTable& table = scraper.Results();
  bool filesWritten = scraper.Outcome().logFileWritten;
  if (!filesWritten) {
    PrintError(QStringLiteral("phone-harvester: the log file could not be written in %1")
                   .arg(QDir::toNativeSeparators(programFolder)));
  }
  const CsvHeader header = options.header ? CsvHeader::kIncluded : CsvHeader::kLeftOut;
  try {
    const QByteArray results = streamRows ? QByteArray() : ResultsBytes(table, format, header);
    if (streamRows) {
      if (streamFailed) filesWritten = false;
    } else if (resultsToStandardOutput) {
      if (!WriteAll(STDOUT_FILENO, results)) {
        PrintError(QStringLiteral("phone-harvester: the results cannot be written to standard "
                                  "output (%1)")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
        filesWritten = false;
      }
    } else if (!options.exportPath.isEmpty()) {
      WriteResultsFile(options.exportPath, results);
    } else {
      // A name the user did not give, never another run's: standard error tells where the
      // file went.
      CreateResultsFolder(resultsFolder);
      const QString path = WriteResultsFilesUnderNewNames(
          resultsFolder, QDateTime::currentDateTime(), {{format, results}})[0];
      PrintError(QStringLiteral("phone-harvester: results written to %1")
                     .arg(QDir::toNativeSeparators(path)));
    }
  } catch (const HarvestError& failure) {
    PrintError(QStringLiteral("phone-harvester: %1").arg(failure.message()));
    filesWritten = false;
  }
  if (!scraper.Outcome().journalWritten) filesWritten = false;  // the log says why
  return scraper.CompletedNormally() && filesWritten ? kCompleted : kStoppedOrFailed;
}

}  // namespace batch
