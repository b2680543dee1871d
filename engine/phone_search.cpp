#include "phone_search.h"

#include <QFile>

#include "codepage.h"
#include "errors.h"
#include "phone_matcher.h"
#include "text_search.h"

namespace {

constexpr qsizetype kSearchedCharacters = 250000;

// Every "<br>" becomes one space, and every CR, LF and tab a space, in one pass.
QString SpacesForBreaks(QStringView text) {
  QString out(text.size(), Qt::Uninitialized);
  char16_t* o = reinterpret_cast<char16_t*>(out.data());
  const char16_t* in = text.utf16();
  const qsizetype n = text.size();
  qsizetype k = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = in[i];
    if (c == u'<' && i + 3 < n && in[i + 1] == u'b' && in[i + 2] == u'r' && in[i + 3] == u'>') {
      o[k++] = u' ';
      i += 3;
    } else if (c == u'\r' || c == u'\n' || c == u'\t') {
      o[k++] = u' ';
    } else {
      o[k++] = c;
    }
  }
  out.truncate(k);
  return out;
}

// Cuts every block from open up to, but not including, the last character of the first close
// at or after it, in one pass, with the result of cutting one block at a time and searching
// again from the start of the text after each cut. The cut keeps a ">" and no open holds ">"
// other than as its last character, so the only open that a cut can create is one that ends at
// the kept ">" ("<style" before the cut, ">" after it): that one comes first and is cut next.
// Any other first open after a cut lies beyond it. Returns whether anything was cut.
bool CutBlocks(QString& text, QStringView open, QStringView close) {
  qsizetype start = text.indexOf(open);
  if (start < 0) return false;
  qsizetype end = text.indexOf(close, start);
  if (end < 0) return false;
  const bool keptCharEndsOpen = open.back() == close.back();
  const QStringView openHead = open.chopped(1);
  QString out;
  out.reserve(text.size());
  qsizetype kept = 0;  // text before this position is in out, or cut
  for (;;) {
    out.append(QStringView(text).sliced(kept, start - kept));
    kept = end + close.size() - 1;
    if (keptCharEndsOpen && out.endsWith(openHead)) {
      // The close cannot begin inside the open, so it is the first one from the kept ">" on.
      end = text.indexOf(close, kept);
      if (end < 0) break;
      out.chop(openHead.size());
      start = kept;
      continue;
    }
    start = text.indexOf(open, kept);
    if (start < 0) break;
    end = text.indexOf(close, start);
    if (end < 0) break;
  }
  out.append(QStringView(text).sliced(kept));
  text = std::move(out);
  return true;
}

QString Clean(QStringView page) {
  QString text = SpacesForBreaks(page);
  // Each block cut is followed by a trim of the whole text; a cut never touches the leading or
  // trailing whitespace (it starts at "<" and keeps a ">"), so one trim after all cuts is the same.
  bool cut = CutBlocks(text, u"<script", u"</script>");
  cut |= CutBlocks(text, u"<noscript", u"</noscript>");
  cut |= CutBlocks(text, u"<style>", u"</style>");
  cut |= CutBlocks(text, u"<object", u"</object>");
  cut |= CutBlocks(text, u"<input", u">");
  if (cut) text = text::Trim(text);
  // Only the first comment goes, and only when it is closed.
  const qsizetype comment = text.indexOf(u"<!--");
  if (comment >= 0) {
    const qsizetype end = text.indexOf(u"-->", comment);
    if (end >= 0) {
      text.remove(comment, end + 3 - comment);
      text = text::Trim(text);
    }
  }
  return text;
}

void WriteDump(const QString& path, const QString& searchText) {
  const QByteArray bytes = searchText.toUtf8();
  QFile file(path);
  const auto fail = [&path, &file] {
    return HarvestError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
  };
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) throw fail();
  if (file.write(bytes) != bytes.size()) throw fail();
  file.close();
  if (file.error() != QFileDevice::NoError) throw fail();
}

}  // namespace

QString PrepareTextForSearch(const QString& text) { return Clean(text); }

QString AppendPhone(const QString& list, const QString& phone) {
  QString number = phone;
  number.replace(QChar(0x00A0), u' ');
  const QString comma = QStringLiteral(",");
  const qsizetype lastComma = list.lastIndexOf(u',');
  const bool held = text::EqualsIgnoreCase(list, number) ||
                    list.contains(comma + number + comma) || list.startsWith(number + comma) ||
                    (lastComma >= 0 && QStringView(list).sliced(lastComma) == comma + number);
  if (held) return list;
  if (list.isEmpty()) return number;
  return list + comma + number;
}

QString FindPhones(const QString& page, const QString& phones, const PhoneLog& log,
                   const QString& dumpPath) {
  const QString searchText = Clean(QStringView(page).last(std::min(page.size(), kSearchedCharacters)));
  const QByteArray subject = codepage::ToCp1251(searchText);
  WriteDump(dumpPath, searchText);

  QString list = phones;
  const phone_matcher::OnMatch onMatch = [&](phone_matcher::MatchRange match) {
    const QString matched =
        codepage::FromCp1251(QByteArrayView(subject).sliced(match.begin, match.end - match.begin));
    log(QStringLiteral("Найден телефон: ") + matched);
    list = AppendPhone(list, text::Trim(matched));
  };
  // The first pattern may start at any whitespace or digit, but each of its matches holds a "("
  // within its first five bytes; searching near the parentheses only finds the same matches.
  phone_matcher::ScanNearParens(phone_matcher::PhonePattern(0), subject, 4, onMatch);
  for (int i = 1; i < 4; ++i) phone_matcher::Scan(phone_matcher::PhonePattern(i), subject, onMatch);
  return list;
}
