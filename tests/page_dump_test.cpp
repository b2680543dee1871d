// "page.html": written whole, replacing a longer file, and a failure names the path.

#include "run/page_dump.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include "errors.h"
#include "support/qt_print.h"

namespace {

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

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
  for (const QString& path : {dir.path(), dir.filePath("missing/page.html")}) {
    try {
      page_dump::Write(path, "x");
      ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const HarvestError& error) {
      EXPECT_TRUE(error.message().startsWith("Не удалось записать файл " + path + ": "))
          << error.message().toStdString();
    }
  }
}

}  // namespace
