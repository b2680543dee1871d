// "page.html": written whole, replacing a longer file, and a failure names the path; a link or
// a pipe of its name is replaced by a file, never written through or waited on.

#include "run/page_dump.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "errors.h"
#include "support/qt_print.h"
#include "support/file_kind.h"
#include "support/watchdog.h"

namespace {

// A file that cannot be opened reads as a marker text rather than an error, so a failed read shows
// in the expectation's output instead of ending the test.
QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writing the short page after the long one shows that the old file is truncated, not overwritten
// in place. The last write shows that an empty page leaves an empty file.
TEST(PageDump, ReplacesTheWholeFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(page_dump::FileName());
  page_dump::Write(path, "a much longer first page");
  page_dump::Write(path, "short");
  EXPECT_EQ(Read(path), "short");
  page_dump::Write(path, "");
  EXPECT_EQ(Read(path), "");
}

TEST(PageDump, AFileThatCannotBeWrittenNamesItsPath) {
  QTemporaryDir dir;
  // There are two paths that cannot take a file: the temporary directory itself, and a path whose
  // parent folder "missing" was never created.
  for (const QString& path : {dir.path(), dir.filePath("missing/page.html")}) {
    try {
      page_dump::Write(path, "x");
      // This line is reached only when Write returns normally, and that counts as a failure for
      // this path.
      ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const HarvestError& error) {
      // Only the prefix up to ": " is pinned down. The system's reason that follows it varies and
      // is not checked.
      EXPECT_TRUE(error.message().startsWith("Не удалось записать файл " + path + ": "))
          << error.message().toStdString();
    }
  }
}

TEST(PageDump, WhatIsNoFileIsReplacedByOneNeverWrittenThrough) {
  QTemporaryDir elsewhere;
  const QString outsideFile = elsewhere.filePath("mine.html");
  {
    // The inner block closes the file, so "mine" is on disk before any case runs and can be
    // compared after each one.
    QFile file(outsideFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
  }
  const QString pipe = elsewhere.filePath("pipe");
  // This FIFO lies outside the work folder, as a link target. Opening a FIFO for writing blocks
  // until a reader appears, so writing through the link would hang.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString outsideFolder = elsewhere.filePath("folder");
  ASSERT_TRUE(QDir().mkdir(outsideFolder));

  const struct {
    const char* name;
    QString linkTo;  // empty: a pipe of the name itself
  } kCases[] = {
      {"a link to a pipe", pipe},
      {"a link to a file outside", outsideFile},
      {"a link to a folder", outsideFolder},
      {"a link to nothing", elsewhere.filePath("missing.html")},
      {"a pipe", {}},
  };
  // Each case gets a fresh work folder, so the page name starts as just the link or the pipe.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Watchdog watchdog;
    QTemporaryDir work;
    const QString path = work.filePath(page_dump::FileName());
    const QByteArray name = QFile::encodeName(path);
    // An empty linkTo marks the case where the page name itself is made a FIFO instead of a link.
    if (c.linkTo.isEmpty()) {
      ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    } else {
      ASSERT_EQ(::symlink(QFile::encodeName(c.linkTo).constData(), name.constData()), 0);
    }

    page_dump::Write(path, "page text");
    EXPECT_EQ(KindAt(path), 'f');
    EXPECT_EQ(Read(path), "page text");
    // Hidden and System entries are listed too, so a leftover dot-named temporary file or a
    // special file would appear beside the page.
    EXPECT_EQ(QDir(work.path())
                  .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{page_dump::FileName()})
        << "no temporary file is left";
    // Written again, in place.
    page_dump::Write(path, "next");
    EXPECT_EQ(Read(path), "next");

    // After both writes, no link target may have changed: the outside file keeps "mine", the pipe
    // is still a pipe, the folder is still empty and the dangling target still does not exist.
    EXPECT_EQ(Read(outsideFile), "mine");
    EXPECT_EQ(KindAt(pipe), 'p');
    EXPECT_EQ(QDir(outsideFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(KindAt(elsewhere.filePath("missing.html")), '-');
  }
}

}  // namespace
