// Batch mode end to end: the real executable, copied into a folder of its own, run against
// local servers.

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "text/codepage.h"
#include "support/local_servers.h"
#include "support/qt_print.h"
#include "support/recording_view.h"
#include "support/run_harness.h"

using namespace std::chrono_literals;

namespace {

struct Outcome {
  int exitCode = -1;
  QStringList stdoutLines;
  QString stderrText;
};

// A program folder holding a copy of the executable; it is also the working directory.
class Installation {
 public:
  explicit Installation(const QString& subfolder = QString()) {
    EnsureCoreApplication();
    folder_ = root_.path() + (subfolder.isEmpty() ? QString() : "/" + subfolder);
    QDir().mkpath(folder_);
    QFile::copy(QStringLiteral(PHONE_HARVESTER_EXE), exe());
    QFile::setPermissions(exe(), QFile::permissions(QStringLiteral(PHONE_HARVESTER_EXE)));
  }
  QString folder() const { return folder_; }
  QString exe() const { return folder_ + "/phone-harvester"; }
  QString path(const QString& name) const { return folder_ + "/" + name; }

  void Write(const QString& name, const QByteArray& bytes) const {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray Read(const QString& name) const {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QStringList LogFiles() const {
    return QDir(folder_).entryList({QStringLiteral("log-*.txt")}, QDir::Files);
  }

  // Runs the copy with the arguments; whileRunning may act on the running process, and
  // inChild runs in the child process just before the program starts (async-signal-safe calls
  // only: set a limit, point a file descriptor elsewhere).
  Outcome Run(const QStringList& arguments, const QByteArray& input = {},
              const std::function<void(QProcess&)>& whileRunning = {},
              const std::function<void()>& inChild = {}) const {
    QProcess process;
    process.setWorkingDirectory(folder_);
    if (inChild) process.setChildProcessModifier(inChild);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SSL_CERT_FILE", TestPki::Get().caFile);
    process.setProcessEnvironment(environment);
    process.start(exe(), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    if (whileRunning) whileRunning(process);
    EXPECT_TRUE(process.waitForFinished(60000));
    Outcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.stdoutLines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    if (outcome.stdoutLines.last().isEmpty()) outcome.stdoutLines.removeLast();
    outcome.stderrText = QString::fromUtf8(process.readAllStandardError());
    return outcome;
  }

 private:
  QTemporaryDir root_;
  QString folder_;
};

LocalHttpServer ServeTwoPages(std::atomic<int>* hits = nullptr,
                              std::chrono::milliseconds delay = 0ms) {
  return LocalHttpServer([=](httplib::Server& server) {
    server.Get("/a", [=](const httplib::Request&, httplib::Response& response) {
      if (hits) ++*hits;
      if (delay.count()) std::this_thread::sleep_for(delay);
      response.set_content("<title>Фирма \"Ромашка\"</title><p>8 (916) 123-45-67, +7 495 123 45 67</p>",
                           "text/html; charset=utf-8");
    });
  });
}

TEST(BatchMode, WritesLogLinesLogFileAndResultsFile) {
  std::atomic<int> hits = 0;
  LocalHttpServer server = ServeTwoPages(&hits);
  Installation install;
  const QString a = server.url("/a");
  const QString missing = server.url("/missing");
  install.Write("list.txt", codepage::ToCp1251(a + "\r\n\r\n" + missing + "\r\n" + a + "\r\n"));

  const Outcome outcome =
      install.Run({"--batch", "list.txt", "--pages", "1", "--export", "out.csv"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.stderrText.toStdString();
  EXPECT_EQ(hits.load(), 1);

  const QStringList logFiles = install.LogFiles();
  ASSERT_EQ(logFiles.size(), 1);
  const QString hint = QStringLiteral(
      "Скопируйте результаты и вставьте в Excel из буфера, либо нажмите кнопку <В Excel> для "
      "выгрузки в файл.");
  EXPECT_EQ(Unstamped(outcome.stdoutLines),
            QStringList({"Начинаем работу.", "Запускаем поиск телефонов по списку ссылок", "",
                         "Загружаем сайт: " + a, "Найден телефон: 8 (916) 123-45-67",
                         "Найден телефон: 8 (916) 123-45-67", "Найден телефон: +7 495 123 45 67", "",
                         "Загружаем сайт: " + missing, "Ошибка: Not Found",
                         "Сбор данных завершен", "Работа завершена, лог записан в " + logFiles[0],
                         "", hint}));

  // The log file: the same lines up to "Работа завершена", Windows-1251, CR LF.
  QString logText;
  for (qsizetype i = 0; i < outcome.stdoutLines.size() - 2; ++i) {
    logText += outcome.stdoutLines[i] + "\r\n";
  }
  EXPECT_EQ(install.Read(logFiles[0]), codepage::ToCp1251(logText));

  const QString phones = "8 (916) 123-45-67|+7 495 123 45 67";
  const QString title = "Фирма \"\"Ромашка\"\"";
  const QString csv = "\"URL из списка\";\"URL загруженный\";\"Заголовок\";\"Телефон\"\r\n"
                      "\"" + a + "\";\"" + a + "\";\"" + title + "\";\"" + phones + "\"\r\n"
                      "\"\";\"\";\"\";\"\"\r\n"
                      "\"" + missing + "\";\"" + missing + "\";\"\";\"\"\r\n"
                      "\"" + a + "\";\"" + a + "\";\"" + title + "\";\"" + phones + "\"\r\n";
  EXPECT_EQ(install.Read("out.csv"), codepage::ToCp1251(csv));
  EXPECT_TRUE(QFile::exists(install.path("page.html")));
}

TEST(BatchMode, ReadsTheListFromStandardInputAndExportsBesideTheProgram) {
  LocalHttpServer server = ServeTwoPages();
  Installation install;
  const Outcome outcome = install.Run({"--batch", "-"}, "\xEF\xBB\xBF" + server.url("/a").toUtf8() + "\n");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.stderrText.toStdString();
  const QStringList results =
      QDir(install.folder()).entryList({QStringLiteral("results-*.csv")}, QDir::Files);
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].size(), QStringLiteral("results-20261214061747.csv").size());
}

TEST(BatchMode, UsageErrorsExitWithTwoAndOneLine) {
  Installation install;
  install.Write("list.txt", "http://127.0.0.1:9/\n");
  const QStringList calls[] = {
      {"--batch"},
      {"--batch", "list.txt", "--colour"},
      {"--batch", "list.txt", "--pages"},
      {"--batch", "list.txt", "--pages", "five"},
      {"--batch", "list.txt", "other.txt"},
      {"--batch", "no-such-list.txt"},
  };
  for (const QStringList& call : calls) {
    const Outcome outcome = install.Run(call);
    EXPECT_EQ(outcome.exitCode, 2) << call.join(' ').toStdString();
    EXPECT_TRUE(outcome.stdoutLines.isEmpty()) << call.join(' ').toStdString();
    EXPECT_EQ(outcome.stderrText.count('\n'), 1) << outcome.stderrText.toStdString();
  }
  EXPECT_TRUE(install.LogFiles().isEmpty());
}

TEST(BatchMode, PageLimitIsCroppedToItsRange) {
  // Relative links resolve to https on the site's host, so the site is served over TLS and the
  // program trusts the test authority and presents the test client pair.
  std::atomic<int> hits = 0;
  LocalHttpsServer server([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
      ++hits;
      if (request.path == "/") {
        std::string page;
        for (int i = 0; i < 120; ++i) page += "<a href=\"/p" + std::to_string(i) + "\">x</a>";
        response.set_content(page, "text/html");
      } else {
        response.set_content("<p>пусто</p>", "text/html");
      }
    });
  });
  Installation install;
  QFile::copy(TestPki::Get().clientCertFile, install.path("01cert.pem"));
  QFile::copy(TestPki::Get().clientKeyFile, install.path("01key.pem"));
  install.Write("list.txt", server.url("/").toUtf8());
  struct Case {
    const char* pages;
    int requests;
  } cases[] = {{"0", 1},    {"2", 2}, {"500", 99}, {"100000000000000000000", 99},
               {"-100000000000000000000", 1}};
  for (const Case& c : cases) {
    hits = 0;
    const Outcome outcome = install.Run({"--batch", "list.txt", "--pages", c.pages});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.stderrText.toStdString();
    EXPECT_EQ(hits.load(), c.requests)
        << "--pages " << c.pages << outcome.stdoutLines.filter("Ошибка").join("\n").toStdString();
  }
}

TEST(BatchMode, SignalStopsTheRunAndKeepsWhatWasMade) {
  LocalHttpServer fast = ServeTwoPages();
  LocalHttpServer slow = ServeTwoPages(nullptr, 1500ms);
  Installation install;
  install.Write("list.txt", (fast.url("/a") + "\n" + slow.url("/a") + "\n" + fast.url("/a")).toUtf8());
  const Outcome outcome =
      install.Run({"--batch", "list.txt", "--export", "out.csv"}, {}, [](QProcess& process) {
        // Wait until the slow site is being loaded, then press "stop".
        QByteArray seen;
        while (process.waitForReadyRead(10000)) {
          seen += process.readAllStandardOutput();
          if (seen.count("Загружаем сайт") == 2) break;
        }
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
      });
  EXPECT_EQ(outcome.exitCode, 1);
  const QByteArray csv = install.Read("out.csv");
  EXPECT_EQ(csv.count("\r\n"), 2);  // the header and the first line's row
  EXPECT_EQ(install.LogFiles().size(), 1);
  EXPECT_TRUE(install.Read(install.LogFiles().value(0)).contains(codepage::ToCp1251(u"Останавливаем работу")));
}

// Holds every request of a handler until the test opens it.
class Gate {
 public:
  void Pass() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Standard output that stops taking lines: a pipe whose reader has gone before the first line
// or after a few, or a full disk. The run, the log file and the results file go on, and the
// program exits by the run's own status.
TEST(BatchMode, StandardOutputThatFailsDoesNotStopTheRun) {
  enum class Output { kPipeClosedAtStart, kPipeClosedDuringTheRun, kFullDevice };
  for (const Output output :
       {Output::kPipeClosedAtStart, Output::kPipeClosedDuringTheRun, Output::kFullDevice}) {
    SCOPED_TRACE(static_cast<int>(output));
    Gate gate;
    LocalHttpServer server([&](httplib::Server& s) {
      s.Get("/a", [&](const httplib::Request&, httplib::Response& response) {
        gate.Pass();
        response.set_content("<title>T</title><p>8 (916) 123-45-67</p>", "text/html");
      });
    });
    Installation install;
    install.Write("list.txt", (server.url("/a") + "\n" + server.url("/a") + "\n").toUtf8());

    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const int readEnd = pipeEnds[0];
    const int writeEnd = output == Output::kFullDevice ? open("/dev/full", O_WRONLY | O_CLOEXEC)
                                                       : pipeEnds[1];
    ASSERT_GE(writeEnd, 0);
    if (output == Output::kPipeClosedAtStart) {
      close(readEnd);
      gate.Open();
    }
    const Outcome outcome = install.Run(
        {"--batch", "list.txt", "--export", "out.csv"}, {},
        [&](QProcess&) {
          if (output == Output::kPipeClosedDuringTheRun) {
            // Read until the site is being loaded, then go away like "head" does.
            std::string seen;
            char buffer[4096];
            while (seen.find("Загружаем сайт") == std::string::npos) {
              const ssize_t n = read(readEnd, buffer, sizeof buffer);
              if (n <= 0) break;
              seen.append(buffer, size_t(n));
            }
            close(readEnd);
          }
          gate.Open();
        },
        [writeEnd] { dup2(writeEnd, STDOUT_FILENO); });
    if (output == Output::kFullDevice) {
      close(readEnd);
      close(writeEnd);
      close(pipeEnds[1]);
    } else {
      close(writeEnd);
    }

    EXPECT_EQ(outcome.exitCode, 0) << outcome.stderrText.toStdString();
    // A full disk is told once; a reader that has gone is not an error worth telling.
    EXPECT_EQ(outcome.stderrText.count("standard output cannot be written"),
              output == Output::kFullDevice ? 1 : 0)
        << outcome.stderrText.toStdString();
    ASSERT_EQ(install.LogFiles().size(), 1);
    const QByteArray log = install.Read(install.LogFiles().first());
    EXPECT_TRUE(log.contains(codepage::ToCp1251(u"Найден телефон: 8 (916) 123-45-67")));
    EXPECT_TRUE(log.endsWith(codepage::ToCp1251(
        QString("Работа завершена, лог записан в " + install.LogFiles().first() + "\r\n"))));
    EXPECT_EQ(install.Read("out.csv").count("8 (916) 123-45-67"), 2);
  }
}

// A log file or results file that cannot be written makes the exit status 1; the other file is
// still written, and the log never claims a file that is not there.
TEST(BatchMode, AFileThatCannotBeWrittenExitsWithOne) {
  QString page = "<title>T</title>";
  for (int i = 0; i < 100; ++i) page += QString("<p>8 (916) 100-00-%1</p>").arg(i, 2, 10, QChar('0'));
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/a", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(page.toStdString(), "text/html");
    });
  });
  const QString finished = "Работа завершена, лог записан в ";
  const QString notWritten = "Работа завершена, лог не записан в ";

  {
    SCOPED_TRACE("a folder in the results file's place");
    Installation install;
    install.Write("list.txt", server.url("/a").toUtf8());
    ASSERT_TRUE(QDir(install.folder()).mkdir("out.csv"));
    const Outcome outcome = install.Run({"--batch", "list.txt", "--export", "out.csv"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.stderrText.contains("out.csv (")) << outcome.stderrText.toStdString();
    EXPECT_TRUE(QFileInfo(install.path("out.csv")).isDir());
    EXPECT_EQ(install.LogFiles().size(), 1);
    EXPECT_EQ(Unstamped(outcome.stdoutLines).filter(finished).size(), 1);
  }
  {
    // A size limit that the log of a hundred numbers (about 5.5 KB) exceeds and the results
    // file (about 2 KB) does not. The limit and the ignored SIGXFSZ pass on to the program.
    SCOPED_TRACE("a size limit the log file exceeds");
    Installation install;
    install.Write("list.txt", server.url("/a").toUtf8());
    const Outcome outcome =
        install.Run({"--batch", "list.txt", "--export", "out.csv"}, {}, {}, [] {
          rlimit limit{};
          getrlimit(RLIMIT_FSIZE, &limit);
          limit.rlim_cur = 4096;
          setrlimit(RLIMIT_FSIZE, &limit);
          signal(SIGXFSZ, SIG_IGN);
        });
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.stderrText.contains("log file could not be written"))
        << outcome.stderrText.toStdString();
    EXPECT_EQ(QDir(install.folder()).entryList({"log-*"}, QDir::Files | QDir::Hidden),
              QStringList());
    EXPECT_EQ(install.Read("out.csv").count('|'), 99);
    const QStringList lines = Unstamped(outcome.stdoutLines);
    EXPECT_TRUE(lines.contains("Найден телефон: 8 (916) 100-00-99"));
    EXPECT_TRUE(lines.filter(finished).isEmpty());
    const QStringList closing = lines.filter(notWritten);
    ASSERT_EQ(closing.size(), 1);
    EXPECT_TRUE(closing[0].startsWith(notWritten + install.folder() + "/log-"));
    EXPECT_TRUE(closing[0].endsWith(".txt: File too large")) << closing[0].toStdString();
  }
}

TEST(BatchMode, StartUpCheckRefusalExitsWithThree) {
  Installation install(QStringLiteral("Rar$EXa0.123"));
  install.Write("list.txt", "http://127.0.0.1:9/\n");
  const Outcome outcome = install.Run({"--batch", "list.txt"});
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_TRUE(outcome.stderrText.contains("Вы запустили программу изнутри архива!"));
  EXPECT_TRUE(install.LogFiles().isEmpty());
}

}  // namespace
