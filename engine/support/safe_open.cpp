/*
 * Opens files by name with O_NOFOLLOW and O_NONBLOCK, and keeps the descriptor only when fstat
 * shows a regular file; otherwise Opened records what the name was and the system's error.
 * ReadWhole and Replace build on Open and WriteAt. Replace writes a randomly named file beside the
 * target, syncs it, renames it over the target, then syncs the folder so that the rename survives
 * a power cut. Opened owns its descriptor: a move hands it over and leaves -1 behind, so only the
 * holder closes it.
 */
#include "support/safe_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <utility>

namespace safe_open {
namespace {

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Anything that is not a regular file, link, folder or FIFO (a device or a socket) falls to
// kSpecial.
What WhatOf(mode_t mode) {
  if (S_ISREG(mode)) return What::kRegularFile;
  if (S_ISLNK(mode)) return What::kLink;
  if (S_ISDIR(mode)) return What::kFolder;
  if (S_ISFIFO(mode)) return What::kPipe;
  return What::kSpecial;
}

// What the name itself is, its link not followed.
What WhatIsAt(const QByteArray& name) {
  struct stat status {};
  // A failed lstat reads as kMissing, whatever the error was.
  if (::lstat(name.constData(), &status) != 0) return What::kMissing;
  return WhatOf(status.st_mode);
}

}  // namespace

QString Describe(What what) {
  switch (what) {
    case What::kRegularFile:
    case What::kMissing:
      return {};
    case What::kLink:
      return QStringLiteral("символьная ссылка");
    case What::kFolder:
      return QStringLiteral("папка");
    case What::kPipe:
      return QStringLiteral("именованный канал");
    case What::kSpecial:
      return QStringLiteral("устройство или сокет");
  }
  // Reached only for a value outside the enumerators, since the switch names all six.
  return {};
}

// The source is left with -1, so its destructor closes nothing.
Opened::Opened(Opened&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), what_(other.what_), error_(other.error_) {}

Opened& Opened::operator=(Opened&& other) noexcept {
  if (this != &other) {
    // The descriptor held before is closed first so that it does not leak; the self-move check
    // keeps a descriptor from being closed and then kept.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    what_ = other.what_;
    error_ = other.error_;
  }
  return *this;
}

Opened::~Opened() {
  if (fd_ >= 0) ::close(fd_);
}

// After this the destructor sees -1 and leaves the descriptor to the caller.
int Opened::Release() { return std::exchange(fd_, -1); }

QString Opened::Reason() const {
  if (ok()) return {};
  if (what_ != What::kRegularFile && what_ != What::kMissing) {
    return QStringLiteral("это ") + Describe(what_) + QStringLiteral(", а не файл");
  }
  // A default Opened (kMissing, error 0) reports ENOENT, "No such file or directory".
  return SystemReason(error_ != 0 ? error_ : ENOENT);
}

Opened Open(const QString& path, int flags, mode_t mode) {
  const QByteArray name = QFile::encodeName(path);
  Opened opened;
  // O_NONBLOCK: a pipe without a writer (or, for writing, without a reader) answers at once
  // instead of holding the call; a device does not wait for its carrier.
  int fd;
  do {
    fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // errno is saved before lstat can overwrite it.
    opened.error_ = errno;
    // ELOOP for a link, EISDIR for a folder opened to write, ENXIO for a pipe without a reader:
    // the name says which.
    opened.what_ = WhatIsAt(name);
    return opened;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    opened.error_ = errno;
    // The name did open, so the fstat error is reported as for a regular file, and Reason gives
    // the system's reason.
    opened.what_ = What::kRegularFile;
    ::close(fd);
    return opened;
  }
  opened.what_ = WhatOf(status.st_mode);
  if (opened.what_ != What::kRegularFile) {
    ::close(fd);
    return opened;
  }
  const int statusFlags = ::fcntl(fd, F_GETFL);
  // Clears O_NONBLOCK, so reads and writes on the kept descriptor wait as usual.
  if (statusFlags >= 0) ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
  opened.fd_ = fd;
  return opened;
}

WholeRead ReadWhole(const QString& path) {
  WholeRead read;
  const Opened file = Open(path, O_RDONLY);
  read.what = file.what();
  if (!file.ok()) {
    read.reason = file.Reason();
    return read;
  }
  struct stat status {};
  // Reserving the size from fstat spares regrowth; the loop still reads to end of file, so a file
  // that grows or shrinks meanwhile is read as it is then.
  if (::fstat(file.fd(), &status) == 0 && status.st_size > 0) {
    read.bytes.reserve(qsizetype(status.st_size));
  }
  char piece[64 * 1024];
  while (true) {
    const ssize_t got = ::read(file.fd(), piece, sizeof piece);
    if (got < 0) {
      if (errno == EINTR) continue;
      read.reason = SystemReason(errno);
      // On a read error no partial bytes are returned beside ok false.
      read.bytes.clear();
      return read;
    }
    if (got == 0) break;
    read.bytes.append(piece, got);
  }
  read.ok = true;
  return read;
}

bool Replace(const QString& path, QByteArrayView bytes, QString* reason) {
  const QFileInfo info(path);
  const QString folder = info.path();
  // For "/data/log.txt", temporary names read "/data/log.txt.tmp-" followed by a random number in
  // hex.
  const QString prefix = info.filePath() + QStringLiteral(".tmp-");
  // A name of its own beside the file: made exclusively, so nothing of that name is written
  // through either.
  constexpr int kNameTries = 100;
  QString temporary;
  int fd = -1;
  for (int i = 0; i < kNameTries && fd < 0; ++i) {
    temporary = prefix + QString::number(QRandomGenerator::global()->generate(), 16);
    do {
      fd = ::open(QFile::encodeName(temporary).constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    // Only a taken name (EEXIST) is worth trying another name for; any other error stops the
    // search at once.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *reason = SystemReason(errno);
    return false;
  }
  const QByteArray temporaryName = QFile::encodeName(temporary);
  // Each step runs only while error is 0, so the first failure is the one reported; the file is
  // closed either way.
  int error = WriteAt(fd, bytes, 0);
  if (error == 0 && ::fdatasync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
    error = errno;
  }
  // The temporary name is removed, also when only the rename failed, so nothing is left beside the
  // file.
  if (error != 0) {
    ::unlink(temporaryName.constData());
    *reason = SystemReason(error);
    return false;
  }
  // Makes the rename itself durable.
  SyncFolder(folder);
  return true;
}

int WriteAt(int fd, QByteArrayView bytes, qint64 offset) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    // pwrite leaves the file offset as it was, so offset + done tracks the position.
    const ssize_t written = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write of zero bytes would make the loop spin forever, so it is reported as EIO.
    if (written == 0) return EIO;
    done += written;
  }
  return 0;
}

void SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: a folder that cannot be opened is skipped.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace safe_open
