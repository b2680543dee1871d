#include "text/html_entities.h"

#include <array>

namespace {

struct NamedReference {
  QStringView name;  // the text after "&", ";" included
  char16_t character;
};

constexpr std::array<NamedReference, 7> kNamedReferences{{
    {u"amp;", u'&'},
    {u"lt;", u'<'},
    {u"gt;", u'>'},
    {u"quot;", u'"'},
    {u"nbsp;", u' '},
    {u"laquo;", u'\u00AB'},
    {u"raquo;", u'\u00BB'},
}};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

QString HtmlDecode(const QString& text) {
  // The input ends at its first U+0000.
  const qsizetype nul = text.indexOf(QChar(u'\0'));
  const QStringView in = nul < 0 ? QStringView(text) : QStringView(text).first(nul);
  const qsizetype n = in.size();

  QString out(n, Qt::Uninitialized);
  char16_t* o = reinterpret_cast<char16_t*>(out.data());
  qsizetype written = 0;
  qsizetype i = 0;
  while (i < n) {
    const char16_t c = in[i].unicode();
    if (c != u'&') {
      o[written++] = c;
      ++i;
      continue;
    }
    if (i + 1 == n) break;  // a final lone "&" is dropped
    const QStringView rest = in.sliced(i + 1);
    if (rest[0] == u'#') {
      // Read on over every "#" and digit. Only the digits right after the first "#" count;
      // the number is reduced modulo 65536 as it is read, so a reference of any length gives
      // the unit its full decimal value would give, without overflow.
      qsizetype j = 1;
      bool leadingDigits = true;
      quint32 value = 0;
      while (j < rest.size() && (rest[j] == u'#' || IsDigit(rest[j].unicode()))) {
        if (rest[j] == u'#') {
          leadingDigits = false;
        } else if (leadingDigits) {
          value = (value * 10 + (rest[j].unicode() - u'0')) % 65536;
        }
        ++j;
      }
      o[written++] = char16_t(value);
      // The stop character is consumed, whatever it is, unless the input has ended.
      i += 1 + j + (j < rest.size() ? 1 : 0);
      continue;
    }
    bool named = false;
    for (const NamedReference& ref : kNamedReferences) {
      if (rest.startsWith(ref.name)) {
        o[written++] = ref.character;
        i += 1 + ref.name.size();
        named = true;
        break;
      }
    }
    if (named) continue;
    // Not a reference: the "&" and the character after it pass through as they are.
    o[written++] = u'&';
    o[written++] = rest[0].unicode();
    i += 2;
  }
  out.truncate(written);
  return out;
}
