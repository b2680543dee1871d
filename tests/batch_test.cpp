// Batch mode end to end: the real executable, copied into a folder of its own, run against
// local servers.

#include <fcntl.h>
#include <locale.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <csignal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "results_export.h"
#include "run/run_journal.h"
#include "text/codepage.h"
#include "support/local_servers.h"
#include "support/python_readers.h"
#include "support/qt_print.h"
#include "support/recording_view.h"
#include "support/run_harness.h"

using namespace std::chrono_literals;

namespace {

struct Outcome {
  int exitCode = -1;
  QStringList stdoutLines;
  QByteArray stdoutBytes;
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
    outcome.stdoutBytes = process.readAllStandardOutput();
    outcome.stdoutLines = QString::fromUtf8(outcome.stdoutBytes).split('\n');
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

bool RussianLocaleInstalled() {
  locale_t russian = newlocale(LC_ALL_MASK, "ru_RU.UTF-8", locale_t(nullptr));
  if (russian == locale_t(nullptr)) return false;
  freelocale(russian);
  return true;
}

// Runs the program as a Russian desktop starts it: Qt sets the C library's locale from the
// environment, and with it numbers get a decimal comma. The program takes the environment of
// this process, set for the one run and put back.
Outcome RunInRussian(const Installation& install, const QStringList& arguments) {
  const auto setFor = [](const char* name, const QByteArray& value, bool wasSet) {
    if (wasSet) {
      qputenv(name, value);
    } else {
      qunsetenv(name);
    }
  };
  const QByteArray lang = qgetenv("LANG");
  const QByteArray all = qgetenv("LC_ALL");
  const bool langSet = qEnvironmentVariableIsSet("LANG");
  const bool allSet = qEnvironmentVariableIsSet("LC_ALL");
  setFor("LANG", "ru_RU.UTF-8", true);
  setFor("LC_ALL", "ru_RU.UTF-8", true);
  const Outcome outcome = install.Run(arguments);
  setFor("LANG", lang, langSet);
  setFor("LC_ALL", all, allSet);
  return outcome;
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
  EXPECT_EQ(Unstamped(outcome.stdoutLines),
            QStringList({"Начинаем работу.", "Запускаем поиск телефонов по списку ссылок", "",
                         "Загружаем сайт: " + a, "Найден телефон: 8 (916) 123-45-67",
                         "Найден телефон: 8 (916) 123-45-67", "Найден телефон: +7 495 123 45 67", "",
                         "Загружаем сайт: " + missing, "Ошибка: 404 Не найдено",
                         "Сбор данных завершен", "Работа завершена, лог записан в " + logFiles[0]}));

  // The log file: the same lines up to "Работа завершена", Windows-1251, CR LF.
  QString logText;
  for (qsizetype i = 0; i < outcome.stdoutLines.size(); ++i) {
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
  // The one line on standard error says where the file went.
  EXPECT_EQ(outcome.stderrText,
            "phone-harvester: results written to " + install.path(results[0]) + "\n");
}

// Runs without --export that end in the same second keep each its own results file, and a file
// already there stays as it was. The plain names of the next two minutes are taken before the
// first run, the "-2" names before the second (all but the first run's own file), so that
// whatever second each run ends in its name is taken: the first run writes "-2", the second
// "-3", beside the first run's file when both end in the same second.
TEST(BatchMode, RunsEndingInTheSameSecondKeepEachItsResultsFile) {
  LocalHttpServer server = ServeTwoPages();
  Installation install;
  const QByteArray page = server.url("/a").toUtf8();
  install.Write("first.txt", page + "\n");
  install.Write("second.txt", page + "\n" + server.url("/missing").toUtf8() + "\n");
  const QDateTime start = QDateTime::currentDateTime();
  QStringList taken;
  const auto takeNames = [&](int number) {
    for (int second = 0; second <= 120; ++second) {
      const QString name = ResultsFileName(start.addSecs(second), ResultsFormat::kCsv, number);
      if (QFileInfo::exists(install.path(name))) continue;
      install.Write(name, "taken");
      taken.append(name);
    }
  };

  takeNames(1);
  const Outcome first = install.Run({"--batch", "first.txt", "-q"});
  takeNames(2);
  const Outcome second = install.Run({"--batch", "second.txt", "-q"});

  const QRegularExpression written(
      "^phone-harvester: results written to (.+/(results-\\d{14}-(\\d)\\.csv))\n$");
  const struct {
    const char* run;
    const Outcome& outcome;
    QString number;
    int lines;  // the header and a line per list line
  } runs[] = {{"first", first, "2", 2}, {"second", second, "3", 3}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.run);
    EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.stderrText.toStdString();
    const QRegularExpressionMatch match = written.match(run.outcome.stderrText);
    ASSERT_TRUE(match.hasMatch()) << run.outcome.stderrText.toStdString();
    EXPECT_EQ(match.captured(1), install.path(match.captured(2)));
    EXPECT_EQ(match.captured(3), run.number);
    const QByteArray csv = install.Read(match.captured(2));
    EXPECT_EQ(csv.count("\r\n"), run.lines) << csv.toStdString();
    EXPECT_TRUE(csv.contains(page)) << csv.toStdString();
  }
  for (const QString& name : taken) EXPECT_EQ(install.Read(name), "taken") << name.toStdString();
}

// A list saved by a Linux editor: UTF-8 without a byte-order mark. Its Cyrillic domain (a
// ".localhost" name, which the client itself sends to 127.0.0.1) is read as written.
TEST(BatchMode, ReadsAUtf8ListWithoutAMarkAsUtf8) {
  LocalHttpServer server = ServeTwoPages();
  Installation install;
  const QString cyrillic = QStringLiteral("http://пример.localhost:%1/a").arg(server.port());
  install.Write("list.txt", (cyrillic + "\n").toUtf8());
  const Outcome outcome = install.Run({"--batch", "list.txt", "--export", "out.csv", "--no-header"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.stderrText.toStdString();
  EXPECT_TRUE(Unstamped(outcome.stdoutLines).contains("Загружаем сайт: " + cyrillic));
  EXPECT_EQ(install.Read("out.csv"),
            codepage::ToCp1251("\"" + cyrillic + "\";\"" + cyrillic +
                               "\";\"Фирма \"\"Ромашка\"\"\";\"8 (916) 123-45-67|+7 495 123 45 67\"\r\n"));
}

// What a call prints on standard output.
enum class Printed { kNothing, kLogLines, kHelp, kVersion, kCsv, kCsvRowsOnly };

struct CommandLineCase {
  QStringList arguments;
  int exitCode;
  Printed printed;
  QString stderrHas;  // "": standard error stays empty; otherwise its one line holds this
  bool csvFile;       // out.csv is written, with its header
};

// One call of each kind, to show that the program acts on what the parser decides (the parser's
// every case is in command_line_test.cpp): a usage error and an unreadable list exit with 2,
// help and version answer at once, and the options reach the run. A call that reads the list
// from standard input gets it there.
TEST(BatchMode, CommandLineCalls) {
  LocalHttpServer server = ServeTwoPages();
  Installation install;
  const QString a = server.url("/a");
  install.Write("list.txt", a.toUtf8() + "\n");
  const QByteArray row =
      codepage::ToCp1251("\"" + a + "\";\"" + a +
                         "\";\"Фирма \"\"Ромашка\"\"\";\"8 (916) 123-45-67|+7 495 123 45 67\"\r\n");
  const QByteArray header =
      codepage::ToCp1251(u"\"URL из списка\";\"URL загруженный\";\"Заголовок\";\"Телефон\"\r\n");
  const QString seeHelp = "(phone-harvester --help lists the options)";

  const CommandLineCase cases[] = {
      // Usage errors: exit 2, one line on standard error, nothing else.
      {{"--batch", "list.txt", "--pages", "five"},
       2,
       Printed::kNothing,
       "--pages takes a whole number from 1 to 99, not \"five\"",
       false},
      {{"--batch", "no-such-list.txt"}, 2, Printed::kNothing, "cannot read the list", false},
      {{"--batch", "list.txt", "--help", "--colour"}, 0, Printed::kHelp, "", false},
      {{"--version"}, 0, Printed::kVersion, "", false},
      {{"--batch", "list.txt", "--pages", "1", "--export", "out.csv"},
       0,
       Printed::kLogLines,
       "",
       true},
      {{"--batch=list.txt", "--quiet", "--export=out.csv"}, 0, Printed::kNothing, "", true},
      {{"--batch", "-", "--export=-", "-q"}, 0, Printed::kCsv, "", false},
      {{"--batch", "list.txt", "--export", "-", "--no-header", "--quiet"},
       0,
       Printed::kCsvRowsOnly,
       "",
       false},
  };
  for (const CommandLineCase& c : cases) {
    const std::string call = c.arguments.join(' ').toStdString();
    QFile::remove(install.path("out.csv"));
    const bool fromStandardInput = c.arguments.contains("-");
    const Outcome outcome = install.Run(c.arguments, fromStandardInput ? a.toUtf8() : QByteArray());
    EXPECT_EQ(outcome.exitCode, c.exitCode) << call << "\n" << outcome.stderrText.toStdString();

    if (c.stderrHas.isEmpty()) {
      EXPECT_EQ(outcome.stderrText, "") << call;
    } else {
      EXPECT_EQ(outcome.stderrText.count('\n'), 1) << call << outcome.stderrText.toStdString();
      EXPECT_TRUE(outcome.stderrText.startsWith("phone-harvester: ")) << call;
      EXPECT_TRUE(outcome.stderrText.contains(c.stderrHas))
          << call << outcome.stderrText.toStdString();
      EXPECT_TRUE(outcome.stderrText.contains(seeHelp)) << call;
    }

    switch (c.printed) {
      case Printed::kNothing:
        EXPECT_EQ(outcome.stdoutBytes, "") << call;
        break;
      case Printed::kLogLines:
        EXPECT_EQ(Unstamped(outcome.stdoutLines).value(0), "Начинаем работу.") << call;
        EXPECT_TRUE(Unstamped(outcome.stdoutLines).contains("Сбор данных завершен")) << call;
        break;
      case Printed::kHelp: {
        // The text itself is HelpText's; the folders are the installation's.
        const QString help = QString::fromUtf8(outcome.stdoutBytes);
        EXPECT_TRUE(help.startsWith("Usage: phone-harvester")) << call;
        EXPECT_TRUE(help.contains("Files, in the program folder " + install.folder() + ":"))
            << help.toStdString();
        EXPECT_TRUE(help.contains("and in the results folder " + install.folder() + ":"))
            << help.toStdString();
        break;
      }
      case Printed::kVersion:
        EXPECT_TRUE(QRegularExpression("^phone-harvester \\d+\\.\\d+\\.\\d+\n$")
                        .match(QString::fromUtf8(outcome.stdoutBytes))
                        .hasMatch())
            << outcome.stdoutBytes.toStdString();
        break;
      case Printed::kCsv:
        EXPECT_EQ(outcome.stdoutBytes, header + row) << call;
        break;
      case Printed::kCsvRowsOnly:
        EXPECT_EQ(outcome.stdoutBytes, row) << call;
        break;
    }
    EXPECT_EQ(install.Read("out.csv"), c.csvFile ? header + row : QByteArray()) << call;
  }
}

// A firm's site whose contacts page writes its numbers in forms the patterns miss, beside its
// requisites: with --numbers all the row gains the toll-free number, and the landline that the
// home page gave in another form is not listed twice.
TEST(BatchMode, NumbersAllFindsEveryWrittenFormOnceAndNoRequisites) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>ООО «Ромашка»</title>"
          "</head><body><header><a href=\"/\">Главная</a><a href=\"/contacts.html\">Контакты</a>"
          "<span class=\"phone\">+7 (843) 215-48-88</span></header><main><p>Доставка по Казани"
          " от 1 250 руб., заказы с 09:00 до 18:00</p></main><footer>© 2010–2024</footer>"
          "</body></html>",
          "text/html");
    });
    s.Get("/contacts.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Контакты</title></head>"
          "<body><h1>Контакты</h1><p>Телефон: 8-843-215-48-88</p><p>Отдел продаж: 8 800 555 "
          "35-35</p><p>Филиал в Саратове: +7 (8452) 532-472</p><div class=\"requisites\"><b>"
          "Реквизиты</b><br>ИНН 7707083893 КПП 773601001<br>ОГРН 1027700132195<br>Р/с "
          "40702810938000012345<br>К/с 30101810400000000225<br>БИК 044525225</div></body>"
          "</html>",
          "text/html");
    });
  });
  Installation install;
  const QString site = server.url("/");
  install.Write("list.txt", site.toUtf8() + "\n");
  const auto phonesOf = [&](const QStringList& numbersOption) {
    const Outcome outcome = install.Run(
        QStringList{"--batch", "list.txt", "--pages", "2", "--export", "-"} + numbersOption);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.stderrText.toStdString();
    const QString row = codepage::FromCp1251(outcome.stdoutBytes).split("\r\n").value(1);
    return std::make_pair(row.split(';').value(3), Unstamped(outcome.stderrText.split('\n')));
  };
  const auto [patterns, patternsLog] = phonesOf({});
  EXPECT_EQ(patterns, "\"+7 (843) 215-48-88|+7 (8452) 532-472\"");
  const auto [allForms, allFormsLog] = phonesOf({"--numbers", "all"});
  EXPECT_EQ(allForms, "\"+7 (843) 215-48-88|+7 (8452) 532-472|8 800 555 35-35\"");
  // Each match of the wide search is logged as the patterns' are, a known number's too.
  for (const char* form : {"8-843-215-48-88", "8 800 555 35-35"}) {
    EXPECT_TRUE(allFormsLog.contains(QString("Найден телефон: ") + form)) << form;
    EXPECT_FALSE(patternsLog.contains(QString("Найден телефон: ") + form)) << form;
  }
}

