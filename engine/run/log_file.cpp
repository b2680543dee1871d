#include "run/log_file.h"

#include <QDir>
#include <QFile>
#include <ctime>

#include "run/log_line.h"
#include "support/whole_file.h"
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

bool Save(const QString& path, const QString& logText, QString* reason) {
  QString crlfText;
  crlfText.reserve(logText.size() + logText.size() / 32);
  for (const QString& line : text_file::SplitLines(logText)) {
    crlfText += line;
    crlfText += QStringLiteral("\r\n");
  }
  return whole_file::Write(path, codepage::ToCp1251(crlfText), reason);
}

namespace {

// Claims the first name from tickCount on that no file has, by creating it empty and exclusively,
// so that two processes ending together cannot take the same one. Returns the name, and whether
// the file was created (when the folder cannot be written, the tick count's own name, for the
// write to report why).
std::pair<QString, bool> ClaimFreeName(const QString& folder, qint32 tickCount) {
  constexpr int kTries = 1000;
  for (int i = 0; i < kTries; ++i) {
    // The count goes on past the largest 32-bit value to the most negative, as the tick does.
    const QString name = FileName(static_cast<qint32>(static_cast<quint32>(tickCount) + i));
    QFile file(folder + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return {name, true};
    if (!file.exists()) break;
  }
  return {FileName(tickCount), false};
}

}  // namespace

Saved SaveAtRunEnd(const QStringList& lines, const QString& programFolder, qint32 tickCount) {
  const auto [fileName, claimed] = ClaimFreeName(programFolder, tickCount);
  const QString path = programFolder + QLatin1Char('/') + fileName;
  const QString closingLine =
      log_line::Stamped(QStringLiteral("Работа завершена, лог записан в ") + fileName);
  QString text;
  for (const QString& line : lines) {
    text += line;
    text += QLatin1Char('\n');
  }
  QString reason;
  if (Save(path, text + closingLine + QLatin1Char('\n'), &reason)) return {true, closingLine};
  if (claimed) QFile::remove(path);  // the empty file that held the name
  return {false, log_line::Stamped(QStringLiteral("Работа завершена, лог не записан в ") +
                                   QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason)};
}

}  // namespace log_file
