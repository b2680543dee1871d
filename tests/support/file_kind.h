#pragma once
// What a name in a folder is, its link not followed, for tests that check a file was never
// written through a link or waited on as a pipe.

#include <sys/stat.h>

#include <QFile>
#include <QString>

// 'l' link, 'p' pipe, 'd' folder, 'f' file, '?' anything else, '-' nothing.
inline char KindAt(const QString& path) {
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return '-';
  if (S_ISLNK(status.st_mode)) return 'l';
  if (S_ISFIFO(status.st_mode)) return 'p';
  if (S_ISDIR(status.st_mode)) return 'd';
  return S_ISREG(status.st_mode) ? 'f' : '?';
}
