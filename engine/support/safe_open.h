#pragma once
// Opening a regular file in a folder without following a symbolic link or blocking: for the
// files the program keeps in its own folders (journals, log files, page.html, the marker file,
// the client pair), where a name may have been taken by a link to a file elsewhere, a folder,
// or a pipe that would hold open() until some other program opens its other end.
//
//   Open      opens the file of a name, refusing (at once) whatever is not a regular file
//   ReadWhole the bytes of such a file
//   Replace   a new regular file in place of a name, never written through what is there
//   WriteAt, SyncFolder   the durable writes of such files

#include <sys/types.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace safe_open {

// What a name in a folder turned out to be.
enum class What {
  kRegularFile,
  kMissing,
  kLink,  // a symbolic link, whatever it points to (or nothing)
  kFolder,
  kPipe,
  kSpecial  // a device or a socket
};

// "символьная ссылка", "папка", "именованный канал", "устройство или сокет"; "" for a regular
// file or a missing one.
QString Describe(What what);

// An open file descriptor, closed with the object; or, when the open was refused, what the
// name was and why.
class Opened {
 public:
  Opened() = default;
  Opened(Opened&& other) noexcept;
  Opened& operator=(Opened&& other) noexcept;
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  ~Opened();

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Hands the descriptor over: the caller closes it.
  int Release();

  // What the name is: kRegularFile when opened, or when the system refused a regular file.
  What what() const { return what_; }
  // The system's error when open() failed (EEXIST for a name already taken by O_EXCL, EACCES,
  // ...); 0 when it opened, also when it opened something that is no regular file.
  int error() const { return error_; }
  // Why it is not open, for a log line: "это символьная ссылка, а не файл", or the system's
  // reason.
  QString Reason() const;

 private:
  friend Opened Open(const QString& path, int flags, mode_t mode);
  int fd_ = -1;
  What what_ = What::kMissing;
  int error_ = 0;
};

// Opens path with flags (O_RDONLY, O_WRONLY or O_RDWR, with O_APPEND, O_CREAT, O_EXCL as
// needed), and keeps it open only when it is a regular file. A symbolic link at path is never
// followed (the folders leading to it may be links); a pipe or a device is never waited on:
// the open returns at once, refused. The descriptor kept blocks as usual and is closed on exec.
// A new file is made with mode (less the umask).
Opened Open(const QString& path, int flags, mode_t mode = 0666);

// The contents of the regular file at path, opened as Open does.
struct WholeRead {
  bool ok = false;
  What what = What::kMissing;  // as Opened::what()
  QByteArray bytes;
  QString reason;  // why it could not be read: Opened::Reason(), or the read's error
};
WholeRead ReadWhole(const QString& path);

// Puts a regular file of bytes at path in place of what has that name (a file, a symbolic link,
// a pipe, a device; a folder is never replaced). The bytes go to a new file beside it, synced to
// disk, which rename(2) then puts over the name: a link is replaced itself, never written
// through, and the name holds either the old thing or the whole new file. On failure returns
// false, leaves no temporary file, and sets *reason.
bool Replace(const QString& path, QByteArrayView bytes, QString* reason);

// Writes all of bytes at offset with one call (the system splits it only when it fails midway
// or is interrupted); returns 0 or the system's error.
int WriteAt(int fd, QByteArrayView bytes, qint64 offset);

// Makes a new or renamed name in folder durable, so that it is found after a power cut.
void SyncFolder(const QString& folder);

}  // namespace safe_open
