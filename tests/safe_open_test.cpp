// Opening the files of the program's folders: a symbolic link is never followed and a pipe never
// waited on, whatever the open asks for; a name is replaced by a new file, never written
// through; and the log file passes over a name that something of any kind has.

#include "support/safe_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "run/log_file.h"
#include "support/qt_print.h"
#include "support/file_kind.h"
#include "support/watchdog.h"

namespace {

using safe_open::What;

// Reads the whole file, or gives the text "<unreadable>" when it cannot be opened, so a failed
// open never matches an expected content such as an empty one.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// An ASSERT here returns only from this helper, not from the test, so a failed write shows up as a
// failure of a later check.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// A folder of names of every kind, and outside it the things its links point to.
class SafeOpenTest : public testing::Test {
 protected:
  // Tests print int(kind) and build names from it, so the order here fixes those numbers: kFile is
  // 0 and kLinkToNothing is 3.
  enum class Name {
    kFile,
    kMissing,
    kLinkToFile,
    kLinkToNothing,
    kLinkToPipe,
    kPipe,
    kFolder,
    kLinkToFolder
  };

  // Builds the targets that links point to: a file holding "mine", a pipe and an empty folder.
  // "missing.txt" is never made, so that kLinkToNothing dangles.
  SafeOpenTest() {
    WriteFile(outsideFile(), "mine");
    MakePipe(outside_.filePath("pipe"));
    EXPECT_TRUE(QDir().mkdir(outside_.filePath("folder")));
  }

  QString outsideFile() const { return outside_.filePath("mine.txt"); }
  QString outsidePipe() const { return outside_.filePath("pipe"); }
  QString outsideFolder() const { return outside_.filePath("folder"); }
  QString outsideMissing() const { return outside_.filePath("missing.txt"); }

  // Mode 0600 is read and write for the owner only; a failure ends only this helper.
  static void MakePipe(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
  }
  // symlink does not need the target to exist, which is what lets kLinkToNothing point at
  // "missing.txt".
  static void MakeLink(const QString& target, const QString& path) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
              0);
  }

  // Makes name in the folder as the given kind; returns its path.
  QString Make(const QString& name, Name kind) const {
    // Every name is made inside folder_; kMissing only returns the path, with nothing behind it.
    const QString path = folder_.filePath(name);
    switch (kind) {
      case Name::kFile:
        WriteFile(path, "in the folder");
        break;
      case Name::kMissing:
        break;
      case Name::kLinkToFile:
        MakeLink(outsideFile(), path);
        break;
      case Name::kLinkToNothing:
        MakeLink(outsideMissing(), path);
        break;
      case Name::kLinkToPipe:
        MakeLink(outsidePipe(), path);
        break;
      case Name::kPipe:
        MakePipe(path);
        break;
      case Name::kFolder:
        EXPECT_TRUE(QDir().mkdir(path));
        break;
      case Name::kLinkToFolder:
        MakeLink(outsideFolder(), path);
        break;
    }
    return path;
  }

  // Nothing outside was written, made or waited on.
  void ExpectOutsideUntouched() const {
    EXPECT_EQ(Contents(outsideFile()), "mine");
    // The pipe is checked only by its kind, because opening it to read would block until a writer
    // comes.
    EXPECT_EQ(KindAt(outsidePipe()), 'p');
    // A create that went through a dangling link would have made this file.
    EXPECT_EQ(KindAt(outsideMissing()), '-');
    EXPECT_EQ(QDir(outsideFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
  }

  // QDir::System and QDir::Hidden are added so that pipes, dangling links and dot-named temporary
  // files are also listed; the list is sorted by name.
  QStringList FolderNames() const {
    return QDir(folder_.path())
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                   QDir::Name);
  }

  // Two separate temporary folders, so nothing inside folder_ can be mistaken for an outside
  // target.
  QTemporaryDir folder_;
  QTemporaryDir outside_;
};

