/*
 * Sets up one QCoreApplication for the process and a temporary program folder, runs a TScraper to
 * its end inside a local event loop, and reads back the log file it wrote. Run hands resumeFrom to
 * the request once, keeps the worker until the next Run replaces it, and copies its results into
 * table.
 */
#include "support/run_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/local_servers.h"

void EnsureCoreApplication() {
  if (QCoreApplication::instance()) return;
  // Static because QCoreApplication requires argc and argv to stay valid for its whole lifetime.
  static int argc = 1;
  static char name[] = "phone-harvester-tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);  // lives for the whole test program
}

RunHarness::RunHarness() {
  EnsureCoreApplication();
  // Relative paths the run writes land in the temporary folder.
  QDir::setCurrent(folder_.path());
  settings.programFolder = folder_.path();
  settings.fetch.inactivityTimeoutSeconds = 5;
  settings.fetch.caBundle = TestPki::Get().caFile;
  settings.fetch.certFile = TestPki::Get().clientCertFile;
  settings.fetch.keyFile = TestPki::Get().clientKeyFile;
}

void RunHarness::WriteMarkers(const QByteArray& bytes) const {
  QFile file(folder_.path() + QStringLiteral("/prioritymarkers.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

TScraper& RunHarness::Run(RecordingView& view) {
  RunRequest request{view.urls, view.pageLimit, settings};
  // The journal goes to this run only; resumeFrom is left empty, so a later Run starts fresh
  // unless the test sets it again.
  request.resumeFrom = std::exchange(resumeFrom, std::nullopt);
  scraper_ = std::make_unique<TScraper>(std::move(request));
  view.ListenTo(*scraper_);
  // The test's thread serves its own timers meanwhile (a stop or a pause at a given moment).
  QEventLoop loop;
  QObject::connect(scraper_.get(), &QThread::finished, &loop, &QEventLoop::quit);
  // A run that hangs fails the test instead of the whole suite.
  QTimer::singleShot(60000, &loop, [&] {
    ADD_FAILURE() << "the run did not end within 60 s";
    // Stop only asks the run to end; the loop still quits on finished.
    scraper_->Control().Stop();
  });
  scraper_->start();
  loop.exec();
  // Waiting after finished makes sure the thread has returned before its results are read.
  scraper_->wait();
  table = scraper_->Results();
  return *scraper_;
}

QString RunHarness::LogFileName() const {
  const QStringList logs = QDir(folder_.path()).entryList({QStringLiteral("log-*.txt")}, QDir::Files);
  // No log file, or more than one, gives an empty name, which LogFileBytes turns into empty bytes.
  return logs.size() == 1 ? logs.first() : QString();
}

QByteArray RunHarness::LogFileBytes() const {
  const QString name = LogFileName();
  if (name.isEmpty()) return {};
  QFile file(folder_.path() + QLatin1Char('/') + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}
