// Batch mode end to end: the real executable, copied into a folder of its own, run against
// local servers.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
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

  // Runs the copy with the arguments; onStarted may act on the running process.
  Outcome Run(const QStringList& arguments, const QByteArray& input = {},
              const std::function<void(QProcess&)>& whileRunning = {}) const {
    QProcess process;
    process.setWorkingDirectory(folder_);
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

TEST(BatchMode, StartUpCheckRefusalExitsWithThree) {
  Installation install(QStringLiteral("Rar$EXa0.123"));
  install.Write("list.txt", "http://127.0.0.1:9/\n");
  const Outcome outcome = install.Run({"--batch", "list.txt"});
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_TRUE(outcome.stderrText.contains("Вы запустили программу изнутри архива!"));
  EXPECT_TRUE(install.LogFiles().isEmpty());
}

}  // namespace
