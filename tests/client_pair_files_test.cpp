// The client pair's files: looked up in the working folder, then in the program folder, made
// there when neither has them, never replacing a file nor taking a link or a pipe for one;
// presented to a server that asks for one.

#include "fetch/client_pair_files.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "errors.h"
#include "support/c_object.h"
#include "fetch/client_pair.h"
#include "support/local_servers.h"
#include "support/qt_print.h"
#include "support/recording_view.h"
#include "support/run_harness.h"
#include "support/rows.h"
#include "support/watchdog.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// A working folder and a program folder, the process working in the first for the test.
class Folders : public testing::Test {
 protected:
  // Members are built in declaration order, so root_ already holds its temporary folder when the
  // body makes the two subfolders, and previous_ records the working folder before it is switched
  // to work().
  Folders() : previous_(QDir::currentPath()) {
    EXPECT_TRUE(QDir(root_.path()).mkdir(u"work"_qs));
    EXPECT_TRUE(QDir(root_.path()).mkdir(u"program"_qs));
    QDir::setCurrent(work());
  }
  // The destructor body runs before root_ is destroyed, so the process leaves the working folder
  // before that folder is removed.
  ~Folders() override { QDir::setCurrent(previous_); }

  QString work() const { return root_.filePath(u"work"_qs); }
  QString program() const { return root_.filePath(u"program"_qs); }
  // Lists plain files, hidden ones included, sorted by name, so a result can be compared directly
  // with lists written in name order, such as pair below.
  static QStringList Files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

 private:
  QTemporaryDir root_;
  QString previous_;
};

using PrepareClientPairFilesTest = Folders;

// Each case puts some files in each folder, runs PrepareClientPairFiles, and checks which folder
// the names point to, whether a problem is reported, and that no existing file is touched.
TEST_F(PrepareClientPairFilesTest, TakesTheWorkingFolderThenTheProgramFolderThenMakesOne) {
  enum class From { kWork, kProgram, kMade, kNone };
  struct Case {
    const char* what;
    QStringList inWork;
    QStringList inProgram;
    From from;
    bool problem;
  };
  // Written in name order, so it compares equal to what Files() returns for a folder holding
  // exactly the pair.
  const QStringList pair{u"01cert.pem"_qs, u"01key.pem"_qs};
  const Case cases[] = {
      {"both in the working folder", pair, pair, From::kWork, false},
      {"both in the program folder", {}, pair, From::kProgram, false},
      {"one in the working folder, both in the program folder",
       {u"01key.pem"_qs},
       pair,
       From::kProgram,
       false},
      {"neither folder", {}, {}, From::kMade, false},
      {"one in each folder: the program folder's is never replaced",
       {u"01key.pem"_qs},
       {u"01cert.pem"_qs},
       From::kNone,
       true},
      {"only the key in the program folder", {}, {u"01key.pem"_qs}, From::kNone, true},
  };
  // Both folders are emptied at the start of every case, so one case's files never reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& folder : {work(), program()}) {
      for (const QString& name : Files(folder)) QFile::remove(QDir(folder).filePath(name));
    }
    // Each file's contents carry its folder and its name, so a later read shows whether it was
    // replaced or taken from the other folder.
    for (const QString& name : c.inWork)
      WriteFile(QDir(work()).filePath(name), "work " + name.toUtf8());
    for (const QString& name : c.inProgram) {
      WriteFile(QDir(program()).filePath(name), "program " + name.toUtf8());
    }

    FetchSettings settings;
    const QString problem = PrepareClientPairFiles(settings, program());
    EXPECT_EQ(!problem.isEmpty(), c.problem) << problem.toStdString();
    // Only the working-folder case keeps the bare relative names. Every other case, including
    // those that report a problem, sets both names to full paths in the program folder.
    if (c.from == From::kWork) {
      EXPECT_EQ(settings.certFile, u"01cert.pem"_qs);
      EXPECT_EQ(settings.keyFile, u"01key.pem"_qs);
    } else {
      EXPECT_EQ(settings.certFile, QDir(program()).filePath(u"01cert.pem"_qs));
      EXPECT_EQ(settings.keyFile, QDir(program()).filePath(u"01key.pem"_qs));
    }
    // Nothing is made in the working folder, and no file is replaced.
    EXPECT_EQ(Files(work()), c.inWork);
    for (const QString& name : c.inWork) {
      EXPECT_EQ(ReadAll(QDir(work()).filePath(name)), "work " + name.toUtf8());
    }
    for (const QString& name : c.inProgram) {
      EXPECT_EQ(ReadAll(QDir(program()).filePath(name)), "program " + name.toUtf8());
    }
    // The program folder gains files only when the pair is made, and then it holds exactly the
    // two. In every other case it holds just what the case put there.
    EXPECT_EQ(Files(program()), c.from == From::kMade ? pair : c.inProgram);
    if (c.from == From::kMade) {
      // Loading the made files together checks that they form a usable certificate and key.
      EXPECT_NO_THROW(ClientPair::Load(settings.certFile, settings.keyFile, {}));
    }
  }
}

