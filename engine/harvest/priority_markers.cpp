#include "harvest/priority_markers.h"

#include <QDir>

#include "errors.h"
#include "support/safe_open.h"
#include "support/whole_file.h"
#include "text/text_file.h"

namespace {

// Lines ended by CR LF, LF or CR; an LF followed by a CR is two line ends. Text after the
// last line end is a line when it is not empty.
QStringList SplitMarkerLines(QStringView text) {
  QStringList lines;
  qsizetype start = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') {
      ++i;
      continue;
    }
    lines.append(text.sliced(start, i - start).toString());
    i += c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
    start = i;
  }
  if (start < text.size()) lines.append(text.sliced(start).toString());
  return lines;
}

[[noreturn]] void ThrowUnreadable(const QString& path, const QString& reason) {
  throw HarvestError(
      QStringLiteral("Не удалось прочитать файл приоритетных маркеров %1: %2. Исправьте права "
                     "доступа к нему или удалите его.")
          .arg(QDir::toNativeSeparators(path), reason));
}

}  // namespace

QStringList DefaultPriorityMarkers() {
  // Markers match in any letter case and anywhere in a path or a link's text, so "контакт"
  // takes "Контакты" and "реквизит" takes "Реквизиты"; a word that one of them holds needs
  // no line of its own.
  return {
      QStringLiteral("kontakt"),    QStringLiteral("contact"),    QStringLiteral("контакт"),
      QStringLiteral("svyaz"),      QStringLiteral("связь"),      QStringLiteral("связаться"),
      QStringLiteral("o-kompanii"), QStringLiteral("o_kompanii"), QStringLiteral("о-компании"),
      QStringLiteral("about"),      QStringLiteral("o-nas"),      QStringLiteral("о-нас"),
      QStringLiteral("rekvizit"),   QStringLiteral("реквизит"),   QStringLiteral("как проехать"),
      QStringLiteral("где купить")};
}

QString WriteDefaultPriorityMarkers(const QString& programFolder) {
  QByteArray bytes("\xEF\xBB\xBF");
  for (const QString& marker : DefaultPriorityMarkers()) bytes += marker.toUtf8() + "\r\n";
  QString reason;
  const whole_file::NewFile written =
      whole_file::WriteNew(programFolder + QStringLiteral("/prioritymarkers.txt"), bytes, &reason);
  return written == whole_file::NewFile::kFailed ? reason : QString();
}

QStringList LoadPriorityMarkers(const QString& programFolder) {
  const QString path = programFolder + QStringLiteral("/prioritymarkers.txt");
  // A link is not followed and a pipe not waited on: either is refused at once, named.
  const safe_open::WholeRead read = safe_open::ReadWhole(path);
  if (read.ok) return ParsePriorityMarkers(read.bytes);
  if (read.what == safe_open::What::kMissing) return {};
  ThrowUnreadable(path, read.reason);
}

QStringList ParsePriorityMarkers(const QByteArray& bytes) {
  QString text = text_file::DecodeWithBom(bytes);
  const qsizetype nul = text.indexOf(QChar(u'\0'));
  if (nul >= 0) text.truncate(nul);
  return SplitMarkerLines(text);
}
