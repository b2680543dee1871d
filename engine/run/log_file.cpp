#include "run/log_file.h"

#include <QSaveFile>
#include <ctime>

#include "text/codepage.h"
#include "errors.h"
#include "text/text_file.h"

namespace log_file {

qint32 TickCount() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const quint64 ms = quint64(now.tv_sec) * 1000u + quint64(now.tv_nsec) / 1000000u;
  return static_cast<qint32>(static_cast<quint32>(ms));
}

QString FileName(qint32 tickCount) {
  return QStringLiteral("log-%1.txt").arg(tickCount);
}

void Save(const QString& path, const QString& logText) {
  QString crlfText;
  crlfText.reserve(logText.size() + logText.size() / 32);
  for (const QString& line : text_file::SplitLines(logText)) {
    crlfText += line;
    crlfText += QStringLiteral("\r\n");
  }
  // Written whole or not at all: a failed write never leaves half a log behind.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(codepage::ToCp1251(crlfText)) < 0 ||
      !file.commit()) {
    throw HarvestError(QStringLiteral("не удалось записать файл лога %1: %2")
                           .arg(path, file.errorString()));
  }
}

}  // namespace log_file