// When both names are absolute, the function reports no problem, changes neither name and creates
// nothing, even though neither file exists.
TEST_F(PrepareClientPairFilesTest, AbsoluteNamesAreLeftAlone) {
  FetchSettings settings;
  settings.certFile = QDir(work()).filePath(u"c.pem"_qs);
  settings.keyFile = QDir(work()).filePath(u"k.pem"_qs);
  const FetchSettings before = settings;
  EXPECT_EQ(PrepareClientPairFiles(settings, program()), u""_qs);
  EXPECT_EQ(settings.certFile, before.certFile);
  EXPECT_EQ(settings.keyFile, before.keyFile);
  EXPECT_EQ(Files(work()), QStringList());
  EXPECT_EQ(Files(program()), QStringList());
}

// Passes a program folder that does not exist. The reason must name that path, the folder must not
// be created, and keyFile must still point inside it.
TEST_F(PrepareClientPairFilesTest, AFolderThatCannotBeWrittenGivesTheReason) {
  FetchSettings settings;
  const QString missing = QDir(program()).filePath(u"missing"_qs);
  const QString problem = PrepareClientPairFiles(settings, missing);
  EXPECT_TRUE(problem.contains(missing)) << problem.toStdString();
  EXPECT_FALSE(QFileInfo::exists(missing));
  EXPECT_EQ(settings.keyFile, QDir(missing).filePath(u"01key.pem"_qs));
}

// Programs started together in an empty folder end up with one pair between them.
TEST_F(PrepareClientPairFilesTest, StartsTogetherMakeOnePair) {
  // Four threads call PrepareClientPairFiles at once on an empty program folder. Every call must
  // succeed, and the two files left must load as one pair.
  constexpr int kStarts = 4;
  std::vector<QString> problems(kStarts);
  std::vector<std::thread> starts;
  for (int i = 0; i < kStarts; ++i) {
    // i is captured by value and problems by reference. Each thread writes only its own slot, and
    // all threads are joined before the slots are read.
    starts.emplace_back([&, i] {
      FetchSettings settings;
      problems[i] = PrepareClientPairFiles(settings, program());
    });
  }
  for (std::thread& start : starts) start.join();
  for (const QString& problem : problems) EXPECT_EQ(problem, u""_qs);
  EXPECT_EQ(Files(program()), QStringList({u"01cert.pem"_qs, u"01key.pem"_qs}));
  EXPECT_NO_THROW(ClientPair::Load(QDir(program()).filePath(u"01cert.pem"_qs),
                                   QDir(program()).filePath(u"01key.pem"_qs), {}));
}