// A contacts page that writes an extension after its number, as firms' sites do, between a
// header menu and a footer: with --numbers all the number and its extension are one number in
// every results format, not two split at the comma between them.
TEST(BatchMode, NumbersAllKeepsAnExtensionWithItsNumberInEveryFormat) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
          "<title>Контакты — ООО «Татпромснаб»</title></head><body>"
          "<header><nav><a href=\"/\">Главная</a> <a href=\"/o-kompanii\">О компании</a> "
          "<a href=\"/kontakty\">Контакты</a></nav></header>"
          "<main><h1>Контакты</h1>"
          "<p class=\"contacts\"><strong>Тел.:</strong> <span class=\"phone\">8-843-215-48-88, "
          "доб. 12</span></p>"
          "<p>Пишите нам: <a href=\"mailto:info@tatpromsnab.ru\">info@tatpromsnab.ru</a></p>"
          "</main><footer><p>© ООО «Татпромснаб». Все права защищены.</p>"
          "<a href=\"/politika\">Политика конфиденциальности</a></footer></body></html>",
          "text/html");
    });
  });
  Installation install;
  const QString page = server.url("/");
  install.Write("list.txt", page.toUtf8() + "\n");
  const QString title = "Контакты — ООО «Татпромснаб»";
  const QString written = "8-843-215-48-88 доб. 12";

  struct ExtensionCase {
    const char* format;
    std::function<void(const QString& file)> check;
  };
  const ExtensionCase cases[] = {
      {"csv",
       [&](const QString& file) {
         const QByteArray bytes = install.Read(file);
         // Read as Windows-1251, the field holds the Cyrillic "доб." only when written so.
         EXPECT_EQ(codepage::FromCp1251(bytes).split("\r\n").value(1).split(';').value(3),
                   "\"" + written + "\"");
         const QString header =
             "\"URL из списка\";\"URL загруженный\";\"Заголовок\";\"Телефон\"\r\n";
         const QString row =
             "\"" + page + "\";\"" + page + "\";\"" + title + "\";\"" + written + "\"\r\n";
         EXPECT_EQ(bytes, codepage::ToCp1251(header + row));
       }},
      {"xlsx",
       [&](const QString& file) {
         const QJsonArray rows = ReadWorkbook(install.path(file))["rows"].toArray();
         ASSERT_EQ(rows.size(), 2);
         EXPECT_EQ(rows[1].toArray()[3].toObject()["v"].toString(), written);
         EXPECT_EQ(rows[1].toArray()[4].toObject()["v"].toString(), "+78432154888");
       }},
      {"jsonl",
       [&](const QString& file) {
         const QJsonArray objects = ReadJsonLines(install.path(file));
         ASSERT_EQ(objects.size(), 1);
         EXPECT_EQ(objects[0].toObject()["numbers"].toArray(),
                   (QJsonArray{QJsonObject{{"text", written},
                                           {"e164", "+78432154888"},
                                           {"extension", "12"},
                                           {"page", page}}}))
             << install.Read(file).toStdString();
         // The extension follows the E.164 form.
         EXPECT_TRUE(install.Read(file).contains(R"("e164":"+78432154888","extension":"12")"))
             << install.Read(file).toStdString();
       }},
  };
  for (const ExtensionCase& c : cases) {
    SCOPED_TRACE(c.format);
    const QString file = QString("out.") + c.format;
    const Outcome outcome = install.Run({"--batch", "list.txt", "--pages", "1", "--numbers", "all",
                                         "--export", file, "--format", c.format});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.stderrText.toStdString();
    // What the run found, for a failure below.
    const QString found = Unstamped(outcome.stdoutLines).filter("Найден телефон").join('\n');
    SCOPED_TRACE(found.toStdString());
    c.check(file);
  }
}

