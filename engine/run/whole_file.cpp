#include "run/whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

}  // namespace whole_file