// A link or a pipe of a pair's name: in the working folder it is not taken for the pair, in the
// program folder it is named and never replaced; nothing is read or written through it.
TEST_F(PrepareClientPairFilesTest, ANameThatIsNoFileIsNeverTakenReplacedOrWaitedOn) {
  // The targets sit outside both folders, so the test can see whether anything was read or written
  // through a link.
  QTemporaryDir elsewhere;
  const QString outsideFile = elsewhere.filePath(u"key.pem"_qs);
  WriteFile(outsideFile, "mine");
  const QString pipe = elsewhere.filePath(u"pipe"_qs);
  // Creates a named pipe, which is not a regular file; opening it for reading would wait for a
  // writer.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString outsideFolder = elsewhere.filePath(u"folder"_qs);
  ASSERT_TRUE(QDir().mkdir(outsideFolder));
  const QString missing = elsewhere.filePath(u"missing.pem"_qs);

  // what is the kind of entry that the program-folder message must name for that case.
  const struct {
    const char* name;
    QString linkTo;  // empty: a pipe of the name itself
    QString what;
  } kCases[] = {
      {"a link to a pipe", pipe, u"символьная ссылка"_qs},
      {"a link to a file outside", outsideFile, u"символьная ссылка"_qs},
      {"a link to a folder", outsideFolder, u"символьная ссылка"_qs},
      {"a link to nothing", missing, u"символьная ссылка"_qs},
      {"a pipe", {}, u"именованный канал"_qs},
  };
  // Unlike Files(), this also lists links, pipes and system entries, so a pipe or dangling link
  // left by the previous case is removed by name.
  const auto clear = [](const QString& folder) {
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
      QFile::remove(dir.filePath(name));
    }
  };
  for (const auto& c : kCases) {
    // Each kind of entry is tried once in the working folder and once in the program folder.
    for (const bool inProgramFolder : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inProgramFolder ? " in the program folder" : " at work"));
      const Watchdog watchdog;
      clear(work());
      clear(program());
      const QString folder = inProgramFolder ? program() : work();
      const QByteArray key = QFile::encodeName(QDir(folder).filePath(u"01key.pem"_qs));
      if (c.linkTo.isEmpty()) {
        ASSERT_EQ(::mkfifo(key.constData(), 0600), 0);
      } else {
        ASSERT_EQ(::symlink(QFile::encodeName(c.linkTo).constData(), key.constData()), 0);
      }
      // At work, the working folder gets a real certificate next to the odd key, so a pair is
      // present there in name only. In the program folder case, no certificate exists anywhere.
      if (!inProgramFolder) WriteFile(QDir(work()).filePath(u"01cert.pem"_qs), "work cert");
      // lstat does not follow a link, so this records the inode of the link or pipe itself. The
      // same inode afterwards proves the name was not removed and made again.
      struct stat before {};
      ASSERT_EQ(::lstat(key.constData(), &before), 0);

      FetchSettings settings;
      const QString problem = PrepareClientPairFiles(settings, program());
      // In both placements the names end up pointing at the program folder.
      EXPECT_EQ(settings.certFile, QDir(program()).filePath(u"01cert.pem"_qs));
      EXPECT_EQ(settings.keyFile, QDir(program()).filePath(u"01key.pem"_qs));
      if (inProgramFolder) {
        // The expected message uses the program folder with native separators, and no certificate
        // may be made beside the odd key.
        EXPECT_EQ(problem, u"в папке "_qs + QDir::toNativeSeparators(program()) +
                               u" 01key.pem — "_qs + c.what + u", а не файл; он не заменяется"_qs);
        EXPECT_FALSE(QFileInfo::exists(QDir(program()).filePath(u"01cert.pem"_qs)));
      } else {
        // The program folder's own pair, made.
        EXPECT_EQ(problem, u""_qs);
        // The odd key at work is passed over, a fresh pair is made in the program folder, and the
        // working folder's certificate keeps its contents.
        EXPECT_EQ(Files(program()), QStringList({u"01cert.pem"_qs, u"01key.pem"_qs}));
        EXPECT_EQ(ReadAll(QDir(work()).filePath(u"01cert.pem"_qs)), "work cert");
      }

      struct stat after {};
      ASSERT_EQ(::lstat(key.constData(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino) << "the name still holds what it held";
      // These three checks show nothing went through a link: the outside file is unchanged, the
      // dangling target was not created, and the outside folder is still empty.
      EXPECT_EQ(ReadAll(outsideFile), "mine");
      EXPECT_FALSE(QFileInfo::exists(missing));
      EXPECT_EQ(QDir(outsideFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                QStringList());
    }
  }
}

