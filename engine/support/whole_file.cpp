#include "support/whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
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

// The mode that open(2) gives a new file asked for with 0666: the umask takes its bits away. The
// umask is read from /proc, as umask(2) would change it for every thread while it is read.
mode_t NewFileMode() {
  mode_t mask = 022;
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("Umask:")) mask = line.mid(6).trimmed().toUInt(nullptr, 8);
    }
  }
  return 0666 & ~mask;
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
  // A temporary file is its owner's alone; the file it becomes is an ordinary one, as Write
  // makes it.
  ::fchmod(temporary.handle(), NewFileMode());
  // The temporary file is open buffered; the bytes go through an unbuffered device on the same
  // descriptor, so that a failed write keeps its reason (see WriteAll).
  QFile unbuffered;
  if (!unbuffered.open(temporary.handle(), QIODevice::WriteOnly | QIODevice::Unbuffered,
                       QFileDevice::DontCloseHandle)) {
    *reason = unbuffered.errorString();
    return NewFile::kFailed;
  }
  if (!WriteAll(unbuffered, bytes, reason)) return NewFile::kFailed;
  // On disk before it has its name, as Write's file is before it replaces the old one: a power
  // cut leaves no empty file under the name.
  ::fsync(temporary.handle());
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
