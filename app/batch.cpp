#include "batch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "errors.h"
#include "fetch/page_fetch.h"
#include "run/result_table.h"
#include "program_folder.h"
#include "results_export.h"
#include "run_control.h"
#include "run/run_view.h"
#include "run/scraper.h"
#include "startup_checks.h"
#include "text/text_file.h"

namespace batch {
namespace {

const char kUsage[] = "usage: phone-harvester --batch LIST [--pages N] [--export CSV]";

struct Options {
  QString listPath;  // "-" for standard input
  int pageLimit = run_control::kDefaultPageLimit;
  QString exportPath;  // empty: the default name in the program folder
};

void PrintError(const QString& text) {
  std::fputs(text.toUtf8().constData(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Parses everything after "--batch"; on a usage error returns nullopt and sets *error.
std::optional<Options> Parse(const QStringList& arguments, QString* error) {
  Options options;
  bool haveList = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments.at(i);
    const auto value = [&](const char* name) -> std::optional<QString> {
      if (i + 1 >= arguments.size()) {
        *error = QStringLiteral("%1 needs a value").arg(QLatin1String(name));
        return std::nullopt;
      }
      return arguments.at(++i);
    };
    if (arg == QLatin1String("--pages")) {
      const auto text = value("--pages");
      if (!text) return std::nullopt;
      const std::optional<int> n = run_control::ParsePageLimit(*text);
      if (!n) {
        *error = QStringLiteral("--pages takes a whole number from 1 to 99, not \"%1\"").arg(*text);
        return std::nullopt;
      }
      options.pageLimit = *n;
    } else if (arg == QLatin1String("--export")) {
      const auto text = value("--export");
      if (!text) return std::nullopt;
      options.exportPath = *text;
    } else if (arg.startsWith(QLatin1String("--"))) {
      *error = QStringLiteral("unknown option %1").arg(arg);
      return std::nullopt;
    } else if (!haveList) {
      options.listPath = arg;
      haveList = true;
    } else {
      *error = QStringLiteral("only one LIST may be given, \"%1\" is one too many").arg(arg);
      return std::nullopt;
    }
  }
  if (!haveList) {
    *error = QStringLiteral("LIST is missing");
    return std::nullopt;
  }
  return options;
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

// The run's view in batch mode: log lines go to standard output as they are added. Standard
// output is only an echo of the log: once a write there fails (a reader such as "head" has
// gone, a full disk), nothing more is sent there and the run, the log file and the results
// file go on.
class BatchView : public RunView {
 public:
  BatchView(QStringList urls, int pageLimit) : urls_(std::move(urls)), pageLimit_(pageLimit) {}

  void ClearLog() override { log_.clear(); }
  void AddLogLine(const QString& line) override {
    log_.append(line);
    if (!echoing_) return;
    if (!WriteAll(STDOUT_FILENO, line.toUtf8() + '\n')) {
      echoing_ = false;
      // A reader that has gone chose to stop reading; any other failure is worth a word.
      if (errno != EPIPE) {
        PrintError(QStringLiteral("phone-harvester: standard output cannot be written (%1); the "
                                  "log goes on into the log file")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
      }
    }
  }
  QString LogText() const override {
    QString text;
    for (const QString& line : log_) text += line + QLatin1Char('\n');
    return text;
  }
  qsizetype UrlLineCount() const override { return urls_.size(); }
  QString UrlLine(qsizetype k) const override { return k < urls_.size() ? urls_.at(k) : QString(); }
  int PageLimit() const override { return pageLimit_; }
  void ClearResults() override {}
  void AddResultLine(const QString&) override {}
  void SetProgress(int, int) override {}
  void SetRunControlsEnabled(bool) override {}
  void RunFinished() override {}

 private:
  QStringList urls_;
  int pageLimit_;
  QStringList log_;
  bool echoing_ = true;
};

// SIGINT and SIGTERM reach the event loop through a pipe; the second one ends the process.
int signalPipe[2] = {-1, -1};
std::atomic<int> signalsSeen{0};  // lock-free, so safe in a signal handler

void OnSignal(int signal) {
  if (signalsSeen++ > 0) _exit(128 + signal);
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

// SA_RESTART: a system call that the signal interrupts (a write of the log, a read of the
// list) carries on instead of failing with EINTR.
void InstallSignalHandlers() {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// A closed standard output or error must not end the process: writes to it fail with EPIPE
// instead, and the run goes on.
void IgnoreBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace

bool Requested(const QStringList& arguments) {
  return !arguments.isEmpty() && arguments.first() == QLatin1String("--batch");
}

int Run(const QStringList& arguments) {
  IgnoreBrokenPipes();
  QString error;
  std::optional<Options> options = Parse(arguments, &error);
  if (!options) {
    PrintError(QStringLiteral("phone-harvester: %1; %2").arg(error, QLatin1String(kUsage)));
    return kUsageError;
  }
  options->listPath = CallerPath(options->listPath);
  options->exportPath = CallerPath(options->exportPath);

  QString programFolder;
  try {
    programFolder = SetUpProgramFolder().path;
  } catch (const HarvestError& failure) {
    PrintError(QStringLiteral("phone-harvester: %1").arg(failure.message()));
    return kRefusedAtStart;
  }
  const QString refusal = StartupRefusal(programFolder + QLatin1Char('/'), TlsLibraryWorks());
  if (!refusal.isEmpty()) {
    PrintError(refusal);
    return kRefusedAtStart;
  }

  const std::optional<QStringList> urls = ReadList(options->listPath, &error);
  if (!urls) {
    PrintError(QStringLiteral("phone-harvester: %1").arg(error));
    return kUsageError;
  }

  BatchView view(*urls, options->pageLimit);
  ResultTable table;
  ScraperSettings settings;
  settings.programFolder = programFolder;
  settings.fetch = FetchSettings::FromEnvironment();
  TScraper scraper(&view, &table, settings);

  InstallSignalHandlers();
  QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&stopNotifier, &QSocketNotifier::activated, &view, [&] {
    char drained[16];
    while (read(signalPipe[0], drained, sizeof drained) > 0) {
    }
    if (!scraper.isFinished()) run_control::StopRun(scraper, view);
  });

  QEventLoop loop;
  QObject::connect(&scraper, &QThread::finished, &loop, &QEventLoop::quit);
  scraper.start();
  loop.exec();
  scraper.wait();

  const QString exportPath =
      options->exportPath.isEmpty()
          ? programFolder + QLatin1Char('/') + ResultsFileName(QDateTime::currentDateTime())
          : options->exportPath;
  // The reason stands in the log's closing line, on standard output.
  bool filesWritten = scraper.LogFileWritten();
  if (!filesWritten) {
    PrintError(QStringLiteral("phone-harvester: the log file could not be written in %1")
                   .arg(QDir::toNativeSeparators(programFolder)));
  }
  try {
    WriteResultsFile(exportPath, table);
  } catch (const HarvestError& failure) {
    PrintError(QStringLiteral("phone-harvester: %1").arg(failure.message()));
    filesWritten = false;
  }
  return scraper.CompletedNormally() && filesWritten ? kCompleted : kStoppedOrFailed;
}

}  // namespace batch