using MakeSelfSignedPairTest = Folders;

// Makes a pair and checks the key file's permissions and the certificate's issuer, key type and
// size, signature, client-use flag and expiry.
TEST_F(MakeSelfSignedPairTest, WritesASelfSignedClientCertificateForTenYears) {
  const QString cert = QDir(program()).filePath(u"01cert.pem"_qs);
  const QString key = QDir(program()).filePath(u"01key.pem"_qs);
  MakeSelfSignedPair(cert, key);

  struct stat keyStatus {};
  ASSERT_EQ(stat(QFile::encodeName(key).constData(), &keyStatus), 0);
  // Masks off the file type bits, so only owner read and write may remain.
  EXPECT_EQ(keyStatus.st_mode & 0777, 0600u);

  const QByteArray certPem = ReadAll(cert);
  // COwned frees the BIO and the certificate when the test scope ends, on failure paths as well.
  const COwned<BIO, BIO_free> bio(BIO_new_mem_buf(certPem.constData(), int(certPem.size())));
  const COwned<X509, X509_free> x509(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  ASSERT_TRUE(x509);
  // Subject equal to issuer means the certificate names itself as its issuer.
  EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(x509.get()), X509_get_issuer_name(x509.get())), 0);
  EVP_PKEY* publicKey = X509_get0_pubkey(x509.get());
  EXPECT_EQ(EVP_PKEY_get_base_id(publicKey), EVP_PKEY_RSA);
  EXPECT_EQ(EVP_PKEY_get_bits(publicKey), 2048);
  // X509_verify returns 1 only when the signature checks against the given key.
  EXPECT_EQ(X509_verify(x509.get(), publicKey), 1);  // signed by its own key
  EXPECT_NE(X509_get_extended_key_usage(x509.get()) & XKU_SSL_CLIENT, 0u);
  int days = 0;
  int seconds = 0;
  // A null start time means now. For example, a notAfter of exactly 3650 days after making,
  // checked two seconds later, gives 3649 days and 86398 seconds, which is why both 3649 and 3650
  // are accepted.
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(x509.get())), 1);
  EXPECT_GE(days, 3649);
  EXPECT_LE(days, 3650);
  EXPECT_NO_THROW(ClientPair::Load(cert, key, {}));
}

// Whichever of the two files already exists, MakeSelfSignedPair throws HarvestError. The existing
// file must remain the only file, with its contents unchanged.
TEST_F(MakeSelfSignedPairTest, NeverReplacesAFileAndLeavesNothingHalfMade) {
  struct Case {
    const char* what;
    QString existing;
  };
  const Case cases[] = {{"certificate exists", u"01cert.pem"_qs}, {"key exists", u"01key.pem"_qs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& name : Files(program())) QFile::remove(QDir(program()).filePath(name));
    WriteFile(QDir(program()).filePath(c.existing), "mine");
    EXPECT_THROW(MakeSelfSignedPair(QDir(program()).filePath(u"01cert.pem"_qs),
                                    QDir(program()).filePath(u"01key.pem"_qs)),
                 HarvestError);
    EXPECT_EQ(Files(program()), QStringList{c.existing});
    EXPECT_EQ(ReadAll(QDir(program()).filePath(c.existing)), "mine");
  }
}

// ---------------------------------------------------------------------------------------------
// In a run

// An https server that asks every client for a certificate and takes any; one page.
class AskingServer {
 public:
  // The server requires a client certificate but accepts any issuer. clientSubjects() is read
  // later to see what each run presented.
  AskingServer()
      : server_(
            [](httplib::Server& server) {
              server.Get("/", [](const httplib::Request&, httplib::Response& response) {
                response.set_content("<title>TLS</title>+7 (495) 123-45-67", "text/html");
              });
            },
            LocalHttpsServer::ClientCertificate::kRequiredAnyIssuer) {}
  LocalHttpsServer& server() { return server_; }