TEST(BatchMode, ExportToStandardOutputSendsTheLogLinesToStandardError) {
  LocalHttpServer server = ServeTwoPages();
  Installation install;
  install.Write("list.txt", server.url("/a").toUtf8());
  const Outcome outcome = install.Run({"--batch", "list.txt", "--export", "-"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(outcome.stdoutBytes.startsWith(codepage::ToCp1251(u"\"URL из списка\"")));
  const QStringList logLines = Unstamped(outcome.stderrText.split('\n'));
  EXPECT_EQ(logLines.value(0), "Начинаем работу.");
  EXPECT_TRUE(logLines.contains("Сбор данных завершен"));
  EXPECT_EQ(install.LogFiles().size(), 1);  // the log file is written all the same
}

// Everything the program writes to a terminal that stands as one of its standard streams.
class Terminal {
 public:
  explicit Terminal(int stream = STDERR_FILENO) : stream_(stream) {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // Read as it comes: a terminal whose buffer fills would hold the program up.
    reader_ = std::thread([this] {
      char buffer[4096];
      ssize_t n;
      while ((n = read(master_, buffer, sizeof buffer)) > 0) bytes_.append(buffer, n);
    });
  }
  ~Terminal() {
    if (slave_ >= 0) close(slave_);
    if (reader_.joinable()) reader_.join();
    close(master_);
  }
  std::function<void()> InChild() const {
    return [slave = slave_, stream = stream_] { dup2(slave, stream); };
  }
  // The program has ended: the terminal closes and its output is complete.
  QByteArray Output() {
    close(slave_);
    slave_ = -1;
    reader_.join();
    return bytes_;
  }

 private:
  int stream_;
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  QByteArray bytes_;
};

enum class Kind { kXlsx, kJsonLines };

struct FormatCase {
  QStringList arguments;
  QString file;  // where the results are: a file name, "-" for standard output, or a pattern
  Kind kind;
};

// The format that the options choose (ExportFormat, in command_line_test.cpp) is the one
// written, to each place the results can go: a file named by its extension, a file whose
// name --format overrides, standard output and the default file. A workbook keeps its header
// whatever --no-header says.
TEST(BatchMode, ResultsFormatByExtensionOrByFormat) {
  LocalHttpServer server = ServeTwoPages();
  Installation install;
  install.Write("list.txt", server.url("/a").toUtf8() + "\n");
  const QStringList list = {"--batch", "list.txt", "--pages", "1", "-q"};
  const FormatCase cases[] = {
      {list + QStringList{"--export", "ИТОГ.XLSX", "--no-header"}, "ИТОГ.XLSX", Kind::kXlsx},
      {list + QStringList{"--export", "out.csv", "--format", "jsonl"}, "out.csv", Kind::kJsonLines},
      {list + QStringList{"--export", "-", "--format", "xlsx"}, "-", Kind::kXlsx},
      {list + QStringList{"--format", "xlsx"}, "results-*.xlsx", Kind::kXlsx},
  };
  for (const FormatCase& c : cases) {
    const std::string call = c.arguments.join(' ').toStdString();
    for (const QString& old :
         QDir(install.folder()).entryList({"out.*", "results-*", "ИТОГ*", "stdout.*"})) {
      QFile::remove(install.path(old));
    }
    const Outcome outcome = install.Run(c.arguments);
    EXPECT_EQ(outcome.exitCode, 0) << call << "\n" << outcome.stderrText.toStdString();

    QString path = install.path(c.file);
    if (c.file == "-") {
      // Under a name that the readers take (openpyxl goes by the extension).
      const QString name = c.kind == Kind::kXlsx ? "stdout.xlsx" : "stdout.txt";
      path = install.path(name);
      install.Write(name, outcome.stdoutBytes);
    } else if (c.file.contains('*')) {
      const QStringList found = QDir(install.folder()).entryList({c.file}, QDir::Files);
      ASSERT_EQ(found.size(), 1) << call;
      path = install.path(found[0]);
      EXPECT_EQ(outcome.stderrText, "phone-harvester: results written to " + path + "\n") << call;
    } else {
      EXPECT_EQ(outcome.stderrText, "") << call;
    }
    ASSERT_TRUE(QFileInfo(path).isFile()) << call;
    switch (c.kind) {
      case Kind::kXlsx: {
        const QJsonArray rows = ReadWorkbook(path)["rows"].toArray();
        ASSERT_EQ(rows.size(), 2) << call;  // the header is always there
        EXPECT_EQ(rows[0].toArray()[0].toObject()["v"].toString(), "URL из списка") << call;
        EXPECT_EQ(rows[1].toArray()[4].toObject()["v"].toString(), "+79161234567, +74951234567")
            << call;
        break;
      }
      case Kind::kJsonLines: {
        const QJsonArray objects = ReadJsonLines(path);
        ASSERT_EQ(objects.size(), 1) << call;
        EXPECT_EQ(objects[0].toObject()["title"].toString(), "Фирма \"Ромашка\"") << call;
        break;
      }
    }
  }
}

// A workbook is never written to a terminal: the call is refused before any site is loaded.
TEST(BatchMode, AWorkbookForATerminalIsAUsageError) {
  std::atomic<int> hits = 0;
  LocalHttpServer server = ServeTwoPages(&hits);
  Installation install;
  install.Write("list.txt", server.url("/a").toUtf8() + "\n");
  Terminal terminal(STDOUT_FILENO);
  const Outcome outcome = install.Run({"--batch", "list.txt", "--export", "-", "--format", "xlsx"},
                                      {}, {}, terminal.InChild());
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.stderrText.count('\n'), 1);
  EXPECT_TRUE(outcome.stderrText.startsWith("phone-harvester: an xlsx workbook is not written to "
                                            "a terminal"))
      << outcome.stderrText.toStdString();
  EXPECT_EQ(terminal.Output(), "");
  EXPECT_EQ(hits.load(), 0);
  EXPECT_TRUE(install.LogFiles().isEmpty());
}

// A whole crawl into JSON Lines and a workbook: a number found on a sub-page carries the
// sub-page's address, a line that names a site again carries that site's pages, and a site that
// fails carries its message.
TEST(BatchMode, JsonLinesTellTheNumbersPagesAndTheFailures) {
  LocalHttpsServer server([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>ООО &quot;Ромашка&quot; — "
          "100 ₽</title></head><body><a href=\"/kontakty\">Контакты</a><p>Тел.: 8 (916) "
          "123-45-67</p></body></html>",
          "text/html");
    });
    s.Get("/kontakty", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<p>Офис: +7 495 123-45-67, 8 (916) 123-45-67</p>", "text/html");
    });
  });
  Installation install;
  QFile::copy(TestPki::Get().clientCertFile, install.path("01cert.pem"));
  QFile::copy(TestPki::Get().clientKeyFile, install.path("01key.pem"));
  install.Write("prioritymarkers.txt", "");
  const QString home = server.url("/");
  const QString missing = server.url("/missing");
  install.Write("list.txt", (home + "\n" + missing + "\n" + home + "\n").toUtf8());

  const Outcome outcome =
      install.Run({"--batch", "list.txt", "--pages", "2", "--export", "out.jsonl", "-q"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.stderrText.toStdString();
  const QJsonArray objects = ReadJsonLines(install.path("out.jsonl"));
  ASSERT_EQ(objects.size(), 3);
  const QJsonArray numbers = {
      QJsonObject{{"text", "8 (916) 123-45-67"}, {"e164", "+79161234567"}, {"page", home}},
      QJsonObject{{"text", "+7 495 123-45-67"},
                  {"e164", "+74951234567"},
                  {"page", server.url("/kontakty")}}};
  const QString title = "ООО \"Ромашка\" — 100 ₽";  // as a browser shows it, quotes single
  EXPECT_EQ(objects[0].toObject(), (QJsonObject{{"line", 1},
                                                {"list_line", home},
                                                {"loaded_url", home},
                                                {"title", title},
                                                {"numbers", numbers},
                                                {"emails", QJsonArray()},
                                                {"profiles", QJsonArray()},
                                                {"contact_page", QJsonValue::Null},
                                                {"error", QJsonValue::Null},
                                                {"status", "loaded"}}));
  EXPECT_EQ(objects[1].toObject(), (QJsonObject{{"line", 2},
                                                {"list_line", missing},
                                                {"loaded_url", missing},
                                                {"title", ""},
                                                {"numbers", QJsonArray()},
                                                {"emails", QJsonArray()},
                                                {"profiles", QJsonArray()},
                                                {"contact_page", QJsonValue::Null},
                                                {"error", "404 Не найдено"},
                                                {"status", "failed"}}));
  EXPECT_EQ(objects[2].toObject()["numbers"].toArray(), numbers);
  EXPECT_EQ(objects[2].toObject()["status"], "repeat");

  const Outcome workbook =
      install.Run({"--batch", "list.txt", "--pages", "2", "--export", "out.xlsx", "-q"});
  EXPECT_EQ(workbook.exitCode, 0) << workbook.stderrText.toStdString();
  const QJsonArray rows = ReadWorkbook(install.path("out.xlsx"))["rows"].toArray();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[1].toArray()[2].toObject()["v"].toString(), title);
  EXPECT_EQ(rows[1].toArray()[3].toObject()["v"].toString(),
            "8 (916) 123-45-67|+7 495 123-45-67");
  EXPECT_EQ(rows[1].toArray()[4].toObject()["v"].toString(), "+79161234567, +74951234567");
}

