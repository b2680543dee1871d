#include "literal/literal_rules.h"

#include <QChar>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "harvest/phone_matcher.h"
#include "text/codepage.h"
#include "text/url_encoding.h"

namespace literal {
namespace {

char16_t Upper(char16_t unit) { return QChar(unit).toUpper().unicode(); }

QString Folded(const QString& text) {
  QString folded = text;
  for (QChar& c : folded) c = QChar(Upper(c.unicode()));
  return folded;
}

// count characters of s from position index (from 1); empty when count is not positive.
QString Copy(const QString& s, qsizetype index, qsizetype count) {
  if (count <= 0 || index < 1 || index > s.size()) return {};
  return s.mid(index - 1, count);
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

QString LowerAsciiLetters(QString s) {
  for (QChar& c : s) {
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  }
  return s;
}

}  // namespace

bool IsWellFormedUtf8(const QByteArray& bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    const unsigned b = s[i];
    int length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (b < 0x80) {
      length = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b == 0xE0) {
      length = 3, low = 0xA0;
    } else if (b == 0xED) {
      length = 3, high = 0x9F;
    } else if (b >= 0xE1 && b <= 0xEF) {
      length = 3;
    } else if (b == 0xF0) {
      length = 4, low = 0x90;
    } else if (b == 0xF4) {
      length = 4, high = 0x8F;
    } else if (b >= 0xF1 && b <= 0xF3) {
      length = 4;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (int k = 1; k < length; ++k) {
      const unsigned c = s[i + k];
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

namespace {

QString PlainRemoveBlockKind(QString text, QStringView open, QStringView close, qsizetype k) {
  for (;;) {
    const qsizetype s = PosIgnoreCase(open, text);
    if (s == 0) return text;
    qsizetype e = PosIgnoreCase(close, text);
    if (e < s) e = s - 1;
    text.remove(s - 1, e + k - s);
  }
}

bool Occurs(const QString& text, const QString& needle) {
  return !needle.isEmpty() && Pos(needle, text) > 0;
}

}  // namespace

QString Trim(QStringView s) {
  qsizetype b = 0;
  qsizetype e = s.size();
  while (b < e && s[b].unicode() <= 32) ++b;
  while (e > b && s[e - 1].unicode() <= 32) --e;
  return s.sliced(b, e - b).toString();
}

bool EqualsIgnoreCase(QStringView a, QStringView b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (Upper(a[i].unicode()) != Upper(b[i].unicode())) return false;
  }
  return true;
}

qsizetype Pos(QStringView needle, QStringView text, qsizetype from) {
  if (needle.isEmpty()) return 0;
  for (qsizetype i = std::max<qsizetype>(from, 1); i + needle.size() - 1 <= text.size(); ++i) {
    if (text.sliced(i - 1, needle.size()) == needle) return i;
  }
  return 0;
}

qsizetype PosIgnoreCase(QStringView needle, QStringView text, qsizetype from) {
  if (needle.isEmpty()) return 0;
  for (qsizetype i = std::max<qsizetype>(from, 1); i + needle.size() - 1 <= text.size(); ++i) {
    if (EqualsIgnoreCase(text.sliced(i - 1, needle.size()), needle)) return i;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Page decoding and the title

QString ExtractMetaCharset(const QString& text) {
  const qsizetype p = PosIgnoreCase(u"content-type", text);
  if (p == 0) return {};
  const qsizetype q = Pos(u">", text, p);
  QString work = q == 0 ? QString() : Copy(text, 1, q);
  // The last "<", looking only at the characters before the first NUL.
  qsizetype r = 0;
  for (qsizetype i = 1; i <= work.size() && work[i - 1] != QChar(0); ++i) {
    if (work[i - 1] == u'<') r = i;
  }
  if (r > 0) work = Copy(work, r, work.size() - r + 1);
  const qsizetype c = PosIgnoreCase(u"charset=", work);
  if (c == 0) return {};
  const QString rest = work.mid(c - 1 + 8);
  QString value;
  for (const QChar ch : rest) {
    if (ch == u'"' || ch == u'\'' || ch == u';' || ch == u'>' || ch.unicode() <= 32) break;
    value += ch;
  }
  return value;
}

namespace {

// True when a tag named open (as "<svg") starts at position i (from 1): the name in any letter
// case and then ">", "/" or a character of code 32 or less.
bool TagAt(const QString& page, qsizetype i, QStringView open) {
  if (i < 1 || i + open.size() > page.size()) return false;
  if (!EqualsIgnoreCase(QStringView(page).sliced(i - 1, open.size()), open)) return false;
  const QChar after = page[i - 1 + open.size()];
  return after == u'>' || after == u'/' || after.unicode() <= 32;
}

// Position (from 1) of the first tag named open at or after from; 0 when there is none.
qsizetype TagPos(const QString& page, QStringView open, qsizetype from) {
  for (qsizetype i = from; i <= page.size(); ++i) {
    if (TagAt(page, i, open)) return i;
  }
  return 0;
}

}  // namespace

QString ExtractTitle(const QString& page) {
  qsizetype from = 1;
  qsizetype p = 0;
  for (;;) {
    p = TagPos(page, u"<title", from);
    if (p == 0) return {};
    const qsizetype s = TagPos(page, u"<svg", from);
    if (s == 0 || p < s) break;
    qsizetype depth = 0;
    qsizetype end = 0;
    for (qsizetype k = s; k <= page.size() && end == 0; ++k) {
      if (TagAt(page, k, u"<svg")) ++depth;
      if (TagAt(page, k, u"</svg") && --depth == 0) end = k + 5;
    }
    if (end == 0) break;
    from = end;
  }
  const qsizetype g = Pos(u">", page, p);
  if (g == 0) return {};
  const qsizetype q = Pos(u"</", page, g + 1);
  if (q == 0) return {};
  QString title = literal::HtmlDecodeTitle(Copy(page, g + 1, q - g - 1));
  title.replace(u'\t', u' ');
  title.replace(u'\n', u' ');
  title.replace(u'\r', u' ');
  return Trim(title);
}

// ---------------------------------------------------------------------------------------------
// Links

QString RemoveBlocks(const QString& page) {
  QString text = PlainRemoveBlockKind(page, u"<script", u"</script>", 8);
  text = PlainRemoveBlockKind(text, u"<object", u"</object>", 8);
  return PlainRemoveBlockKind(text, u"<!--", u"-->", 2);
}

QStringList ExtractLinks(QString text, const QString& baseAddress) {
  text.replace(QStringLiteral("<A "), QStringLiteral("<a "));
  text.replace(QStringLiteral("</A"), QStringLiteral("</a"));
  text.replace(QStringLiteral(" HREF"), QStringLiteral(" href"));
  const QString root = baseAddress.chopped(1);
  QStringList raw;
  qsizetype pos = 1;
  for (;;) {
    const qsizetype p = Pos(u"<a ", text, pos);
    if (p == 0) break;
    pos = p + 1;
    const qsizetype q = Pos(u"</a", text, p + 1);
    const QString span = Copy(text, p, q - p + 4);
    qsizetype i = Pos(u" href", span, 1);
    if (i == 0) continue;
    i += 5;
    if (i <= span.size() && span[i - 1] == u'=') {
      ++i;
    } else {
      const qsizetype eq = Pos(u"=", span, i);
      if (eq == 0) continue;
      i = eq + 1;
    }
    if (i <= span.size() && span[i - 1] == u' ') ++i;
    const QChar first = i <= span.size() ? span[i - 1] : QChar();
    QString value;
    if (first == u'"' || first == u'\'') {
      const qsizetype close = Pos(QStringView(&first, 1), span, i + 1);
      if (close > 0) value = Copy(span, i + 1, close - i - 1);
    } else {
      const qsizetype sp = Pos(u" ", span, i);
      const qsizetype gt = Pos(u">", span, i);
      if (sp > 0 && sp < gt) {
        value = Copy(span, i, sp - i);
      } else if (gt > 0) {
        value = Copy(span, i, gt - i);
      }
    }
    if (value.isEmpty()) continue;
    bool skipped = false;
    for (const QString scheme :
         {"javascript:", "mailto:", "callto:", "skype:", "feed:", "tel:", "ftp:", "sip:"}) {
      if (LowerAsciiLetters(Copy(value, 1, scheme.size())) == scheme) skipped = true;
    }
    if (skipped) continue;
    value.remove(u'\r');
    value.remove(u'\n');
    value = Trim(value);
    if (value.isEmpty()) continue;
    QString link;
    if (value.startsWith(QStringLiteral("http"))) {
      link = value;
    } else if (value.startsWith(QStringLiteral("/"))) {
      link = root + value;
    } else if (value.startsWith(QStringLiteral("./"))) {
      link = root + value.mid(1);
    } else if (value.startsWith(QStringLiteral("."))) {
      link = value;
    } else {
      link = root + "/" + value;
    }
    raw.append(literal::HtmlDecode(link));
  }
  return raw;
}

QString DecodePriorityPath(QStringView path) {
  const auto hex = [](QChar c) -> int {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
  };
  QByteArray bytes;
  for (qsizetype k = 0; k < path.size() && path[k] != u'&'; ++k) {
    if (path[k] == u'%' && k + 2 < path.size() && hex(path[k + 1]) >= 0 && hex(path[k + 2]) >= 0) {
      bytes.append(char(hex(path[k + 1]) * 16 + hex(path[k + 2])));
      k += 2;
    } else if (path[k] == u'+') {
      bytes.append(' ');
    } else {
      bytes.append(char(path[k].unicode() & 0xFF));
    }
  }
  return IsWellFormedUtf8(bytes) ? FromWellFormedUtf8(bytes) : codepage::FromCp1251(bytes);
}

QStringList OrderByPriority(const QStringList& queue, const QStringList& markers) {
  QStringList priority;
  QStringList rest;
  for (const QString& entry : queue) {
    const qsizetype slash = Pos(u"/", entry, 9);
    bool marked = false;
    if (slash > 0) {
      const QString path = literal::DecodePriorityPath(QStringView(entry).sliced(slash - 1));
      for (const QString& marker : markers) {
        marked = marked || Occurs(Folded(path), Folded(marker));
      }
    }
    (marked ? priority : rest).append(entry);
  }
  return priority + rest;
}

QStringList CollectSiteLinks(const SiteOrigin& site, const QString& page,
                             const QStringList& priorityMarkers) {
  const QString& host = site.host;
  const QString shortHost = host.mid(4, 100);
  const QString siteRoot = site.scheme + "://" + host + "/";
  // Every way of naming the home page: either scheme, the host with and without "www.", the
  // root or one of its index pages.
  const QString bare = host.startsWith("www.", Qt::CaseInsensitive) ? host.mid(4) : host;
  QStringList homePages;
  for (const QString scheme : {"http://", "https://"}) {
    for (const QString& name : {bare, "www." + bare}) {
      for (const QString tail : {"", "/", "/index.html", "/index.htm", "/index.php",
                                 "/index.shtml", "/default.aspx"}) {
        homePages.append(scheme + name + tail);
      }
    }
  }
  QStringList queue;
  for (QString link : literal::ExtractLinks(literal::RemoveBlocks(page), siteRoot)) {
    const qsizetype fragment = Pos(u"#", link);
    if (fragment > 0) link = link.left(fragment - 1);
    link = EncodeUrlForRequest(link);
    if (!Occurs(link, host) && !(host.startsWith("www.") && Occurs(link, shortHost))) continue;
    const bool homePage = std::any_of(homePages.begin(), homePages.end(),
                                      [&](const QString& name) { return EqualsIgnoreCase(link, name); });
    if (link == host || homePage) continue;
    if (!LooksLikePage(link) || !IsAllowedLink(link)) continue;
    const bool queued = std::any_of(queue.begin(), queue.end(), [&](const QString& entry) {
      return EqualsIgnoreCase(entry, link);
    });
    if (!queued) queue.append(link);
  }
  return literal::OrderByPriority(queue, priorityMarkers);
}

// ---------------------------------------------------------------------------------------------
// Character references and request encoding

QString HtmlDecode(const QString& text) {
  QString in = text;
  const qsizetype nul = in.indexOf(QChar(0));
  if (nul >= 0) in.truncate(nul);
  static const std::pair<QString, QChar> kNames[] = {
      {"amp;", u'&'},  {"lt;", u'<'},           {"gt;", u'>'},          {"quot;", u'"'},
      {"nbsp;", u' '}, {"laquo;", QChar(0xAB)}, {"raquo;", QChar(0xBB)}};
  QString out;
  qsizetype i = 0;
  const qsizetype n = in.size();
  while (i < n) {
    if (in[i] != u'&') {
      out += in[i++];
      continue;
    }
    if (i + 1 == n) break;
    if (in[i + 1] == u'#') {
      qsizetype stop = i + 2;
      while (stop < n && (in[stop] == u'#' || IsDigit(in[stop]))) ++stop;
      const QString digits = in.mid(i + 2, stop - (i + 2));
      uint32_t number = 0;
      for (qsizetype k = 0; k < digits.size() && IsDigit(digits[k]); ++k) {
        number = (number * 10 + (digits[k].unicode() - u'0')) % 65536;
      }
      out += QChar(char16_t(number));
      i = stop < n ? stop + 1 : stop;
      continue;
    }
    bool named = false;
    for (const auto& [name, character] : kNames) {
      if (in.mid(i + 1, name.size()) == name) {
        out += character;
        i += 1 + name.size();
        named = true;
        break;
      }
    }
    if (named) continue;
    out += in[i];
    out += in[i + 1];
    i += 2;
  }
  return out;
}

QString HtmlDecodeTitle(const QString& text) {
  static const std::pair<QString, char16_t> kNames[] = {
      {"amp;", u'&'},     {"lt;", u'<'},       {"gt;", u'>'},      {"quot;", u'"'},
      {"nbsp;", u' '},    {"laquo;", 0xAB},    {"raquo;", 0xBB},   {"mdash;", 0x2014},
      {"ndash;", 0x2013}, {"hellip;", 0x2026}, {"bdquo;", 0x201E}, {"ldquo;", 0x201C},
      {"rdquo;", 0x201D}, {"lsquo;", 0x2018},  {"rsquo;", 0x2019}, {"sbquo;", 0x201A},
      {"copy;", 0xA9},    {"reg;", 0xAE},      {"trade;", 0x2122}, {"numero;", 0x2116},
      {"middot;", 0xB7},  {"apos;", u'\''},    {"bull;", 0x2022},  {"deg;", 0xB0},
      {"times;", 0xD7},   {"euro;", 0x20AC},   {"sect;", 0xA7},    {"plusmn;", 0xB1},
      {"larr;", 0x2190},  {"rarr;", 0x2192}};
  // Windows-1252 at 128 to 159, by byte; the five bytes it leaves out keep their number.
  const QString cp1252 = QString::fromUtf16(
      u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D"
      u"\u017D\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A"
      u"\u0153\u009D\u017E\u0178");
  const auto isHex = [](QChar c) {
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  };
  QString out;
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i] != u'&') {
      out += text[i++];
      continue;
    }
    bool decoded = false;
    for (const auto& [name, character] : kNames) {
      if (text.mid(i + 1, name.size()) == name) {
        out += QChar(character);
        i += 1 + name.size();
        decoded = true;
        break;
      }
    }
    if (!decoded && text.mid(i + 1, 1) == u"#") {
      const bool hex = text.mid(i + 2, 1).toLower() == u"x";
      qsizetype k = i + (hex ? 3 : 2);
      QString digits;
      while (k < text.size() && (hex ? isHex(text[k]) : IsDigit(text[k]))) digits += text[k++];
      if (!digits.isEmpty()) {
        if (k < text.size() && text[k] == u';') ++k;
        while (digits.size() > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
        const uint32_t number =
            digits.size() > 8 ? 0x110000 : digits.toUInt(nullptr, hex ? 16 : 10);
        if (number >= 0x80 && number <= 0x9F) {
          out += cp1252[number - 0x80];
        } else if (number == 0 || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF)) {
          out += QChar(0xFFFD);
        } else {
          out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&number), 1);
        }
        i = k;
        decoded = true;
      }
    }
    if (!decoded) out += text[i++];
  }
  return out;
}

QString PunycodeEncodeLabel(QStringView label) {
  QString out = QStringLiteral("xn--");
  int64_t b = 0;
  for (QChar c : label) {
    if (c.unicode() < 128) {
      out += c;
      ++b;
    }
  }
  if (b == label.size()) return label.toString();
  if (b > 0) out += u'-';
  int64_t n = 128, delta = 0, bias = 72, h = b;
  while (h < label.size()) {
    int64_t m = 0x10000;
    for (QChar c : label) {
      if (c.unicode() >= n) m = std::min<int64_t>(m, c.unicode());
    }
    delta += (m - n) * (h + 1);
    n = m;
    for (QChar c : label) {
      if (c.unicode() < n) ++delta;
      if (c.unicode() != n) continue;
      int64_t q = delta;
      for (int64_t k = 36;; k += 36) {
        const int64_t t = k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
        if (q < t) break;
        out += PunycodeDigit(int(t + (q - t) % (36 - t)));
        q = (q - t) / (36 - t);
      }
      out += PunycodeDigit(int(q));
      int64_t d = h == b ? delta / 700 : delta / 2;
      d += d / (h + 1);
      int64_t k = 0;
      for (; d > 455; k += 36) d /= 35;
      bias = k + (36 * d) / (d + 38);
      delta = 0;
      ++h;
    }
    ++delta;
    ++n;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Phone search

QString PrepareTextForSearch(QString t) {
  t.replace(QStringLiteral("<br>"), QStringLiteral(" "));
  t.replace(u'\r', u' ');
  t.replace(u'\n', u' ');
  t.replace(u'\t', u' ');
  const std::pair<QString, QString> blocks[] = {{"<script", "</script>"},
                                                {"<noscript", "</noscript>"},
                                                {"<style>", "</style>"},
                                                {"<object", "</object>"},
                                                {"<input", ">"}};
  for (const auto& [open, close] : blocks) {
    for (;;) {
      const qsizetype start = Pos(open, t);
      if (start == 0) break;
      const qsizetype end = Pos(close, t, start);
      if (end == 0) break;
      t.remove(start - 1, end + close.size() - 1 - start);
      t = Trim(t);
    }
  }
  const qsizetype comment = Pos(u"<!--", t);
  if (comment > 0) {
    const qsizetype end = Pos(u"-->", t, comment);
    if (end > 0) {
      t.remove(comment - 1, end + 3 - comment);
      t = Trim(t);
    }
  }
  return t;
}

QString AppendPhone(const QString& list, const QString& phone) {
  QString number = phone;
  number.replace(QChar(0xA0), u' ');
  qsizetype lastComma = 0;
  for (qsizetype i = 1; i <= list.size(); ++i) {
    if (list[i - 1] == u',') lastComma = i;
  }
  const bool held = EqualsIgnoreCase(list, number) || Pos("," + number + ",", list) > 0 ||
                    list.startsWith(number + ",") ||
                    (lastComma > 0 && list.mid(lastComma - 1) == "," + number);
  if (held) return list;
  return list.isEmpty() ? number : list + "," + number;
}

PhoneSearch FindPhones(const QString& page, const QString& phones) {
  PhoneSearch search;
  search.phones = phones;
  search.searchText =
      literal::PrepareTextForSearch(page.size() > 250000 ? page.right(250000) : page);
  const QByteArray subject = codepage::ToCp1251(search.searchText);
  for (int pattern = 0; pattern < 4; ++pattern) {
    phone_matcher::Scan(phone_matcher::PhonePattern(pattern), subject,
                        [&](phone_matcher::MatchRange match) {
                          const auto digitAt = [&](qsizetype k) {
                            return k < subject.size() && subject[k] >= '0' && subject[k] <= '9';
                          };
                          if (digitAt(match.end - 1) && digitAt(match.end)) return;
                          const QString matched = codepage::FromCp1251(
                              QByteArrayView(subject).sliced(match.begin, match.end - match.begin));
                          QString phone = matched;
                          phone.replace(QChar(0xA0), u' ');
                          phone = Trim(phone);
                          if (std::count_if(phone.begin(), phone.end(), IsDigit) < 5) return;
                          search.log.append(matched);
                          search.phones = literal::AppendPhone(search.phones, phone);
                        });
  }
  return search;
}

// ---------------------------------------------------------------------------------------------
// Text files

QStringList SplitListLines(QStringView text) {
  QStringList lines;
  QString line;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') {
      line += c;
      continue;
    }
    lines.append(line);
    line.clear();
    const QChar pair = c == u'\r' ? u'\n' : u'\r';
    if (i + 1 < text.size() && text[i + 1] == pair) ++i;
  }
  if (!line.isEmpty()) lines.append(line);
  return lines;
}

QStringList SplitMarkerLines(QStringView text) {
  QStringList lines;
  QString line;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') {
      line += c;
      continue;
    }
    lines.append(line);
    line.clear();
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
  }
  if (!line.isEmpty()) lines.append(line);
  return lines;
}

