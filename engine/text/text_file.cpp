#include "text/text_file.h"

#include "text/codepage.h"

namespace text_file {
namespace {

QString DecodeUtf16(const QByteArray& bytes, bool bigEndian) {
  const qsizetype units = (bytes.size() - 2) / 2;
  QString text(units, Qt::Uninitialized);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData()) + 2;
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  for (qsizetype i = 0; i < units; ++i) {
    const unsigned char a = in[2 * i];
    const unsigned char b = in[2 * i + 1];
    out[i] = bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
  }
  return text;
}

// Calls onLine(begin, end) for each line of text, by the rules of SplitLines; stops early
// when onLine returns false.
template <typename F>
void ForEachLine(QStringView text, F onLine) {
  const qsizetype n = text.size();
  qsizetype start = 0;
  qsizetype i = 0;
  while (i < n) {
    const char16_t c = text[i].unicode();
    if (c != u'\r' && c != u'\n') {
      ++i;
      continue;
    }
    if (!onLine(start, i)) return;
    // A CR LF or LF CR pair is one line break.
    const char16_t pair = c == u'\r' ? u'\n' : u'\r';
    i += (i + 1 < n && text[i + 1].unicode() == pair) ? 2 : 1;
    start = i;
  }
  if (start < n) onLine(start, n);
}

}  // namespace

QString DecodeWithBom(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return codepage::FromUtf8Lenient(QByteArrayView(bytes).sliced(3));
  if (bytes.startsWith("\xFF\xFE")) return DecodeUtf16(bytes, false);
  if (bytes.startsWith("\xFE\xFF")) return DecodeUtf16(bytes, true);
  // Windows-1251 Cyrillic is almost never well-formed UTF-8, so the bytes tell the two apart.
  if (codepage::LooksLikeUtf8(bytes)) return codepage::FromUtf8Lenient(bytes);
  return codepage::FromCp1251(bytes);
}

QStringList SplitLines(QStringView text) {
  QStringList lines;
  ForEachLine(text, [&](qsizetype b, qsizetype e) {
    lines.append(text.sliced(b, e - b).toString());
    return true;
  });
  return lines;
}

qsizetype CountLines(QStringView text) {
  qsizetype count = 0;
  ForEachLine(text, [&](qsizetype, qsizetype) {
    ++count;
    return true;
  });
  return count;
}

QString LineAt(QStringView text, qsizetype k) {
  QString line;
  qsizetype index = 0;
  ForEachLine(text, [&](qsizetype b, qsizetype e) {
    if (index++ < k) return true;
    line = text.sliced(b, e - b).toString();
    return false;
  });
  return line;
}

}  // namespace text_file