// A firm's site as such sites are written: its contacts page known by its link text alone
// ("page3.html"), an address in a mailto link with a subject and one written to keep robots
// off, its VK page (an icon) beside a VK share button, and a WhatsApp link.
LocalHttpsServer ServeFirmWithContacts() {
  return LocalHttpsServer([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>ООО «Фирма»"
          "</title></head><body><header><nav><a href=\"/\">Главная</a> <a href=\"page3.html\">"
          "Контакты</a></nav><span class=\"phone\">8 (916) 123-45-67</span></header><main><p>"
          "Пишите нам: <a href=\"mailto:Sales@Firma.ru?subject=%D0%97%D0%B0%D0%BA%D0%B0%D0%B7\">"
          "Sales@Firma.ru</a></p></main><footer><a class=\"social\" href=\"https://vk.com/"
          "firma_official\"><svg viewBox=\"0 0 24 24\"><path d=\"M12 2 4 8v8l8 6\"/></svg></a>"
          "<a href=\"https://vk.com/share.php?url=https%3A%2F%2Ffirma.ru%2F\">Поделиться</a> "
          "<a href=\"https://wa.me/79161234567\">WhatsApp</a></footer></body></html>",
          "text/html");
    });
    s.Get("/page3.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Контакты</title></head>"
          "<body><h1>Контакты</h1><p>Телефон: +7 495 123-45-67</p><p>E-mail: "
          "info[at]firma.ru</p></body></html>",
          "text/html");
    });
  });
}

