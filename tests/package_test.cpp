// The Debian package as a user gets it: unpacked with dpkg-deb into a temporary folder and run
// in batch mode with a home and data folder of its own, against a local server.
//
// Runs when PHONE_HARVESTER_DEB names the package (scripts/test-package builds it and sets
// it); skipped otherwise, as building a package is too slow for every test run.

#include <gtest/gtest.h>
#include <httplib.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/local_servers.h"
#include "support/qt_print.h"
#include "support/run_harness.h"
#include "text/codepage.h"

namespace {

struct Outcome {
  int exitCode = -1;
  QString stdoutText;
  QString stderrText;
};

class UnpackedPackage : public testing::Test {
 protected:
  void SetUp() override {
    const QString deb = qEnvironmentVariable("PHONE_HARVESTER_DEB");
    if (deb.isEmpty()) GTEST_SKIP() << "PHONE_HARVESTER_DEB is not set (scripts/test-package)";
    EnsureCoreApplication();
    QProcess unpack;
    unpack.start(QStringLiteral("dpkg-deb"), {"-x", deb, root_.path() + "/root"});
    ASSERT_TRUE(unpack.waitForFinished(60000));
    ASSERT_EQ(unpack.exitCode(), 0) << unpack.readAllStandardError().toStdString();
    ASSERT_TRUE(QDir().mkpath(work()));
    ASSERT_TRUE(QDir().mkpath(home()));
  }

  QString exe() const { return root_.path() + "/root/usr/bin/phone-harvester"; }
  QString home() const { return root_.path() + "/home"; }
  QString dataFolder() const { return root_.path() + "/data/phone-harvester"; }
  QString work() const { return root_.path() + "/work"; }  // where the user starts it from
  // Where a person looks for the results: in the documents folder (no user-dirs.dirs here).
  QString resultsFolder() const { return home() + "/Documents/Парсер телефонов"; }

  void Write(const QString& path, const QByteArray& bytes) const {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  Outcome Run(const QStringList& arguments) const {
    QProcess process;
    process.setWorkingDirectory(work());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home());
    environment.insert("XDG_DATA_HOME", root_.path() + "/data");
    environment.insert("SSL_CERT_FILE", TestPki::Get().caFile);
    process.setProcessEnvironment(environment);
    process.start(exe(), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    Outcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.stdoutText = QString::fromUtf8(process.readAllStandardOutput());
    outcome.stderrText = QString::fromUtf8(process.readAllStandardError());
    return outcome;
  }

  static QStringList Files(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files);
  }

 private:
  QTemporaryDir root_;
};

// An https site that asks every caller for a certificate: the program, which has none, makes
// its pair in the data folder and presents it. The results go to the documents folder.
TEST_F(UnpackedPackage, KeepsItsFilesInTheUsersDataFolder) {
  LocalHttpsServer server(
      [](httplib::Server& s) {
        s.Get("/", [](const httplib::Request&, httplib::Response& response) {
          response.set_content("<title>Ромашка</title><p>Тел.: 8 (916) 123-45-67</p>",
                               "text/html; charset=utf-8");
        });
      },
      LocalHttpsServer::ClientCertificate::kRequiredAnyIssuer);
  Write(work() + "/list.txt", server.url("/").toUtf8() + "\n");

  const Outcome outcome = Run({"--batch", "list.txt", "--pages", "1"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.stderrText.toStdString();
  EXPECT_TRUE(outcome.stdoutText.contains("Найден телефон: 8 (916) 123-45-67"))
      << outcome.stdoutText.toStdString();

  const QFile::Permissions modeBits(0x7077);  // owner, group, others
  const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
  ASSERT_TRUE(QFileInfo(dataFolder()).isDir());
  EXPECT_EQ(QFile::permissions(dataFolder()) & modeBits, ownerOnly | QFile::ExeOwner);
  EXPECT_TRUE(QFile::exists(dataFolder() + "/01cert.pem"));
  EXPECT_EQ(QFile::permissions(dataFolder() + "/01key.pem") & modeBits, ownerOnly);
  EXPECT_EQ(server.clientSubjects(), std::vector<QString>{"CN=phone-harvester client"});

  EXPECT_EQ(Files(dataFolder(), "log-*.txt").size(), 1);
  EXPECT_TRUE(Files(dataFolder(), "results-*").isEmpty());
  const QStringList results = Files(resultsFolder(), "results-*.csv");
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(outcome.stderrText,
            "phone-harvester: results written to " + resultsFolder() + "/" + results[0] + "\n");
  QFile csv(resultsFolder() + "/" + results[0]);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_TRUE(csv.readAll().contains(codepage::ToCp1251(u"\"Ромашка\";\"8 (916) 123-45-67\"")));
  EXPECT_TRUE(QFile::exists(dataFolder() + "/page.html"));
  // The folder it was started from gets nothing but what the user put there.
  EXPECT_EQ(QDir(work()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"list.txt"});
}

TEST_F(UnpackedPackage, FileNamesOnTheCommandLineMeanTheCallersFolder) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<p>8 (916) 123-45-67</p>", "text/html");
    });
  });
  ASSERT_TRUE(QDir().mkpath(work() + "/lists"));
  Write(work() + "/lists/list.txt", server.url("/").toUtf8());
  const Outcome outcome = Run({"--batch", "lists/list.txt", "--export", "lists/out.csv"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.stderrText.toStdString();
  EXPECT_TRUE(QFile::exists(work() + "/lists/out.csv"));
  EXPECT_TRUE(Files(dataFolder(), "results-*.csv").isEmpty());
  EXPECT_FALSE(QFileInfo::exists(resultsFolder()));  // made only for a file that goes there
}

}  // namespace
