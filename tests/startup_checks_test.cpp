/*
 * Checks StartupRefusal, which takes the program's folder and whether TLS works and returns the
 * first refusal message that applies, or an empty string when the program may start. The table
 * shows the order of the checks: an archive marker in the folder comes before a temporary folder,
 * and both come before missing TLS. A second test runs the built program from a folder named Temp
 * on a virtual X server. It then reads the titles of the windows back, to see the refusal box as a
 * desktop would show it.
 */
#include "startup_checks.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/run_harness.h"

namespace {

// The expected messages are built by joining strings, so each one must match StartupRefusal's text
// exactly, newlines and quotes included.
const QString kHint = QStringLiteral(
    "Для корректной работы программы извлеките файлы программы из архива в отдельную папку. Это "
    "можно сделать, кликнув правой кнопкой мыши на архиве и выбрав пункт меню \"Извлечь все\"");
const QString kArchive = QStringLiteral("Вы запустили программу изнутри архива!\n") + kHint;
const QString kTemporary = QStringLiteral(
                               "Программа запущена из временной папки!\n"
                               "Скорее всего, Вы запустили программу изнутри архива.\n") +
                           kHint;
const QString kNoTls = QStringLiteral(
                           "Программа не обнаружила необходимые для работы файлы!\n"
                           "Вероятно, Вы запустили программу изнутри архива!\n") +
                       kHint;

// The name becomes the test's suffix, so it must be unique and usable in a test name; an empty
// refusal means the folder passes.
struct CheckCase {
  const char* name;
  QString folder;
  bool tlsWorks;
  QString refusal;
};

class StartupRefusalTest : public testing::TestWithParam<CheckCase> {};

// The whole message is compared, so any difference in wording or in the choice of message fails
// the case.
TEST_P(StartupRefusalTest, GivesTheFirstFailingMessage) {
  EXPECT_EQ(StartupRefusal(GetParam().folder, GetParam().tlsWorks), GetParam().refusal);
}

// The cases pin down the matching rules. The archive marker is case-sensitive. "Temp" counts in
// any case, but only as a whole folder name: "/Temperature/" and "/home/MyTemp/" pass, while
// "/TEMP/" and "/home/user/temp/" refuse. "/home/Temp/Rar$EXa9.1/" with no TLS gives the archive
// message.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupRefusalTest,
    testing::Values(
        CheckCase{"OwnFolderPasses", "/home/user/harvester/", true, ""},
        CheckCase{"ArchiveFolder", "/tmp/Rar$EXa1.234/", true, kArchive},
        CheckCase{"ArchiveMarkerIsCaseSensitive", "/tmp/rar$exa1.234/", true, ""},
        CheckCase{"TemporaryFolder", "/home/user/Temp/tool/", true, kTemporary},
        CheckCase{"TemporaryFolderInCapitals", "/TEMP/", true, kTemporary},
        CheckCase{"TemporaryFolderInLowerCase", "/home/user/temp/", true, kTemporary},
        CheckCase{"TemporaryFolderWinsOverMissingTls", "/home/Temp/", false, kTemporary},
        CheckCase{"FolderStartingWithTempPasses", "/home/user/Temperature/", true, ""},
        CheckCase{"TempWithoutLeadingSeparatorPasses", "/home/MyTemp/", true, ""},
        CheckCase{"ArchiveWinsOverTemporary", "/home/Temp/Rar$EXa9.1/", false, kArchive},
        CheckCase{"TlsLibraryMissing", "/opt/harvester/", false, kNoTls}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The titles (_NET_WM_NAME) of the top-level windows on an X display, as a desktop shows them.
QStringList WindowTitles(const QString& display) {
  // xwininfo with -root -children lists the windows directly under the root. Output left unread
  // after the 5-second limit is parsed as it is, so a hung tool gives no titles.
  QProcess list;
  list.start(QStringLiteral("xwininfo"), {"-display", display, "-root", "-children"});
  list.waitForFinished(5000);
  // This matches an indented line that starts with a hexadecimal window id followed by a space,
  // once per line because of the multiline option. It is static, so it is compiled once for all
  // polls.
  static const QRegularExpression windowId(QStringLiteral("^\\s+(0x[0-9a-f]+) "),
                                           QRegularExpression::MultilineOption);
  // The greedy capture takes everything between the first `= "` and the closing quote at the end.
  // A window without the property prints no such line, so it adds no title.
  static const QRegularExpression title(QStringLiteral("= \"(.*)\"$"));
  QStringList titles;
  auto ids = windowId.globalMatch(QString::fromUtf8(list.readAllStandardOutput()));
  while (ids.hasNext()) {
    QProcess property;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");  // titles printed as UTF-8, not escaped
    property.setProcessEnvironment(environment);
    property.start(QStringLiteral("xprop"),
                   {"-display", display, "-id", ids.next().captured(1), "_NET_WM_NAME"});
    property.waitForFinished(5000);
    const auto match = title.match(QString::fromUtf8(property.readAllStandardOutput()).trimmed());
    if (match.hasMatch()) titles.append(match.captured(1));
  }
  return titles;
}

// The refusal box as the desktop shows it: the program, started from a temporary folder, runs on
// a real X server and its windows' titles are read back. Needs Xvfb and xwininfo/xprop.
TEST(StartupRefusalBox, CaptionIsTheWarningAlone) {
  // GTEST_SKIP returns from the test, so the first missing tool ends it before any process is
  // started.
  for (const char* tool : {"Xvfb", "xwininfo", "xprop"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  EnsureCoreApplication();
  QProcess server;
  // With -displayfd 1, Xvfb picks a free display number and writes it to its standard output once
  // it accepts clients. Waiting for that output therefore also waits for the server to be ready.
  // The -nolisten tcp option limits it to local connections.
  server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp"});
  ASSERT_TRUE(server.waitForReadyRead(10000));
  const QString display = ":" + QString::fromLatin1(server.readAllStandardOutput()).trimmed();

  // The copy sits in a folder named Temp, so its path holds "/Temp/" and the program should take
  // the temporary-folder refusal path. The working directory is that folder too.
  QTemporaryDir root;
  const QString folder = root.path() + "/Temp";
  const QString exe = folder + "/phone-harvester";
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QFile::copy(QStringLiteral(PHONE_HARVESTER_EXE), exe));
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", display);
  // This forces the X platform plugin, so the windows open on the Xvfb display whatever platform
  // the inherited environment names.
  environment.insert("QT_QPA_PLATFORM", "xcb");
  program.setProcessEnvironment(environment);
  program.setWorkingDirectory(folder);
  program.start(exe, QStringList());
  ASSERT_TRUE(program.waitForStarted(10000));

  QStringList titles;
  // The loop polls for about ten seconds at most, 100 tries of 100 ms plus the tools' own time. It
  // stops as soon as any title contains the caption. The checks after it demand exact titles, so
  // the box's caption must be the warning word alone.
  for (int i = 0; i < 100 && titles.filter(QStringLiteral("Внимание!")).isEmpty(); ++i) {
    QThread::msleep(100);
    titles = WindowTitles(display);
  }
  EXPECT_TRUE(titles.contains(QStringLiteral("Внимание!"))) << titles.join(" | ").toStdString();
  EXPECT_TRUE(titles.contains(QStringLiteral("Парсер телефонов")))
      << titles.join(" | ").toStdString();

  // The program and the display server are ended and waited for here, before the temporary folder
  // holding the program's copy is removed when the test leaves scope.
  program.kill();
  program.waitForFinished(5000);
  server.terminate();
  server.waitForFinished(5000);
}

}  // namespace