// An installation with the test client pair, for the sites served over TLS.
void AddClientPair(const Installation& install) {
  QFile::copy(TestPki::Get().clientCertFile, install.path("01cert.pem"));
  QFile::copy(TestPki::Get().clientKeyFile, install.path("01key.pem"));
}

// With --contacts both the JSON Lines and the workbook carry the site's addresses, profiles and
// contacts page, each address and profile once with the page it was first found on, and
// nothing of the share button; the workbook, written as on a Russian desktop, has them after
// the status, where the columns of before stay.
TEST(BatchMode, ContactsGoIntoJsonLinesAndTheWorkbook) {
  LocalHttpsServer server = ServeFirmWithContacts();
  Installation install;
  AddClientPair(install);
  const QString home = server.url("/");
  const QString contactsPage = server.url("/page3.html");
  install.Write("list.txt", (home + "\n").toUtf8());
  const QStringList arguments = {"--batch", "list.txt", "--pages", "2", "--contacts", "-q"};

  const Outcome jsonLines =
      install.Run(arguments + QStringList{"--format", "jsonl", "--export", "out.jsonl"});
  ASSERT_EQ(jsonLines.exitCode, 0) << jsonLines.stderrText.toStdString();
  const QByteArray bytes = install.Read("out.jsonl");
  SCOPED_TRACE(bytes.toStdString());
  const QJsonArray objects = ReadJsonLines(install.path("out.jsonl"));
  ASSERT_EQ(objects.size(), 1);
  const QJsonObject object = objects[0].toObject();
  EXPECT_EQ(object["emails"].toArray(),
            (QJsonArray{QJsonObject{{"address", "sales@firma.ru"}, {"page", home}},
                        QJsonObject{{"address", "info@firma.ru"}, {"page", contactsPage}}}));
  EXPECT_EQ(
      object["profiles"].toArray(),
      (QJsonArray{
          QJsonObject{{"kind", "vk"}, {"url", "https://vk.com/firma_official"}, {"page", home}},
          QJsonObject{
              {"kind", "whatsapp"}, {"url", "https://wa.me/79161234567"}, {"page", home}}}));
  EXPECT_EQ(object["contact_page"].toString(), contactsPage);
  EXPECT_EQ(object["status"].toString(), "loaded");
  // After the numbers, and before the error and the status as they were.
  EXPECT_TRUE(bytes.contains(R"(}],"emails":[{"address":"sales@firma.ru",)"));
  EXPECT_TRUE(bytes.endsWith(QString(R"(,"contact_page":"%1","error":null,"status":"loaded"})")
                                 .arg(contactsPage)
                                 .toUtf8() +
                             "\n"));
  EXPECT_FALSE(bytes.contains("share.php"));

  const Outcome workbook =
      RunInRussian(install, arguments + QStringList{"--format", "xlsx", "--export", "out.xlsx"});
  ASSERT_EQ(workbook.exitCode, 0) << workbook.stderrText.toStdString();
  const QJsonObject book = ReadWorkbook(install.path("out.xlsx"));
  EXPECT_EQ(book["filter"].toString(), "A1:I2");
  const QJsonArray rows = book["rows"].toArray();
  ASSERT_EQ(rows.size(), 2);
  const auto texts = [&](int row) {
    QStringList cells;
    for (const QJsonValue cell : rows[row].toArray()) {
      cells << cell.toObject()["v"].toVariant().toString();
    }
    return cells;
  };
  EXPECT_EQ(texts(0).mid(4), QStringList({"Телефоны (+7)", "Состояние", "Почта",
                                          "Мессенджеры и соцсети", "Страница контактов"}));
  EXPECT_EQ(texts(1).mid(0, 3), QStringList({home, home, "ООО «Фирма»"}));
  EXPECT_EQ(texts(1).mid(5),
            QStringList({"загружен", "sales@firma.ru, info@firma.ru",
                         "vk https://vk.com/firma_official, whatsapp https://wa.me/79161234567",
                         contactsPage}));
}

// Without --contacts the site is not searched for them, and the files keep one shape: JSON
// Lines with empty contacts, the workbook with its contacts' columns empty.
TEST(BatchMode, WithoutContactsTheirPlacesAreEmpty) {
  LocalHttpsServer server = ServeFirmWithContacts();
  Installation install;
  AddClientPair(install);
  install.Write("list.txt", (server.url("/") + "\n").toUtf8());
  const QStringList arguments = {"--batch", "list.txt", "--pages", "2"};

  const Outcome jsonLines =
      install.Run(arguments + QStringList{"--format", "jsonl", "--export", "out.jsonl"});
  ASSERT_EQ(jsonLines.exitCode, 0) << jsonLines.stderrText.toStdString();
  const QStringList log = Unstamped(jsonLines.stdoutLines);
  EXPECT_TRUE(log.filter("Найдена почта").isEmpty()) << log.join('\n').toStdString();
  EXPECT_TRUE(log.filter("Найден профиль").isEmpty()) << log.join('\n').toStdString();
  const QJsonArray objects = ReadJsonLines(install.path("out.jsonl"));
  ASSERT_EQ(objects.size(), 1);
  const QJsonObject object = objects[0].toObject();
  EXPECT_EQ(object["emails"], QJsonArray());
  EXPECT_EQ(object["profiles"], QJsonArray());
  EXPECT_TRUE(object["contact_page"].isNull());
  EXPECT_EQ(object["numbers"].toArray().size(), 2) << install.Read("out.jsonl").toStdString();

  const Outcome workbook =
      install.Run(arguments + QStringList{"-q", "--format", "xlsx", "--export", "out.xlsx"});
  ASSERT_EQ(workbook.exitCode, 0) << workbook.stderrText.toStdString();
  const QJsonArray rows = ReadWorkbook(install.path("out.xlsx"))["rows"].toArray();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toArray()[8].toObject()["v"].toString(), "Страница контактов");
  EXPECT_EQ(rows[1].toArray()[5].toObject()["v"].toString(), "загружен");
  for (int column = 6; column < 9; ++column) {
    EXPECT_TRUE(rows[1].toArray()[column].toObject()["v"].isNull()) << column;
  }
}

