#include "text/html_entities.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <span>

namespace {

struct NamedReference {
  QStringView name;  // the text after "&", ";" included
  char16_t character;
};

// The seven names of links first; a title knows them all.
constexpr std::array<NamedReference, 30> kNamedReferences{{
    {u"amp;", u'&'},         {u"lt;", u'<'},          {u"gt;", u'>'},
    {u"quot;", u'"'},        {u"nbsp;", u' '},        {u"laquo;", u'\u00AB'},
    {u"raquo;", u'\u00BB'},  {u"mdash;", u'\u2014'},  {u"ndash;", u'\u2013'},
    {u"hellip;", u'\u2026'}, {u"bdquo;", u'\u201E'},  {u"ldquo;", u'\u201C'},
    {u"rdquo;", u'\u201D'},  {u"lsquo;", u'\u2018'},  {u"rsquo;", u'\u2019'},
    {u"sbquo;", u'\u201A'},  {u"copy;", u'\u00A9'},   {u"reg;", u'\u00AE'},
    {u"trade;", u'\u2122'},  {u"numero;", u'\u2116'}, {u"middot;", u'\u00B7'},
    {u"apos;", u'\''},       {u"bull;", u'\u2022'},   {u"deg;", u'\u00B0'},
    {u"times;", u'\u00D7'},  {u"euro;", u'\u20AC'},   {u"sect;", u'\u00A7'},
    {u"plusmn;", u'\u00B1'}, {u"larr;", u'\u2190'},   {u"rarr;", u'\u2192'},
}};
constexpr size_t kLinkNames = 7;

// Windows-1252's characters for 128 to 159, which old pages write as numbers ("&#151;" for a
// dash) and browsers show so; 0 where Windows-1252 has none.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

enum class Rules { kLink, kTitle };

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int DigitValue(char16_t c, int base) {
  if (IsDigit(c)) return c - u'0';
  if (base == 16 && c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (base == 16 && c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// A link's numeric reference; rest starts with its "#". Reads on over every "#" and digit; only
// the digits right after the first "#" count, reduced modulo 65536 as they are read, so a
// reference of any length gives the unit its full decimal value would give, without overflow.
// The stop character is consumed, whatever it is, unless the input has ended. Returns the
// characters of rest taken.
qsizetype ReadLinkNumber(QStringView rest, char16_t* o, qsizetype& written) {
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
  return j + (j < rest.size() ? 1 : 0);
}

// A title's numeric reference as a browser reads it; rest starts with its "#". Returns the
// characters of rest taken, 0 when no digit follows (then it is no reference).
qsizetype ReadTitleNumber(QStringView rest, char16_t* o, qsizetype& written) {
  constexpr char32_t kBeyondUnicode = 0x110000;
  qsizetype j = 1;
  int base = 10;
  if (j < rest.size() && (rest[j] == u'x' || rest[j] == u'X')) {
    base = 16;
    ++j;
  }
  const qsizetype digits = j;
  char32_t value = 0;
  for (int d; j < rest.size() && (d = DigitValue(rest[j].unicode(), base)) >= 0; ++j) {
    value = std::min<char32_t>(value * base + d, kBeyondUnicode);  // no overflow however long
  }
  if (j == digits) return 0;
  if (j < rest.size() && rest[j] == u';') ++j;
  if (value >= 0x80 && value <= 0x9F && kWindows1252High[value - 0x80] != 0) {
    value = kWindows1252High[value - 0x80];
  } else if (value == 0 || value >= kBeyondUnicode || QChar::isSurrogate(value)) {
    value = QChar::ReplacementCharacter;
  }
  if (QChar::requiresSurrogates(value)) {
    o[written++] = QChar::highSurrogate(value);
    o[written++] = QChar::lowSurrogate(value);
  } else {
    o[written++] = char16_t(value);
  }
  return j;
}

// One left-to-right pass over the text. Every reference takes at least as many characters as it
// writes units, so an output buffer of the input's length is filled from the front and cut to
// what was written.
template <Rules rules>
QString Decode(QStringView in) {
  constexpr bool kLink = rules == Rules::kLink;
  const std::span<const NamedReference> names =
      kLink ? std::span(kNamedReferences).first(kLinkNames) : std::span(kNamedReferences);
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
    if (i + 1 == n) {
      if (!kLink) o[written++] = u'&';  // a link drops a final lone "&"
      break;
    }
    const QStringView rest = in.sliced(i + 1);
    qsizetype taken = 0;  // characters after the "&" that a reference took
    if (rest[0] == u'#') {
      taken = kLink ? ReadLinkNumber(rest, o, written) : ReadTitleNumber(rest, o, written);
    } else {
      const auto named = std::find_if(names.begin(), names.end(), [&](const NamedReference& r) {
        return rest.startsWith(r.name);
      });
      if (named != names.end()) {
        o[written++] = named->character;
        taken = named->name.size();
      }
    }
    if (taken > 0) {
      i += 1 + taken;
    } else if (kLink) {
      // Not a reference: the "&" and the character after it pass through as they are.
      o[written++] = u'&';
      o[written++] = rest[0].unicode();
      i += 2;
    } else {
      o[written++] = u'&';
      ++i;
    }
  }
  out.truncate(written);
  return out;
}

}  // namespace

QString HtmlDecode(const QString& text) {
  // The input ends at its first U+0000.
  const qsizetype nul = text.indexOf(QChar(u'\0'));
  return Decode<Rules::kLink>(nul < 0 ? QStringView(text) : QStringView(text).first(nul));
}

QString HtmlDecodeTitle(const QString& text) { return Decode<Rules::kTitle>(text); }
