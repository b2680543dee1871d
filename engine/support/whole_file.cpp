#include "support/whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace whole_file {
namespace {

// Unbuffered, so each write reaches the system at once: a short write is followed by another
// for the rest, which then fails with the system's reason (with Qt's buffer in between, the
// reason of a short write is lost and shows as "Unknown error").
bool WriteAll(QFileDevice& file, const QByteArray& bytes, QString* reason) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
    if (written <= 0) {
      *reason = file.errorString();
      return false;
    }
    done += written;
  }
  return true;
}

// A device or a pipe cannot be replaced by renaming a file over it, and as root the rename
// would succeed and put a plain file in the device's place.
bool IsDeviceOrPipe(const QString& path) {
  const QFileInfo info(path);
  return info.exists() && !info.isFile() && !info.isDir();
}

}  // namespace

bool Write(const QString& path, const QByteArray& bytes, QString* reason) {
  if (IsDeviceOrPipe(path)) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
      *reason = file.errorString();
      return false;
    }
    return WriteAll(file, bytes, reason);
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    *reason = file.errorString();
    return false;
  }
  if (!WriteAll(file, bytes, reason)) return false;  // the destructor discards the temporary file
  if (!file.commit()) {
    *reason = file.errorString();
    return false;
  }
  return true;
}

NewFile WriteNew(const QString& path, const QByteArray& bytes, QString* reason) {
  if (QFileInfo::exists(path)) return NewFile::kAlreadyThere;
  QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
  if (!temporary.open()) {
    *reason = temporary.errorString();
    return NewFile::kFailed;
  }
  // A temporary file is its owner's alone; the file it becomes is an ordinary one.
  temporary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                           QFile::ReadOther);
  if (!WriteAll(temporary, bytes, reason)) return NewFile::kFailed;
  if (!temporary.flush()) {
    *reason = temporary.errorString();
    return NewFile::kFailed;
  }
  // A hard link puts the whole file in place at once and fails when the name is taken; the
  // temporary name goes with the temporary file.
  const QByteArray from = QFile::encodeName(temporary.fileName());
  const QByteArray to = QFile::encodeName(path);
  if (::link(from.constData(), to.constData()) == 0) return NewFile::kWritten;
  if (errno == EEXIST) return NewFile::kAlreadyThere;
  *reason = QString::fromLocal8Bit(std::strerror(errno));
  return NewFile::kFailed;
}

}  // namespace whole_file