TEST(BatchMode, ProgressLineOnATerminalOnly) {
  LocalHttpServer server = ServeTwoPages();
  Installation install;
  install.Write("list.txt", (server.url("/a") + "\n" + server.url("/missing") + "\n").toUtf8());
  {
    Terminal terminal;
    const Outcome outcome =
        install.Run({"--batch", "list.txt", "--pages", "1"}, {}, {}, terminal.InChild());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(Unstamped(outcome.stdoutLines).contains("Сбор данных завершен"));
    QString shown = QString::fromUtf8(terminal.Output());
    // The progress line ends before the line that names the results file.
    const QString resultsLine = QString("phone-harvester: results written to %1/results-")
                                    .arg(install.folder());
    ASSERT_TRUE(shown.contains(resultsLine)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".csv\r\n")) << shown.toStdString();
    shown.truncate(shown.indexOf(resultsLine));
    // Each drawing starts at the left edge and clears the rest of the line; the last one stays,
    // followed by a line break (the terminal turns it into CR LF).
    EXPECT_TRUE(shown.startsWith("\r")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("\033[K\r\n")) << shown.toStdString();
    const QString last = shown.chopped(5).split('\r').last();
    EXPECT_TRUE(QRegularExpression("^2/2 sites, 1 pages, 2 numbers, \\d+:\\d\\d spent, about "
                                   "0:00 left$")
                    .match(last)
                    .hasMatch())
        << shown.toStdString();
  }
  {
    Terminal terminal;
    const Outcome outcome =
        install.Run({"--batch", "list.txt", "--pages", "1", "--quiet"}, {}, {}, terminal.InChild());
    EXPECT_EQ(outcome.exitCode, 0);
    // Only where the results went ("-2" when the run before ended in the same second).
    const QString shown = QString::fromUtf8(terminal.Output());
    EXPECT_TRUE(QRegularExpression("^phone-harvester: results written to \\S+/results-\\d{14}"
                                   "(-2)?\\.csv\r\n$")
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
  }
}

// The README's recipe for a list shared over several machines, with this machine alone as the
// one login: GNU parallel cuts the list into parts, each part runs with its CSV on standard
// output (the first part's with the header, the others' without), and the parts are joined in
// list order.
TEST(BatchMode, ListSplitWithGnuParallelJoinsToTheSingleRunsCsv) {
  const QString parallel = QStandardPaths::findExecutable("parallel");
  if (parallel.isEmpty()) GTEST_SKIP() << "GNU parallel is not installed";
  LocalHttpServer server([](httplib::Server& s) {
    s.Get(R"(/s(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      const int n = std::stoi(request.matches[1]);
      response.set_content("<title>Фирма №" + std::to_string(n) + "</title><a href=\"/s" +
                               std::to_string(n) + "/kontakty\">Контакты</a><p>8 (495) 100-" +
                               std::to_string(10 + n % 90) + "-" + std::to_string(10 + n / 90) +
                               "</p>",
                           "text/html; charset=utf-8");
    });
    s.Get(R"(/s(\d+)/kontakty)", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(
          "<p>+7 (916) 200-00-" + std::to_string(10 + std::stoi(request.matches[1]) % 90) + "</p>",
          "text/html; charset=utf-8");
    });
  });
  Installation install;
  QByteArray list;
  for (int i = 0; i < 300; ++i) {
    if (i % 50 == 7) {
      list += "\n";  // a blank line has its row too
    } else if (i % 40 == 11) {
      list += server.url("/missing").toUtf8() + "\n";  // a site that fails, again and again
    } else if (i % 30 == 29) {
      list += server.url("/s3").toUtf8() + "\n";  // a site listed again, in another part
    } else {
      list += server.url("/s" + QString::number(i)).toUtf8() + "\n";
    }
  }
  install.Write("list.txt", list);

  const Outcome single =
      install.Run({"--batch", "list.txt", "--pages", "2", "--export", "single.csv", "--quiet"});
  ASSERT_EQ(single.exitCode, 0) << single.stderrText.toStdString();

  QProcess recipe;
  recipe.setWorkingDirectory(install.folder());
  recipe.setStandardInputFile(install.path("list.txt"));
  recipe.setStandardOutputFile(install.path("joined.csv"));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("PATH", install.folder() + ":" + environment.value("PATH"));
  recipe.setProcessEnvironment(environment);
  recipe.start(parallel, {"--pipe", "--keep-order", "--block", "2k", "--sshlogin", ":",
                          "phone-harvester --batch - --pages 2 --export - --quiet "
                          "$( [ {#} = 1 ] || echo --no-header )"});
  ASSERT_TRUE(recipe.waitForFinished(120000));
  EXPECT_EQ(recipe.exitCode(), 0) << recipe.readAllStandardError().toStdString();

  const QByteArray joined = install.Read("joined.csv");
  EXPECT_EQ(joined.count("\r\n"), 301);
  EXPECT_EQ(joined, install.Read("single.csv"));
  EXPECT_GT(install.LogFiles().size(), 1);  // it was run in several parts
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
  // The cropping itself is the parser's (command_line_test.cpp); the run loads as many pages as
  // the cropped limit allows, no more, though the site has more.
  const Outcome outcome = install.Run({"--batch", "list.txt", "--pages", "500"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.stderrText.toStdString();
  EXPECT_EQ(hits.load(), 99) << outcome.stdoutLines.filter("Ошибка").join("\n").toStdString();
}

TEST(BatchMode, EveryNumberOfSitesAtOnceGivesTheSameOutputs) {
  // Two servers; the first line's is slow, so that later sites are done first when several are
  // loaded at once. Requests in flight on both servers together are counted.
  std::atomic<int> atOnce = 0;
  std::atomic<int> mostAtOnce = 0;
  const auto serve = [&](std::chrono::milliseconds delay, const std::string& phone) {
    return LocalHttpServer([&, delay, phone](httplib::Server& server) {
      server.Get("/", [&, delay, phone](const httplib::Request&, httplib::Response& response) {
        const int now = ++atOnce;
        for (int most = mostAtOnce; now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
        }
        std::this_thread::sleep_for(delay);
        response.set_content("<title>Т</title><p>" + phone + "</p>", "text/html; charset=utf-8");
        --atOnce;
      });
    });
  };
  LocalHttpServer slow = serve(300ms, "8 (916) 111-11-11");
  LocalHttpServer fast = serve(0ms, "8 (916) 222-22-22");
  Installation install;
  const QString list = slow.url("/") + "\n" + fast.url("/") + "\n" + fast.url("/missing") +
                       "\n\n" + slow.url("/") + "\n" + slow.url("/?x=1") + "\n";
  install.Write("list.txt", list.toUtf8());

  // Everything but the time stamps and the log file's name.
  const auto outputsOf = [&](const char* parallel) {
    for (const QString& name : install.LogFiles()) QFile::remove(install.path(name));
    mostAtOnce = 0;
    const Outcome outcome = install.Run(
        {"--batch", "list.txt", "--pages", "1", "--parallel", parallel, "--export", "out.csv"});
    static const QRegularExpression logName(QStringLiteral("log--?\\d+\\.txt"));
    QStringList lines = Unstamped(outcome.stdoutLines);
    lines.replaceInStrings(logName, "log-N.txt");
    QStringList logFile =
        Unstamped(codepage::FromCp1251(install.Read(install.LogFiles().value(0))).split("\r\n"));
    logFile.replaceInStrings(logName, "log-N.txt");
    return std::make_tuple(outcome.exitCode, lines, logFile, install.Read("out.csv"),
                           install.Read("page.html"));
  };
  const auto oneAtATime = outputsOf("1");
  EXPECT_EQ(std::get<0>(oneAtATime), 0);
  EXPECT_EQ(mostAtOnce.load(), 1);  // --parallel 1 loads one page at a time
  EXPECT_EQ(std::get<3>(oneAtATime).count("\r\n"), 7);
  for (const char* parallel : {"8", "64", "1000"}) {
    EXPECT_EQ(outputsOf(parallel), oneAtATime) << "--parallel " << parallel;
  }
}

// Qt sets the C library's locale from the environment, and a Russian desktop writes numbers
// with a decimal comma; the workbook's XML must hold points (column widths, page margins)
// whatever the locale, and a spreadsheet reader must load it.
TEST(BatchMode, AWorkbookWrittenUnderARussianLocaleKeepsPointsInItsNumbers) {
  if (!RussianLocaleInstalled()) {
    GTEST_SKIP() << "the ru_RU.UTF-8 locale is not installed (scripts/install-deps makes it)";
  }
  LocalHttpServer server = ServeTwoPages();
  Installation install;
  install.Write("list.txt", (server.url("/a") + "\n").toUtf8());
  const Outcome outcome =
      RunInRussian(install, {"--batch", "list.txt", "--export", "out.xlsx", "-q"});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.stderrText.toStdString();
  const QString path = install.path("out.xlsx");
  EXPECT_EQ(ReadWorkbook(path)["rows"].toArray().size(), 2);
  QProcess python;
  python.start("python3", {"-c",
                           "import sys, zipfile\n"
                           "print(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml')"
                           ".decode())",
                           path});
  ASSERT_TRUE(python.waitForFinished(30000));
  const QString sheet = QString::fromUtf8(python.readAllStandardOutput());
  ASSERT_TRUE(sheet.contains("<pageMargins")) << sheet.toStdString();
  EXPECT_FALSE(QRegularExpression(R"re(="-?\d+,\d+")re").match(sheet).hasMatch())
      << sheet.toStdString();
  EXPECT_TRUE(QRegularExpression(R"re(width="\d+\.\d+")re").match(sheet).hasMatch())
      << sheet.toStdString();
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
  // The header, the first line's row, the slow line's with the line alone (it was left out, and
  // the log names it), and the third's, which repeats the first: row k is list line k.
  EXPECT_EQ(csv.count("\r\n"), 4);
  const QList<QByteArray> csvLines = csv.split('\n');
  EXPECT_EQ(csvLines.value(2), "\"" + slow.url("/a").toUtf8() + "\";\"\";\"\";\"\"\r");
  EXPECT_EQ(install.LogFiles().size(), 1);
  const QString log = codepage::FromCp1251(install.Read(install.LogFiles().value(0)));
  EXPECT_TRUE(log.contains(u"Останавливаем работу"));
  EXPECT_TRUE(log.contains(u"Строки без результатов (их сайты не загрузились до остановки): 2"))
      << log.toStdString();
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
    // The journal's record of that site exceeds the limit too: one line, and the run goes on.
    const QStringList journal = lines.filter("Не удалось записать журнал запуска ");
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].startsWith("Ошибка: ")) << journal[0].toStdString();
    EXPECT_TRUE(journal[0].endsWith("; запуск идёт без журнала")) << journal[0].toStdString();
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

