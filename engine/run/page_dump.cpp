#include "run/page_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors.h"
#include "support/safe_open.h"

namespace page_dump {
namespace {

HarvestError WriteError(const QString& path, const QString& reason) {
  return HarvestError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, reason));
}

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

QString FileName() { return QStringLiteral("page.html"); }

// An existing file is overwritten in place and then cut to length: truncating it first would
// make the file system free its blocks and allocate them again, which costs far more than the
// write. Anything else of the name (a link, a pipe) is replaced by a file, never written through.
void Write(const QString& path, QByteArrayView bytes) {
  safe_open::Opened file = safe_open::Open(path, O_RDWR | O_CREAT, 0666);
  if (!file.ok() && file.what() == safe_open::What::kRegularFile) {
    file = safe_open::Open(path, O_WRONLY);  // a file that may be written but not read
  }
  if (!file.ok()) {
    if (file.what() == safe_open::What::kRegularFile || file.what() == safe_open::What::kMissing ||
        file.what() == safe_open::What::kFolder) {
      throw WriteError(path, file.Reason());
    }
    QString reason;
    if (!safe_open::Replace(path, bytes, &reason)) throw WriteError(path, reason);
    return;
  }
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t written =
        ::pwrite(file.fd(), bytes.data() + done, size_t(bytes.size() - done), off_t(done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw WriteError(path, SystemReason(written < 0 ? errno : ENOSPC));
    done += written;
  }
  if (::ftruncate(file.fd(), off_t(bytes.size())) != 0) throw WriteError(path, SystemReason(errno));
  if (::close(file.Release()) != 0) throw WriteError(path, SystemReason(errno));
}

}  // namespace page_dump