QByteArray Utf8(QStringView text) {
  QByteArray out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
    } else if (QChar::isSurrogate(c)) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.append(char(c));
    } else if (c < 0x800) {
      out.append(char(0xC0 | (c >> 6)));
      out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.append(char(0xE0 | (c >> 12)));
      out.append(char(0x80 | ((c >> 6) & 0x3F)));
      out.append(char(0x80 | (c & 0x3F)));
    } else {
      out.append(char(0xF0 | (c >> 18)));
      out.append(char(0x80 | ((c >> 12) & 0x3F)));
      out.append(char(0x80 | ((c >> 6) & 0x3F)));
      out.append(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

QString FromWellFormedUtf8(const QByteArray& bytes) {
  QString text;
  for (qsizetype i = 0; i < bytes.size();) {
    const unsigned b = uint8_t(bytes[i]);
    const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < length; ++k) c = (c << 6) | (uint8_t(bytes[i + k]) & 0x3F);
    if (c >= 0x10000) {
      text += QChar(QChar::highSurrogate(c));
      text += QChar(QChar::lowSurrogate(c));
    } else {
      text += QChar(char16_t(c));
    }
    i += length;
  }
  return text;
}

bool IsWellFormedUtf16(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate()) {
      return false;
    }
  }
  return true;
}

}  // namespace literal