// ---- Durable runs: --resume ----

// Twelve sites on four servers, three pages each, every answer after 40 ms (the last site's
// home page after a second, so that a run can be cut while it loads), and a line that repeats a
// site and a blank one: a run long enough to be cut at a chosen point.
class ResumeFarm {
 public:
  ResumeFarm() {
    for (int s = 0; s < 4; ++s) {
      servers_.push_back(std::make_unique<LocalHttpServer>([this](httplib::Server& server) {
        server.Get(R"(/s(\d+)/(.*))", [this](const httplib::Request& request,
                                                httplib::Response& response) {
          ++hits_;
          const std::string site = request.matches[1];
          const std::string page = request.matches[2];
          std::this_thread::sleep_for(site == "21" && page.empty() ? 1000ms : 40ms);
          // The server's own address from the request, not from servers_, which the test's
          // thread filled with nothing that orders it before this server thread's reads.
          const std::string base =
              "http://" + request.get_header_value("Host") + "/s" + site + "/";
          std::string body = "<html><head><meta charset=\"utf-8\"><title>Фирма &laquo;" + site +
                             "&raquo;</title></head><body>";
          if (page.empty()) {
            body += "<a href=\"" + base + "o-kompanii\">О компании</a><a href=\"" + base +
                    "kontakty\">Контакты</a><p>8 (916) 100-00-" + site + "</p>";
          } else {
            body += "<p>+7-916-200-00-" + site + "</p><p>" + page + "</p>";
          }
          response.set_content(body + "</body></html>", "text/html");
        });
      }));
    }
  }
  QStringList Lines() const {
    QStringList lines;
    for (int k = 10; k < 22; ++k) lines << servers_[k % 4]->url("/s" + QString::number(k) + "/");
    lines.insert(5, lines[1]);  // a site named again
    lines.insert(9, QString());
    return lines;
  }
  int hits() const { return hits_; }

 private:
  std::vector<std::unique_ptr<LocalHttpServer>> servers_;
  std::atomic<int> hits_{0};
};

// Runs the list until stdout has shown atLine (its index-th time), then ends the process with
// signal: SIGKILL as a crash would, SIGINT as the stop.
Outcome RunUntil(const Installation& install, const QStringList& arguments, const QString& atLine,
                 int index, int signal) {
  return install.Run(arguments, {}, [&](QProcess& process) {
    QByteArray seen;
    while (process.waitForReadyRead(10000)) {
      seen += process.readAllStandardOutput();
      if (QString::fromUtf8(seen).count(atLine) >= index) break;
    }
    ::kill(static_cast<pid_t>(process.processId()), signal);
  });
}

QStringList JournalFiles(const Installation& install) {
  return QDir(install.folder()).entryList({QStringLiteral("journal-*.phj")}, QDir::Files);
}