TEST_F(SafeOpenTest, OpensRegularFilesAloneAndReturnsAtOnce) {
  const Watchdog watchdog;
  const struct {
    const char* name;
    Name kind;
    What what;
  } kNames[] = {
      {"a file", Name::kFile, What::kRegularFile},
      {"nothing", Name::kMissing, What::kMissing},
      {"a link to a file", Name::kLinkToFile, What::kLink},
      {"a link to nothing", Name::kLinkToNothing, What::kLink},
      {"a link to a pipe", Name::kLinkToPipe, What::kLink},
      {"a pipe", Name::kPipe, What::kPipe},
      {"a folder", Name::kFolder, What::kFolder},
      {"a link to a folder", Name::kLinkToFolder, What::kLink},
  };
  const struct {
    const char* name;
    int flags;
  } kOpens[] = {
      {"read", O_RDONLY},           {"write", O_WRONLY},
      {"read and write", O_RDWR},   {"append", O_WRONLY | O_APPEND},
      {"create", O_RDWR | O_CREAT},
  };
  // Each of the 8 kinds is opened with each of the 5 modes, 40 in all, and each one gets a fresh
  // name. A file made by one create therefore never changes the next case.
  int made = 0;
  for (const auto& name : kNames) {
    for (const auto& open : kOpens) {
      SCOPED_TRACE(std::string(name.name) + ", " + open.name);
      const QString path = Make(QStringLiteral("name-%1").arg(made++), name.kind);
      const safe_open::Opened opened = safe_open::Open(path, open.flags);
      // Only a missing name opened with O_CREAT makes a file. For example, "nothing, create" must
      // succeed as kRegularFile, while "nothing, write" fails with ENOENT.
      const bool created = name.kind == Name::kMissing && (open.flags & O_CREAT);
      // Only a real file or a newly made one opens. A link is refused even when it points to a
      // file.
      EXPECT_EQ(opened.ok(), name.kind == Name::kFile || created);
      EXPECT_EQ(opened.what(), created ? What::kRegularFile : name.what);
      if (opened.ok()) {
        // The descriptor kept blocks as any other, and is not handed to a program started.
        EXPECT_EQ(::fcntl(opened.fd(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(opened.fd(), F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_TRUE(opened.Reason().isEmpty());
      } else if (name.what != What::kMissing) {
        // For a refused kind, the reason names it through Describe, not through the error code.
        EXPECT_EQ(opened.Reason(), "это " + safe_open::Describe(name.what) + ", а не файл");
      } else {
        EXPECT_EQ(opened.error(), ENOENT);
      }
    }
  }
  ExpectOutsideUntouched();
}

TEST_F(SafeOpenTest, ANameTakenIsRefusedToAnExclusiveCreate) {
  const Watchdog watchdog;
  // O_EXCL fails with EEXIST even on a dangling link, so its missing target is never created.
  for (const Name kind : {Name::kFile, Name::kLinkToNothing, Name::kLinkToPipe, Name::kPipe}) {
    // int(kind) keeps these names apart: 0, 3, 4 and 5.
    const QString path = Make(QStringLiteral("taken-%1").arg(int(kind)), kind);
    const safe_open::Opened opened = safe_open::Open(path, O_WRONLY | O_CREAT | O_EXCL);
    EXPECT_FALSE(opened.ok()) << int(kind);
    EXPECT_EQ(opened.error(), EEXIST) << int(kind);
  }
  ExpectOutsideUntouched();
}

TEST_F(SafeOpenTest, ReadWholeReadsAFileAndNothingElse) {
  const Watchdog watchdog;
  const safe_open::WholeRead file = safe_open::ReadWhole(Make("file", Name::kFile));
  EXPECT_TRUE(file.ok);
  EXPECT_EQ(file.bytes, "in the folder");
  // A link is refused even when its target is a readable file. The bytes stay empty rather than
  // partly read.
  for (const Name kind : {Name::kLinkToFile, Name::kLinkToPipe, Name::kPipe, Name::kFolder}) {
    const safe_open::WholeRead read =
        safe_open::ReadWhole(Make(QStringLiteral("other-%1").arg(int(kind)), kind));
    EXPECT_FALSE(read.ok) << int(kind);
    EXPECT_TRUE(read.bytes.isEmpty()) << int(kind);
    EXPECT_TRUE(read.reason.endsWith(", а не файл")) << read.reason.toStdString();
  }
  // A missing name is told apart by what, not by a reason text.
  const safe_open::WholeRead missing = safe_open::ReadWhole(folder_.filePath("missing"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.what, What::kMissing);
}

TEST_F(SafeOpenTest, ReplacePutsAFileInPlaceOfTheNameNeverWritingThroughIt) {
  const Watchdog watchdog;
  // Every kind reuses the name "replaced", which the remove at the end of each pass clears. A
  // folder is checked on its own below.
  for (const Name kind : {Name::kFile, Name::kMissing, Name::kLinkToFile, Name::kLinkToNothing,
                          Name::kLinkToPipe, Name::kPipe, Name::kLinkToFolder}) {
    SCOPED_TRACE(int(kind));
    const QString path = Make("replaced", kind);
    QString reason;
    EXPECT_TRUE(safe_open::Replace(path, "new", &reason)) << reason.toStdString();
    // Even for a link, the name now holds a regular file. The link's target is left as it was,
    // which ExpectOutsideUntouched checks at the end.
    EXPECT_EQ(KindAt(path), 'f');
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(FolderNames(), QStringList{"replaced"}) << "no temporary file is left";
    QFile::remove(path);
  }
  // A folder is never replaced, and a missing folder holds nothing new.
  const QString folder = Make("folder", Name::kFolder);
  // The second path's parent folder does not exist, so no file can be made in it.
  for (const QString& path : {folder, folder_.filePath("missing/file")}) {
    QString reason;
    EXPECT_FALSE(safe_open::Replace(path, "new", &reason));
    EXPECT_FALSE(reason.isEmpty());
  }
  EXPECT_EQ(KindAt(folder), 'd');
  EXPECT_EQ(FolderNames(), QStringList{"folder"}) << "no temporary file is left";
  ExpectOutsideUntouched();
}

// The log file takes the next name from the tick count on when something has its name: a link
// of any kind or a pipe is passed over like a file, never written through or waited on.
TEST_F(SafeOpenTest, TheLogFilePassesOverANameTakenByAnything) {
  const Watchdog watchdog;
  for (const Name kind : {Name::kFile, Name::kLinkToFile, Name::kLinkToNothing, Name::kLinkToPipe,
                          Name::kPipe, Name::kFolder, Name::kLinkToFolder}) {
    SCOPED_TRACE(int(kind));
    // Empties the folder between kinds. QDir::remove deletes a link itself, not its target, but it
    // cannot remove a folder, hence the rmdir on the next line.
    for (const QString& name : FolderNames()) QDir(folder_.path()).remove(name);
    QDir(folder_.path()).rmdir(log_file::FileName(700));
    // Takes the name for tick count 700, so the writer has to move on to 701.
    const QString taken = Make(log_file::FileName(700), kind);
    // The kind is read before the writer runs, so the check afterwards shows that the taken name
    // was neither written through nor replaced.
    const char takenKind = KindAt(taken);

    // The writer starts from tick count 700, the same count whose name was just taken.
    log_file::Writer writer(folder_.path(), 700);
    writer.Append({QStringLiteral("строка")});
    const log_file::Saved saved = writer.Close();
    EXPECT_TRUE(saved.written) << saved.closingText.toStdString();
    EXPECT_EQ(saved.closingText, "Работа завершена, лог записан в " + log_file::FileName(701));
    EXPECT_TRUE(Contents(folder_.filePath(log_file::FileName(701))).startsWith("\xF1\xF2\xF0"));
    EXPECT_EQ(KindAt(taken), takenKind);
    ExpectOutsideUntouched();
  }
}

}  // namespace
