/*
 * Builds one table that maps every UTF-16 unit to its upper-case unit, and uses it for trimming,
 * folding and case-insensitive search over views. FoldUpper, IndexOfIgnoreCase and
 * EqualsIgnoreCase all read that same table, so a unit folds the same way in every comparison. The
 * backward searches are plain loops that stay inside the view. The forward case-sensitive searches
 * clamp from and then call QStringView::indexOf.
 */
#include "text/text_search.h"

#include <array>
#include <memory>

namespace text {
namespace {

// The table is built once, on the first call, as a static local, and stays on the heap (65536
// units, 128 KiB). A unit whose upper case lies above U+FFFF maps to itself, so folding never
// changes a text's length.
const std::array<char16_t, 65536>& UpperTable() {
  static const auto table = [] {
    auto t = std::make_unique<std::array<char16_t, 65536>>();
    for (int u = 0; u < 65536; ++u) {
      const char16_t unit = char16_t(u);
      // Surrogate halves have no case; QChar::toUpper leaves them alone.
      (*t)[u] = QChar::toUpper(char32_t(unit)) <= 0xFFFF ? char16_t(QChar::toUpper(char32_t(unit)))
                                                          : unit;
    }
    return t;
  }();
  return *table;
}

}  // namespace

QStringView TrimView(QStringView s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  while (begin < end && s[begin].unicode() <= 32) ++begin;
  while (end > begin && s[end - 1].unicode() <= 32) --end;
  return s.sliced(begin, end - begin);
}

QString Trim(const QString& s) {
  const QStringView trimmed = TrimView(s);
  // When nothing was trimmed, s itself is returned and no new string is built.
  if (trimmed.size() == s.size()) return s;
  return trimmed.toString();
}

char16_t FoldUpper(char16_t unit) { return UpperTable()[unit]; }

QString FoldUpper(QStringView s) {
  const auto& table = UpperTable();
  QString out(s.size(), Qt::Uninitialized);
  char16_t* o = reinterpret_cast<char16_t*>(out.data());
  const char16_t* in = s.utf16();
  for (qsizetype i = 0; i < s.size(); ++i) o[i] = table[in[i]];
  return out;
}

qsizetype IndexOfIgnoreCase(QStringView haystack, QStringView needle, qsizetype from) {
  if (from < 0) from = 0;
  // An empty needle matches at from, so from equal to the size returns the size, and a larger from
  // returns -1.
  if (needle.isEmpty()) return from <= haystack.size() ? from : -1;
  // After this check, i + k stays inside the haystack: with a haystack of 5, a needle of 2 and
  // from 4, 6 > 5 gives -1.
  if (from + needle.size() > haystack.size()) return -1;
  const auto& table = UpperTable();
  // The needle is folded once; each haystack unit is folded through the table as it is compared.
  const QString folded = FoldUpper(needle);
  const char16_t* n = reinterpret_cast<const char16_t*>(folded.utf16());
  const char16_t* h = haystack.utf16();
  const char16_t first = n[0];
  const qsizetype last = haystack.size() - needle.size();
  for (qsizetype i = from; i <= last; ++i) {
    if (table[h[i]] != first) continue;
    qsizetype k = 1;
    while (k < needle.size() && table[h[i + k]] == n[k]) ++k;
    if (k == needle.size()) return i;
  }
  return -1;
}

bool ContainsIgnoreCase(QStringView haystack, QStringView needle) {
  return IndexOfIgnoreCase(haystack, needle) >= 0;
}

bool EqualsIgnoreCase(QStringView a, QStringView b) {
  if (a.size() != b.size()) return false;
  const auto& table = UpperTable();
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (table[a[i].unicode()] != table[b[i].unicode()]) return false;
  }
  return true;
}

qsizetype IndexOf(QStringView haystack, QStringView needle, qsizetype from) {
  if (from < 0) from = 0;
  // Unlike the QChar overload, from equal to the size is allowed here, where an empty needle still
  // matches.
  if (from > haystack.size()) return -1;
  return haystack.indexOf(needle, from);
}

qsizetype IndexOf(QStringView haystack, QChar needle, qsizetype from) {
  if (from < 0) from = 0;
  if (from >= haystack.size()) return -1;
  return haystack.indexOf(needle, from);
}

qsizetype LastIndexOf(QStringView haystack, QStringView needle) {
  if (haystack.isEmpty() || needle.isEmpty() || needle.size() > haystack.size()) return -1;
  const char16_t* h = haystack.utf16();
  const char16_t* n = needle.utf16();
  const char16_t first = n[0];
  // The scan starts at size minus the needle's length, so it never reads past the end: a haystack
  // of 6 and a needle of 2 start at 4.
  for (qsizetype i = haystack.size() - needle.size(); i >= 0; --i) {
    if (h[i] != first) continue;
    qsizetype k = 1;
    while (k < needle.size() && h[i + k] == n[k]) ++k;
    if (k == needle.size()) return i;
  }
  return -1;
}

qsizetype LastIndexOf(QStringView haystack, QChar needle) {
  const char16_t* h = haystack.utf16();
  for (qsizetype i = haystack.size() - 1; i >= 0; --i) {
    if (h[i] == needle.unicode()) return i;
  }
  return -1;
}

// s is taken by value, so the caller's string stays unchanged.
QString WithoutLineBreaks(QString s) {
  s.remove(QChar(u'\r'));
  s.remove(QChar(u'\n'));
  return s;
}

QString LineBreaksToSpaces(QString s) {
  s.replace(QChar(u'\r'), QChar(u' '));
  s.replace(QChar(u'\n'), QChar(u' '));
  return s;
}

}  // namespace text