// A run killed at any point, then run again with --resume, writes the results an uninterrupted
// run writes, byte for byte, and loads only the lines the killed run had not committed.
TEST(BatchResume, AKilledRunGoesOnWhereItWasCut) {
  ResumeFarm farm;
  const QStringList lines = farm.Lines();
  struct Cut {
    const char* name;
    QString atLine;
    int index;
    int pagesCommitted;  // at least, by the time the line shows
  };
  // The log shows a site's lines as its line is committed: the sites before it are.
  const Cut cuts[] = {
      {"before the first commit", "Загружаем сайт: ", 1, 0},
      {"in the middle", "Загружаем сайт: ", 6, 5 * 3},
      {"during the last site", "Загружаем сайт: " + lines.last(), 1, 11 * 3},
  };
  for (const char* parallel : {"1", "8"}) {
    SCOPED_TRACE(parallel);
    const QStringList arguments = {"--batch", "list.txt", "--pages", "3", "--parallel",
                                   parallel,  "--export", "out.csv"};
    Installation whole;
    whole.Write("list.txt", lines.join('\n').toUtf8());
    const int hitsBefore = farm.hits();
    ASSERT_EQ(whole.Run(arguments).exitCode, 0);
    const QByteArray expected = whole.Read("out.csv");
    const int wholeRunHits = farm.hits() - hitsBefore;

    for (const Cut& cut : cuts) {
      SCOPED_TRACE(cut.name);
      Installation install;
      install.Write("list.txt", lines.join('\n').toUtf8());
      RunUntil(install, arguments, cut.atLine, cut.index, SIGKILL);
      ASSERT_EQ(JournalFiles(install).size(), 1);
      const std::optional<JournalContents> journal =
          ReadJournal(install.path(JournalFiles(install).first()));
      ASSERT_TRUE(journal);
      EXPECT_EQ(journal->end, JournalEnd::kOpen);

      const int resumedFrom = farm.hits();
      const Outcome resumed = install.Run(arguments + QStringList{"--resume"});
      EXPECT_EQ(resumed.exitCode, 0) << resumed.stderrText.toStdString();
      EXPECT_EQ(install.Read("out.csv"), expected);
      // What the killed run had committed is not loaded again.
      EXPECT_LE(farm.hits() - resumedFrom, wholeRunHits - cut.pagesCommitted);
      const QStringList log = Unstamped(resumed.stdoutLines);
      EXPECT_TRUE(log.filter("не найден").isEmpty());
      // The log of the resumed run holds both parts: the killed run's up to its last commit.
      ASSERT_EQ(install.LogFiles().size(), 2);
      EXPECT_EQ(log.count("Начинаем работу."), journal->CommittedLines() > 0 ? 2 : 1)
          << log.join('\n').toStdString();
      EXPECT_EQ(log.count("Сбор данных завершен"), 1);
    }
  }
}

// --contacts is part of what a journal must match: a run killed without it is not taken up by
// a run with it, which starts from the first line, and is still taken up by one without it.
TEST(BatchResume, OnlyARunOfTheSameContactsChoiceIsTakenUp) {
  ResumeFarm farm;
  Installation install;
  install.Write("list.txt", farm.Lines().join('\n').toUtf8());
  const QStringList arguments = {"--batch", "list.txt", "--pages", "3", "--export", "out.csv"};
  RunUntil(install, arguments, "Загружаем сайт: ", 4, SIGKILL);
  const QString notFound = "Прерванный запуск этого списка не найден: начинаем с первой строки";

  const Outcome withContacts = install.Run(arguments + QStringList{"--resume", "--contacts"});
  EXPECT_EQ(withContacts.exitCode, 0) << withContacts.stderrText.toStdString();
  EXPECT_EQ(Unstamped(withContacts.stdoutLines).count(notFound), 1);

  const Outcome without = install.Run(arguments + QStringList{"--resume"});
  EXPECT_EQ(without.exitCode, 0) << without.stderrText.toStdString();
  const QStringList log = Unstamped(without.stdoutLines);
  EXPECT_EQ(log.count(notFound), 0);
  EXPECT_EQ(log.count("Начинаем работу."), 2) << log.join('\n').toStdString();
}

// A journal whose last record a crash tore, a stopped run, and a journal of another page limit.
TEST(BatchResume, TornStoppedAndForeignJournals) {
  ResumeFarm farm;
  const QStringList lines = farm.Lines();
  const QStringList arguments = {"--batch", "list.txt", "--pages",  "3",
                                 "--parallel", "8", "--export", "out.csv"};
  Installation whole;
  whole.Write("list.txt", lines.join('\n').toUtf8());
  ASSERT_EQ(whole.Run(arguments).exitCode, 0);
  const QByteArray expected = whole.Read("out.csv");

  {
    SCOPED_TRACE("torn");
    Installation install;
    install.Write("list.txt", lines.join('\n').toUtf8());
    RunUntil(install, arguments, "Загружаем сайт: ", 7, SIGKILL);
    ASSERT_EQ(JournalFiles(install).size(), 1);
    QFile journal(install.path(JournalFiles(install).first()));
    ASSERT_TRUE(journal.resize(journal.size() - 3));  // the last record loses its end
    const Outcome resumed = install.Run(arguments + QStringList{"--resume"});
    EXPECT_EQ(resumed.exitCode, 0);
    EXPECT_EQ(install.Read("out.csv"), expected);
  }
  {
    SCOPED_TRACE("stopped");
    Installation install;
    install.Write("list.txt", lines.join('\n').toUtf8());
    const Outcome stopped = RunUntil(install, arguments, "Загружаем сайт: ", 4, SIGINT);
    EXPECT_EQ(stopped.exitCode, 1);
    const Outcome resumed = install.Run(arguments + QStringList{"--resume"});
    EXPECT_EQ(resumed.exitCode, 0);
    EXPECT_EQ(install.Read("out.csv"), expected);
  }
  {
    SCOPED_TRACE("another page limit, another list");
    Installation install;
    install.Write("list.txt", lines.join('\n').toUtf8());
    RunUntil(install, arguments, "Загружаем сайт: ", 4, SIGKILL);
    QStringList otherLimit = arguments;
    otherLimit[3] = "2";
    const Outcome fresh = install.Run(otherLimit + QStringList{"--resume", "--export", "two.csv"});
    EXPECT_EQ(fresh.exitCode, 0);
    EXPECT_EQ(Unstamped(fresh.stdoutLines)
                  .count("Прерванный запуск этого списка не найден: начинаем с первой строки"),
              1);
    install.Write("list.txt", (lines.join('\n') + "\n" + lines.first()).toUtf8());
    const Outcome otherList = install.Run(arguments + QStringList{"--resume"});
    EXPECT_EQ(otherList.exitCode, 0);
    EXPECT_EQ(Unstamped(otherList.stdoutLines).filter("не найден").size(), 1);
  }
}

}  // namespace