 private:
  LocalHttpsServer server_;
};

// The run with the program's own names for the pair, its program folder and working folder
// apart.
class PairInTheRun : public testing::Test {
 protected:
  // The pair names are relative, so they are looked up first in work_. work_ is empty, so the
  // lookup must go on to harness_.folder(). work_ is declared after harness_, so it is made after
  // the harness and removed before it.
  PairInTheRun() {
    harness_.settings.fetch.certFile = u"01cert.pem"_qs;
    harness_.settings.fetch.keyFile = u"01key.pem"_qs;
    QDir::setCurrent(work_.path());  // after the harness, which works in the program folder
  }
  ~PairInTheRun() override { QDir::setCurrent(QDir::tempPath()); }

  RunHarness harness_;
  QTemporaryDir work_;
};

// The first run has to make the pair and the second has to find it. Each run must find the page's
// one phone number and log no line containing the filtered marker.
TEST_F(PairInTheRun, MadeInTheProgramFolderAtTheFirstRunAndPresented) {
  AskingServer https;
  const QString cert = QDir(harness_.folder()).filePath(u"01cert.pem"_qs);
  for (int run = 0; run < 2; ++run) {
    RecordingView view({https.server().url(u"/"_qs)});
    harness_.Run(view);
    EXPECT_EQ(PhoneLists(harness_.table), QStringList{u"+7 (495) 123-45-67"_qs}) << run;
    EXPECT_EQ(view.UnstampedLog().filter(u"Ошибка"_qs), QStringList()) << run;
  }
  // The second run found the first run's pair and presented it again.
  EXPECT_EQ(
      https.server().clientSubjects(),
      std::vector<QString>({u"CN=phone-harvester client"_qs, u"CN=phone-harvester client"_qs}));
  EXPECT_TRUE(QFileInfo::exists(cert));
  // The working folder gains no .pem file from either run.
  EXPECT_EQ(QDir(work_.path()).entryList({u"*.pem"_qs}, QDir::Files), QStringList());
}

// A certificate with no key in the program folder blocks making a pair. The run must report this
// once, fail the https site, still read the http site, and leave the lone file as it was.
TEST_F(PairInTheRun, APairItCannotMakeIsOneLogLineAndOnlyHttpsFails) {
  WriteFile(QDir(harness_.folder()).filePath(u"01cert.pem"_qs), "half a pair");
  AskingServer https;
  LocalHttpServer http([](httplib::Server& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<title>HTTP</title>8 (916) 123-45-67", "text/html");
    });
  });
  RecordingView view({https.server().url(u"/"_qs), http.url(u"/"_qs)});
  harness_.Run(view);

  const QStringList log = view.UnstampedLog();
  // Asserted first so that log[1] and log[2] exist before they are read.
  ASSERT_GE(log.size(), 3);
  EXPECT_EQ(log[1], u"Ошибка: клиентский сертификат не создан: в папке "_qs +
                        QDir::toNativeSeparators(harness_.folder()) +
                        u" есть 01cert.pem, но нет 01key.pem; файл не заменяется; сайты https "
                        u"загружаться не будут"_qs);
  EXPECT_EQ(log[2], u"Запускаем поиск телефонов по списку ссылок"_qs);
  // Exactly two lines carry the marker: the pair line checked above and the https site's failure.
  EXPECT_EQ(log.filter(u"Ошибка"_qs).size(), 2);  // that line, and the https site's failure
  EXPECT_EQ(PhoneLists(harness_.table), QStringList({u""_qs, u"8 (916) 123-45-67"_qs}));
  EXPECT_EQ(ReadAll(QDir(harness_.folder()).filePath(u"01cert.pem"_qs)), "half a pair");
  // With no pair loaded, the server never received a client certificate.
  EXPECT_TRUE(https.server().clientSubjects().empty());
}

}  // namespace
