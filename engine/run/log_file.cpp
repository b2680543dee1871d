#include "run/log_file.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "run/log_line.h"
#include "support/safe_open.h"
#include "text/codepage.h"
#include "text/text_file.h"

namespace log_file {

qint32 TickCount() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const quint64 ms = quint64(now.tv_sec) * 1000u + quint64(now.tv_nsec) / 1000000u;
  return static_cast<qint32>(static_cast<quint32>(ms));
}

QString FileName(qint32 tickCount) { return QStringLiteral("log-%1.txt").arg(tickCount); }

Writer::Writer(const QString& programFolder, qint32 tickCount) {
  // The first name from tickCount on that nothing has, made new and exclusively, so that two
  // processes ending together cannot take the same one, and a link or a pipe of a log's name
  // is passed over, never written through or waited on.
  constexpr int kTries = 1000;
  int error = EEXIST;
  for (int i = 0; i < kTries && error == EEXIST; ++i) {
    // The count goes on past the largest 32-bit value to the most negative, as the tick does.
    const QString name = FileName(static_cast<qint32>(static_cast<quint32>(tickCount) + i));
    const QString path = programFolder + QLatin1Char('/') + name;
    safe_open::Opened file = safe_open::Open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0666);
    if (file.ok()) {
      name_ = name;
      path_ = path;
      fd_ = file.Release();
      return;
    }
    error = file.error();
    if (error != EEXIST) failure_ = file.Reason();
  }
  // The folder cannot be written: the tick count's own name, and the reason as creating the
  // file gives it.
  name_ = FileName(tickCount);
  path_ = programFolder + QLatin1Char('/') + name_;
  if (failure_.isEmpty()) failure_ = QString::fromLocal8Bit(std::strerror(EEXIST));
}

Writer::~Writer() {
  if (fd_ >= 0) ::close(fd_);
}

void Writer::Append(const QStringList& lines) {
  if (fd_ < 0 || lines.isEmpty()) return;
  // Each line in Windows-1251 with CR LF after it; a line with a break of its own is split
  // where the log view splits it.
  QByteArray bytes;
  qsizetype size = 0;
  for (const QString& line : lines) size += line.size() + 2;
  bytes.reserve(size);
  for (const QString& line : lines) {
    if (line.contains(u'\n') || line.contains(u'\r')) {
      for (const QString& part : text_file::SplitLines(line + QLatin1Char('\n'))) {
        codepage::AppendCp1251(bytes, part);
        bytes += "\r\n";
      }
    } else {
      codepage::AppendCp1251(bytes, line);
      bytes += "\r\n";
    }
  }
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      Fail(QString::fromLocal8Bit(std::strerror(written < 0 ? errno : ENOSPC)));
      return;
    }
    done += written;
  }
}

void Writer::Fail(const QString& reason) {
  failure_ = reason;
  ::close(fd_);
  fd_ = -1;
  QFile::remove(path_);  // never half a log
}

Saved Writer::Close(const QDateTime& when) {
  const QString closingText = QStringLiteral("Работа завершена, лог записан в ") + name_;
  Append({log_line::Timestamp(when) + QStringLiteral(": ") + closingText});
  if (fd_ >= 0 && ::close(fd_) != 0) {
    fd_ = -1;
    Fail(QString::fromLocal8Bit(std::strerror(errno)));
  }
  fd_ = -1;
  if (failure_.isEmpty()) return {true, closingText};
  return {false, QStringLiteral("Работа завершена, лог не записан в ") +
                     QDir::toNativeSeparators(path_) + QStringLiteral(": ") + failure_};
}

}  // namespace log_file
