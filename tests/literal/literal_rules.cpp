/*
 * Text rules for fetched web pages: decoding character references and meta charsets, finding the
 * title, pulling out and ranking same-site links, finding phone numbers, splitting text files into
 * lines, checking and converting UTF-8 and UTF-16, Punycode for host labels, and reading the text
 * a reader sees. The position helpers Pos, PosIgnoreCase, Copy and TagPos count from 1 and report
 * 0 for none, while ReadTagToken and ReadVisibleText use 0-based indexes. CollectSiteLinks chains
 * RemoveBlocks, ExtractLinks, LinkOfValue and LinkText, then orders entries with PathHoldsMarker,
 * which reads paths through DecodePriorityPath. FindPhones runs PrepareTextForSearch, scans CP1251
 * bytes with the phone_matcher patterns and merges numbers through AppendPhone. The only
 * file-scope data are constant tag-name lists and decoding tables.
 */
#include "literal/literal_rules.h"

#include <QByteArray>
#include <QChar>
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "harvest/phone_matcher.h"
#include "text/codepage.h"
#include "text/url_encoding.h"

namespace literal {
namespace {

// Upper-cases one UTF-16 code unit through QChar's single-unit mapping, so the result is always
// one unit; Folded and EqualsIgnoreCase rely on that to keep lengths equal.
char16_t Upper(char16_t unit) { return QChar(unit).toUpper().unicode(); }

// Folds case by upper-casing each code unit, keeping the length, so marker and text comparisons
// ignore letter case.
QString Folded(const QString& text) {
  QString folded = text;
  for (QChar& c : folded) c = QChar(Upper(c.unicode()));
  return folded;
}

// count characters of s from position index (from 1); empty when count is not positive.
QString Copy(const QString& s, qsizetype index, qsizetype count) {
  // An index outside 1..size also gives an empty string, and mid clamps a count that runs past the
  // end: Copy("abcdef", 5, 9) is "ef".
  if (count <= 0 || index < 1 || index > s.size()) return {};
  return s.mid(index - 1, count);
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Only A to Z are lowered; every other character, non-Latin letters included, stays as it is, so a
// scheme written "HTTP" becomes "http".
QString LowerAsciiLetters(QString s) {
  for (QChar& c : s) {
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  }
  return s;
}

}  // namespace

// Checks strict UTF-8: each lead byte fixes the sequence length and the allowed range of its
// second byte. This rejects overlong forms (C0, C1, E0 below A0, F0 below 90), encoded surrogates
// (ED above 9F) and values above U+10FFFF (F4 above 8F, F5 and up). Example: ED A0 80 fails
// because A0 is above 9F.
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
    // A sequence cut off by the end of the bytes fails here, before any byte past the end is read.
    if (i + length > n) return false;
    for (int k = 1; k < length; ++k) {
      const unsigned c = s[i + k];
      // Only the second byte uses the narrowed low/high range; later continuation bytes just need
      // 80 to BF.
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

namespace {

// Removes blocks starting with open in any letter case, restarting from the top of the text after
// each cut. The cut is e + k - s characters from the open, so k decides how far into the close it
// reaches. When there is no close, or the first close lies before the open, e becomes s - 1 and k
// - 1 characters go; each pass shortens the text, so the loop ends.
QString PlainRemoveBlockKind(QString text, QStringView open, QStringView close, qsizetype k) {
  for (;;) {
    const qsizetype s = PosIgnoreCase(open, text);
    if (s == 0) return text;
    qsizetype e = PosIgnoreCase(close, text);
    if (e < s) e = s - 1;
    text.remove(s - 1, e + k - s);
  }
}

// An empty needle never occurs, so empty markers or hosts never match anything.
bool Occurs(const QString& text, const QString& needle) {
  return !needle.isEmpty() && Pos(needle, text) > 0;
}

}  // namespace

// Trims characters of code 32 or below at both ends, spaces and control characters, not Unicode
// whitespace in general, so a no-break space (U+00A0) stays.
QString Trim(QStringView s) {
  qsizetype b = 0;
  qsizetype e = s.size();
  while (b < e && s[b].unicode() <= 32) ++b;
  while (e > b && s[e - 1].unicode() <= 32) --e;
  return s.sliced(b, e - b).toString();
}

bool EqualsIgnoreCase(QStringView a, QStringView b) {
  // Lengths must match first; folding is per code unit, so strings of different lengths never
  // compare equal.
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (Upper(a[i].unicode()) != Upper(b[i].unicode())) return false;
  }
  return true;
}

// Returns the 1-based position of the first exact match at or after from, or 0; from below 1
// counts as 1, and an empty needle gives 0. Example: Pos("b", "abcb", 3) is 4.
qsizetype Pos(QStringView needle, QStringView text, qsizetype from) {
  if (needle.isEmpty()) return 0;
  for (qsizetype i = std::max<qsizetype>(from, 1); i + needle.size() - 1 <= text.size(); ++i) {
    if (text.sliced(i - 1, needle.size()) == needle) return i;
  }
  return 0;
}

// Same scan as Pos, but each window is compared through EqualsIgnoreCase.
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
  // The charset is looked for only in the tag holding the first "content-type", in any letter
  // case; a missing name or a missing "charset=" gives an empty string.
  const qsizetype p = PosIgnoreCase(u"content-type", text);
  if (p == 0) return {};
  const qsizetype q = Pos(u">", text, p);
  // With no ">" after the name, work stays empty, so the "charset=" search below fails and nothing
  // comes back.
  QString work = q == 0 ? QString() : Copy(text, 1, q);
  // The last "<", looking only at the characters before the first NUL.
  qsizetype r = 0;
  for (qsizetype i = 1; i <= work.size() && work[i - 1] != QChar(0); ++i) {
    if (work[i - 1] == u'<') r = i;
  }
  // Keeps the text from the last "<" on, so a "charset=" in an earlier tag is not picked up.
  if (r > 0) work = Copy(work, r, work.size() - r + 1);
  const qsizetype c = PosIgnoreCase(u"charset=", work);
  if (c == 0) return {};
  // 8 is the length of "charset="; the value starts right after it.
  const QString rest = work.mid(c - 1 + 8);
  QString value;
  for (const QChar ch : rest) {
    // The value stops at a quote, ";", ">" or any character of code 32 or less, so
    // content="text/html; charset=utf-8" gives utf-8.
    if (ch == u'"' || ch == u'\'' || ch == u';' || ch == u'>' || ch.unicode() <= 32) break;
    value += ch;
  }
  return value;
}

namespace {

// True when a tag named open (as "<svg") starts at position i (from 1): the name in any letter
// case and then ">", "/" or a character of code 32 or less.
bool TagAt(const QString& page, qsizetype i, QStringView open) {
  // A character must follow the name, because that character decides whether the name is whole:
  // "<svg" does not match at "<svgx".
  if (i < 1 || i + open.size() > page.size()) return false;
  if (!EqualsIgnoreCase(QStringView(page).sliced(i - 1, open.size()), open)) return false;
  const QChar after = page[i - 1 + open.size()];
  return after == u'>' || after == u'/' || after.unicode() <= 32;
}

// Position (from 1) of the first tag named open at or after from; 0 when there is none.
qsizetype TagPos(const QString& page, QStringView open, qsizetype from) {
  // Walks forward from from without clamping; callers pass 1 or the position just past an svg end.
  for (qsizetype i = from; i <= page.size(); ++i) {
    if (TagAt(page, i, open)) return i;
  }
  return 0;
}

}  // namespace

// A title inside an svg element does not count. Each svg starting before the candidate title is
// skipped to its matching end, counting nested svg tags, and the search resumes there; an svg with
// no matching end stops the loop and the title found is used. Example:
// "<svg><title>icon</title></svg><title>Home</title>" resumes after "</svg" and gives "Home".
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
      // end is the position just after the five characters of "</svg", where the next search
      // starts.
      if (TagAt(page, k, u"</svg") && --depth == 0) end = k + 5;
    }
    if (end == 0) break;
    from = end;
  }
  // The title text runs from the first ">" after the tag to the next "</", whatever tag that
  // closes, so an empty string comes back when either is missing.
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
  // Scripts and objects are cut before comments, so a "<!--" inside a script does not start a
  // comment cut; k is 8 for the first two kinds and 2 for comments.
  QString text = PlainRemoveBlockKind(page, u"<script", u"</script>", 8);
  text = PlainRemoveBlockKind(text, u"<object", u"</object>", 8);
  return PlainRemoveBlockKind(text, u"<!--", u"-->", 2);
}

namespace {

bool IsLatinLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The link an href value gives, or a null string when it gives none.
QString LinkOfValue(QString value, const QString& root) {
  // References are decoded first, so "&amp;" in a query becomes "&"; tabs and line breaks anywhere
  // in the value are then dropped.
  value = literal::HtmlDecode(value);
  value.remove(u'\t');
  value.remove(u'\r');
  value.remove(u'\n');
  value = Trim(value);
  if (value.isEmpty()) return {};
  // A scheme: a Latin letter, then Latin letters, digits, "+", "-" or ".", then ":".
  qsizetype colon = 0;
  // value is non-empty here, so value[0] exists. A value with a colon but no valid scheme before
  // it, such as "/a:b", is treated as relative.
  if (IsLatinLetter(value[0])) {
    qsizetype k = 2;
    while (k <= value.size() &&
           (IsLatinLetter(value[k - 1]) || IsDigit(value[k - 1]) || value[k - 1] == u'+' ||
            value[k - 1] == u'-' || value[k - 1] == u'.')) {
      ++k;
    }
    // colon is set only when the scheme run ends exactly at ":", so "mailto:x" sets it and is
    // rejected below.
    if (k <= value.size() && value[k - 1] == u':') colon = k;
  }
  if (colon > 0) {
    const QString scheme = LowerAsciiLetters(Copy(value, 1, colon - 1));
    // Only http and https pass; any other scheme gives a null string, which ExtractLinks tests
    // with isNull.
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) return {};
    value = scheme + value.mid(colon - 1);
  }
  // Backslashes become slashes only before the first "?" or "#", so a query or fragment keeps its
  // own.
  for (qsizetype k = 1; k <= value.size(); ++k) {
    if (value[k - 1] == u'?' || value[k - 1] == u'#') break;
    if (value[k - 1] == u'\\') value[k - 1] = u'/';
  }
  value.replace(QStringLiteral(" "), QStringLiteral("%20"));
  if (colon > 0) return value;
  if (value.startsWith(QStringLiteral("/"))) return root + value;
  if (value.startsWith(QStringLiteral("./"))) return root + value.mid(1);
  if (value.startsWith(QStringLiteral("."))) return value;
  return root + "/" + value;
}

}  // namespace

// Tag stripping stops at a tag "<" with no later ">", dropping the rest of the content; a "<"
// followed by anything else, as in "a < b", is kept as text.
QString LinkText(const QString& content) {
  // Tags out, from left to right: a "<" and a Latin letter, "/", "!" or "?" up to the next ">".
  QString visible;
  qsizetype k = 1;
  while (k <= content.size()) {
    const QChar c = content[k - 1];
    const QChar after = k < content.size() ? content[k] : QChar();
    if (c == u'<' && (IsLatinLetter(after) || after == u'/' || after == u'!' || after == u'?')) {
      const qsizetype close = Pos(u">", content, k + 1);
      if (close == 0) break;
      k = close + 1;
    } else {
      visible += c;
      ++k;
    }
  }
  // References, then the words between runs of spaces joined by one space.
  const QString decoded = literal::HtmlDecodeTitle(visible);
  QStringList words;
  QString word;
  for (const QChar c : decoded) {
    // Words break at any character of code 32 or less and at the no-break space, so
    // "a&nbsp;&nbsp;b" collapses to "a b".
    if (c.unicode() <= 32 || c.unicode() == 0xA0) {
      if (!word.isEmpty()) words.append(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.isEmpty()) words.append(word);
  return words.join(u' ');
}

// Anchors are found by the lower-case "<a " after folding only the exact forms "<A ", "</A" and "
// HREF", so a mixed form such as " Href" is not matched. Span positions are 1-based, and span
// position j maps to text position p + j - 1. Link text is cut from the unfolded copy page, which
// has the same positions because every replacement keeps the length.
QList<PageLink> ExtractLinks(QString text, const QString& baseAddress) {
  const QString page = text;
  text.replace(QStringLiteral("<A "), QStringLiteral("<a "));
  text.replace(QStringLiteral("</A"), QStringLiteral("</a"));
  text.replace(QStringLiteral(" HREF"), QStringLiteral(" href"));
  const QString root = baseAddress.chopped(1);
  QList<PageLink> anchors;
  qsizetype pos = 1;
  for (;;) {
    const qsizetype p = Pos(u"<a ", text, pos);
    if (p == 0) break;
    // The next search starts one past this "<a ", so nested or unclosed anchors are each visited.
    pos = p + 1;
    const qsizetype q = Pos(u"</a", text, p + 1);
    // The span runs from "<a " through "</a" and one more character. With no "</a" later, q is 0
    // and the count q - p + 4 is not positive once p is 4 or more, so the span is empty and the
    // anchor is skipped.
    const QString span = Copy(text, p, q - p + 4);
    qsizetype i = Pos(u" href", span, 1);
    if (i == 0) continue;
    // 5 is the length of " href". Either "=" follows at once or the next "=" in the span is used,
    // so "href =x" also parses; one space after "=" is skipped.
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
    qsizetype after = 0;  // the position in the span just after the value
    // A quoted value runs to the same quote; an unquoted one ends at the first space when that
    // comes before ">", else at ">", so <a href=/x title=y> gives "/x". after records the span
    // position just past the value for the tag-end search below.
    if (first == u'"' || first == u'\'') {
      const qsizetype close = Pos(QStringView(&first, 1), span, i + 1);
      if (close > 0) {
        value = Copy(span, i + 1, close - i - 1);
        after = close + 1;
      }
    } else {
      const qsizetype sp = Pos(u" ", span, i);
      const qsizetype gt = Pos(u">", span, i);
      if (sp > 0 && sp < gt) {
        value = Copy(span, i, sp - i);
        after = sp;
      } else if (gt > 0) {
        value = Copy(span, i, gt - i);
        after = gt;
      }
    }
    // An empty value, an unterminated quote or an unquoted value with no ">" after it skips the
    // anchor.
    if (value.isEmpty()) continue;
    const QString link = LinkOfValue(value, root);
    if (link.isNull()) continue;

    // The text: from the first ">" after the value up to the next "<a " or the "</a".
    qsizetype end = q;
    const qsizetype nextAnchor = Pos(u"<a ", text, p + 1);
    if (nextAnchor > 0 && nextAnchor < end) end = nextAnchor;
    // p + after - 1 turns the span position into a text position, and the ">" found from there
    // ends the tag. Content stops at the next "<a " when that comes before "</a", so an unclosed
    // anchor does not take the next anchor's text.
    const qsizetype tagEnd = Pos(u">", text, p + after - 1);
    QString content;
    if (tagEnd > 0 && tagEnd < end) content = Copy(page, tagEnd + 1, end - tagEnd - 1);
    anchors.append({link, LinkText(content)});
  }
  return anchors;
}

// Decodes a URL path for marker matching: it stops at the first "&", turns "%XY" into one byte and
// "+" into a space, and keeps other characters as their low byte. The bytes are read as UTF-8 when
// well-formed, otherwise through codepage::FromCp1251. Example: "/a%20b+c&d=1" gives "/a b c".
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
    // k + 2 < size makes sure both hex digits exist; a "%" without two hex digits after it is kept
    // as a byte.
    if (path[k] == u'%' && k + 2 < path.size() && hex(path[k + 1]) >= 0 && hex(path[k + 2]) >= 0) {
      bytes.append(char(hex(path[k + 1]) * 16 + hex(path[k + 2])));
      k += 2;
    } else if (path[k] == u'+') {
      bytes.append(' ');
    } else {
      // Only the low byte of other characters is kept.
      bytes.append(char(path[k].unicode() & 0xFF));
    }
  }
  return IsWellFormedUtf8(bytes) ? FromWellFormedUtf8(bytes) : codepage::FromCp1251(bytes);
}

namespace {

bool PathHoldsMarker(const QString& entry, const QStringList& markers) {
  const qsizetype slash = Pos(u"/", entry, 9);
  bool marked = false;
  if (slash > 0) {
    const QString path = literal::DecodePriorityPath(QStringView(entry).sliced(slash - 1));
    for (const QString& marker : markers) {
      marked = marked || Occurs(Folded(path), Folded(marker));
    }
  }
  return marked;
}

}  // namespace

// Splits entries into marked and unmarked, keeping the queue order within each group, and puts the
// marked group first.
QStringList OrderByPriority(const QStringList& queue, const QStringList& markers) {
  QStringList priority;
  QStringList rest;
  for (const QString& entry : queue) {
    (PathHoldsMarker(entry, markers) ? priority : rest).append(entry);
  }
  return priority + rest;
}

// Gathers same-site page links from a page in first-seen order, drops home-page addresses and
// links the filters reject, merges duplicates ignoring case, and puts entries whose anchor text or
// decoded path holds a priority marker first.
QStringList CollectSiteLinks(const SiteOrigin& site, const QString& page,
                             const QStringList& priorityMarkers) {
  const QString& host = site.host;
  const QString shortHost = host.mid(4, 100);
  const QString siteRoot = site.scheme + "://" + host + "/";
  // Every way of naming the home page: either scheme, the host with and without "www.", the
  // root or one of its index pages.
  const QString bare = host.startsWith("www.", Qt::CaseInsensitive) ? host.mid(4) : host;
  // homePages holds 2 schemes × 2 host forms × 7 tails = 28 addresses.
  QStringList homePages;
  for (const QString scheme : {"http://", "https://"}) {
    for (const QString& name : {bare, "www." + bare}) {
      for (const QString tail :
           {"", "/", "/index.html", "/index.htm", "/index.php", "/index.shtml", "/default.aspx"}) {
        homePages.append(scheme + name + tail);
      }
    }
  }
  QStringList queue;
  QList<bool> markedByText;
  for (const PageLink& anchor : literal::ExtractLinks(literal::RemoveBlocks(page), siteRoot)) {
    QString link = anchor.link;
    // The fragment is cut before encoding, so "page#top" and "page" merge into one entry.
    const qsizetype fragment = Pos(u"#", link);
    if (fragment > 0) link = link.left(fragment - 1);
    link = EncodeUrlForRequest(link);
    if (!Occurs(link, host) && !(host.startsWith("www.") && Occurs(link, shortHost))) continue;
    const bool homePage = std::any_of(homePages.begin(), homePages.end(), [&](const QString& name) {
      return EqualsIgnoreCase(link, name);
    });
    // A bare host or any home-page form, compared ignoring case, is dropped; links are also
    // skipped when LooksLikePage or IsAllowedLink is false, or when NamesExcludedPage is true for
    // the anchor text.
    if (link == host || homePage) continue;
    if (!LooksLikePage(link) || !IsAllowedLink(link)) continue;
    if (NamesExcludedPage(anchor.text)) continue;
    qsizetype place = -1;
    // Duplicates are found ignoring case and the first spelling is kept; markedByText stays
    // parallel to queue, so each entry's flag sits at its index.
    for (qsizetype k = 0; k < queue.size() && place < 0; ++k) {
      if (EqualsIgnoreCase(queue[k], link)) place = k;
    }
    if (place < 0) {
      queue.append(link);
      markedByText.append(false);
      place = queue.size() - 1;
    }
    // A marker in the text of any anchor pointing to the entry marks it, even when the other
    // anchors' texts hold none.
    for (const QString& marker : priorityMarkers) {
      if (Occurs(Folded(anchor.text), Folded(marker))) markedByText[place] = true;
    }
  }
  // An entry comes first when its decoded path or the text of one of its anchors holds a marker.
  QStringList priority;
  QStringList rest;
  // Within each group, entries keep their order of first appearance on the page.
  for (qsizetype k = 0; k < queue.size(); ++k) {
    const bool marked = markedByText[k] || PathHoldsMarker(queue[k], priorityMarkers);
    (marked ? priority : rest).append(queue[k]);
  }
  return priority + rest;
}

// ---------------------------------------------------------------------------------------------
// Character references and request encoding

QString HtmlDecode(const QString& text) {
  QString in = text;
  // Everything from the first NUL on is dropped before decoding.
  const qsizetype nul = in.indexOf(QChar(0));
  if (nul >= 0) in.truncate(nul);
  // Only these seven names are known here, and nbsp becomes a plain space; HtmlDecodeTitle has the
  // longer table.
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
    // A "&" as the last character is dropped.
    if (i + 1 == n) break;
    if (in[i + 1] == u'#') {
      // Numeric references are decimal only. The run of digits and "#" after "&#" is read, the
      // value is taken mod 65536, and the one character after the run is skipped whatever it is.
      // Example: "&#65;" gives "A", as does "&#65601;", since 65601 mod 65536 is 65.
      qsizetype stop = i + 2;
      while (stop < n && (in[stop] == u'#' || IsDigit(in[stop]))) ++stop;
      const QString digits = in.mid(i + 2, stop - (i + 2));
      uint32_t number = 0;
      for (qsizetype k = 0; k < digits.size() && IsDigit(digits[k]); ++k) {
        // Reducing at each step keeps number below 65536, so a long digit run cannot overflow.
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
    // An unknown name copies the "&" and the next character and moves on, so "&copy;" stays as
    // written.
    if (named) continue;
    out += in[i];
    out += in[i + 1];
    i += 2;
  }
  return out;
}

// Decodes named references from the table, which need their ";", and decimal or hex numeric ones,
// whose ";" is optional; a "&" that starts nothing known is kept. Example: "&#x41" and "&#65;"
// both give "A".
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
        // Leading zeros are stripped first, so the 8-digit cap counts significant digits:
        // "&#0000000065;" is still "A". Eight digits fit in 32 bits in either base, and more force
        // 0x110000, which takes the U+FFFD branch.
        const uint32_t number =
            digits.size() > 8 ? 0x110000 : digits.toUInt(nullptr, hex ? 16 : 10);
        // Numbers 128 to 159 map through cp1252 by number - 128; 150 takes index 22.
        if (number >= 0x80 && number <= 0x9F) {
          out += cp1252[number - 0x80];
        } else if (number == 0 || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF)) {
          out += QChar(0xFFFD);
        } else {
          // Values above U+FFFF become a surrogate pair through fromUcs4.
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

// Encodes one host label with Punycode (base 36, tmin 1, tmax 26, skew 38, damp 700, initial bias
// 72, initial n 128): ASCII units are copied first, then each non-ASCII unit is written as a
// delta, in ascending order. An all-ASCII label comes back unchanged, without "xn--". Example:
// "bücher" gives "xn--bcher-kva".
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
  // The "-" separates the copied ASCII from the encoded part and is left out when there is no
  // ASCII.
  if (b > 0) out += u'-';
  int64_t n = 128, delta = 0, bias = 72, h = b;
  while (h < label.size()) {
    // m becomes the smallest unit not below n; 0x10000 is above any UTF-16 unit, so an unhandled
    // unit always replaces it while h < size.
    int64_t m = 0x10000;
    for (QChar c : label) {
      if (c.unicode() >= n) m = std::min<int64_t>(m, c.unicode());
    }
    // Moving n up to m costs (m - n) × (h + 1) steps of delta, where h counts the units already
    // handled.
    delta += (m - n) * (h + 1);
    n = m;
    for (QChar c : label) {
      if (c.unicode() < n) ++delta;
      if (c.unicode() != n) continue;
      int64_t q = delta;
      // Writes delta as a variable-length number: t is clamped to 1..26 around bias, and a digit
      // below t ends the number.
      for (int64_t k = 36;; k += 36) {
        const int64_t t = k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
        if (q < t) break;
        out += PunycodeDigit(int(t + (q - t) % (36 - t)));
        q = (q - t) / (36 - t);
      }
      out += PunycodeDigit(int(q));
      // Bias adaptation: the first delta is divided by 700, later ones by 2, then scaled by the
      // handled count and reduced by 35 while above 455.
      int64_t d = h == b ? delta / 700 : delta / 2;
      d += d / (h + 1);
      int64_t k = 0;
      for (; d > 455; k += 36) d /= 35;
      bias = k + (36 * d) / (d + 38);
      delta = 0;
      ++h;
    }
    // After each pass delta and n step on, ready for the next code point.
    ++delta;
    ++n;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Phone search

QString PrepareTextForSearch(QString t) {
  // Flattens a page for phone matching: "<br>" in lower case only, tabs and line breaks become
  // spaces, then blocks of each kind are cut, the text is trimmed after each cut, and only the
  // first comment is removed. Matching is case-sensitive here, so "<SCRIPT" stays.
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
      // The close is searched from the open's position, so "<input" ends at the first ">" after
      // it. A kind stops at the first open with no close after it, and later opens of that kind
      // stay.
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

// Adds phone to a comma-separated list unless it is already there, after turning its no-break
// spaces into plain spaces. It counts as held when the list equals it ignoring case or holds it as
// a whole item at the start, in the middle or after the last comma. Example: list "111,222" and
// phone "222": the last comma is at 4 and ",222" matches, so the list is unchanged.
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

// Only the last 250000 characters are searched. The text is converted to CP1251 bytes, so match
// offsets index those bytes and each match is converted back with FromCp1251. The 4 patterns run
// in order; log keeps every raw match, while phones keeps the trimmed numbers without repeats.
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
                          // A match whose last character is a digit followed by another digit is
                          // dropped, since it stops inside a longer run of digits.
                          if (digitAt(match.end - 1) && digitAt(match.end)) return;
                          const QString matched = codepage::FromCp1251(
                              QByteArrayView(subject).sliced(match.begin, match.end - match.begin));
                          QString phone = matched;
                          phone.replace(QChar(0xA0), u' ');
                          phone = Trim(phone);
                          // A match with fewer than five digits after trimming is not taken as a
                          // phone.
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
  // Each of CR, LF, CR LF and LF CR ends a line once; empty lines between breaks are kept, but a
  // break at the very end adds no empty last line. Example: "a\n\rb\n" gives "a" and "b".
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

// Only CR LF counts as one break here, so "a\n\rb" gives "a", "" and "b", unlike SplitListLines.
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

// Encodes UTF-16 as UTF-8, joining surrogate pairs and writing any lone surrogate as U+FFFD (EF BF
// BD), so the output always passes IsWellFormedUtf8.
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

// Decodes without checks: the length comes from the lead byte alone, so the bytes must already
// have passed IsWellFormedUtf8, as DecodePriorityPath makes sure. Code points above U+FFFF become
// a surrogate pair.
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

// A high surrogate followed by a low one is a pair; any other surrogate makes the text ill-formed.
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

// ---------------------------------------------------------------------------------------------
// The text a reader sees

namespace {

// Tags whose start or end tag puts a line break between texts in ReadVisibleText.
const QStringList kVisibleBlocks = {
    u"address"_qs, u"article"_qs, u"aside"_qs,    u"blockquote"_qs, u"body"_qs,       u"br"_qs,
    u"caption"_qs, u"center"_qs,  u"dd"_qs,       u"details"_qs,    u"dialog"_qs,     u"dir"_qs,
    u"div"_qs,     u"dl"_qs,      u"dt"_qs,       u"fieldset"_qs,   u"figcaption"_qs, u"figure"_qs,
    u"footer"_qs,  u"form"_qs,    u"frameset"_qs, u"h1"_qs,         u"h2"_qs,         u"h3"_qs,
    u"h4"_qs,      u"h5"_qs,      u"h6"_qs,       u"head"_qs,       u"header"_qs,     u"hgroup"_qs,
    u"hr"_qs,      u"html"_qs,    u"legend"_qs,   u"li"_qs,         u"listing"_qs,    u"main"_qs,
    u"menu"_qs,    u"nav"_qs,     u"ol"_qs,       u"optgroup"_qs,   u"option"_qs,     u"p"_qs,
    u"pre"_qs,     u"section"_qs, u"summary"_qs,  u"table"_qs,      u"tbody"_qs,      u"td"_qs,
    u"tfoot"_qs,   u"th"_qs,      u"thead"_qs,    u"tr"_qs,         u"ul"_qs,         u"xmp"_qs,
    u"title"_qs};
// Tags whose start or end tag puts a space between texts.
const QStringList kVisibleGaps = {u"img"_qs,   u"embed"_qs, u"input"_qs,  u"select"_qs,
                                  u"svg"_qs,   u"math"_qs,  u"object"_qs, u"canvas"_qs,
                                  u"video"_qs, u"audio"_qs, u"iframe"_qs, u"textarea"_qs};
// Start tags that end svg or math content through leaveForeign when seen inside it.
const QStringList kLeavingForeign = {
    u"b"_qs,       u"big"_qs,  u"blockquote"_qs, u"body"_qs,  u"br"_qs,   u"center"_qs,
    u"code"_qs,    u"dd"_qs,   u"div"_qs,        u"dl"_qs,    u"dt"_qs,   u"em"_qs,
    u"embed"_qs,   u"h1"_qs,   u"h2"_qs,         u"h3"_qs,    u"h4"_qs,   u"h5"_qs,
    u"h6"_qs,      u"head"_qs, u"hr"_qs,         u"i"_qs,     u"img"_qs,  u"li"_qs,
    u"listing"_qs, u"menu"_qs, u"meta"_qs,       u"nobr"_qs,  u"ol"_qs,   u"p"_qs,
    u"pre"_qs,     u"ruby"_qs, u"s"_qs,          u"small"_qs, u"span"_qs, u"strong"_qs,
    u"strike"_qs,  u"sub"_qs,  u"sup"_qs,        u"table"_qs, u"tt"_qs,   u"u"_qs,
    u"ul"_qs,      u"var"_qs};
// Elements whose content is hidden while any of them is open; the counts are kept per name.
const QStringList kHiders = {u"svg"_qs,    u"math"_qs,  u"template"_qs, u"object"_qs,
                             u"canvas"_qs, u"video"_qs, u"audio"_qs,    u"datalist"_qs};
// Elements whose content is raw text up to the matching end tag and is never shown.
const QStringList kRawHidden = {u"script"_qs, u"style"_qs,   u"noscript"_qs,
                                u"iframe"_qs, u"noembed"_qs, u"noframes"_qs};
// A raw-text element whose content is shown as written, with no reference decoding.
const QStringList kRawShown = {u"xmp"_qs};
// Raw-text elements whose content is shown after reference decoding.
const QStringList kRawDecoded = {u"title"_qs, u"textarea"_qs};

bool IsTagSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool IsTagNameStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

QString LowerLatin(const QString& s) {
  QString lower;
  for (const QChar c : s) lower += c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
  return lower;
}

// Result of ReadTagToken. complete is false when the page ends before the tag's ">", and
// ReadVisibleText then stops; attribute names keep their letter case and every duplicate is kept.
struct TagToken {
  bool complete = false;
  bool end = false;
  bool selfClosing = false;
  QString name;
  QList<std::pair<QString, QString>> attributes;
  qsizetype next = 0;  // the position after the tag
};

// A tag from its "<" at position at, through the tokenizer's states.
TagToken ReadTagToken(const QString& page, qsizetype at) {
  // at is the 0-based index of "<", and a "/" right after it marks an end tag. Some states switch
  // without consuming, so the same character is read again in the new state; next is the index
  // after ">". Example: "<A href='tel:1'/>" gives name "a", one attribute ("href", "tel:1") and
  // selfClosing true.
  enum class State {
    kName,
    kBeforeName,
    kAttributeName,
    kAfterName,
    kBeforeValue,
    kDoubleQuoted,
    kSingleQuoted,
    kUnquoted,
    kAfterQuoted,
    kSelfClosing
  };
  TagToken tag;
  tag.end = page.mid(at + 1, 1) == u"/"_qs;
  qsizetype p = at + (tag.end ? 2 : 1);
  State state = State::kName;
  while (p < page.size()) {
    const QChar c = page[p];
    switch (state) {
      case State::kName:
        if (IsTagSpace(c)) {
          state = State::kBeforeName;
        } else if (c == u'/') {
          state = State::kSelfClosing;
        } else if (c == u'>') {
          tag.complete = true;
        } else {
          tag.name += c;
        }
        ++p;
        break;
      case State::kBeforeName:
        if (IsTagSpace(c)) {
          ++p;
        } else if (c == u'/' || c == u'>') {
          // "/" and ">" go to kAfterName without being consumed.
          state = State::kAfterName;
        } else {
          // Any other character, "=" included, starts a new attribute name.
          tag.attributes.append({c, QString()});
          state = State::kAttributeName;
          ++p;
        }
        break;
      case State::kAttributeName:
        if (IsTagSpace(c) || c == u'/' || c == u'>') {
          state = State::kAfterName;
        } else if (c == u'=') {
          state = State::kBeforeValue;
          ++p;
        } else {
          tag.attributes.last().first += c;
          ++p;
        }
        break;
      case State::kAfterName:
        if (IsTagSpace(c)) {
          ++p;
        } else if (c == u'/') {
          state = State::kSelfClosing;
          ++p;
        } else if (c == u'=') {
          state = State::kBeforeValue;
          ++p;
        } else if (c == u'>') {
          tag.complete = true;
          ++p;
        } else {
          // A character other than space, "/", "=" or ">" starts a new attribute with no value and
          // is read again as the first character of its name.
          tag.attributes.append({QString(), QString()});
          state = State::kAttributeName;
        }
        break;
      case State::kBeforeValue:
        if (IsTagSpace(c)) {
          ++p;
        } else if (c == u'"') {
          state = State::kDoubleQuoted;
          ++p;
        } else if (c == u'\'') {
          state = State::kSingleQuoted;
          ++p;
        } else if (c == u'>') {
          tag.complete = true;
          ++p;
        } else {
          // Not consumed: the first character is read again as part of the unquoted value.
          state = State::kUnquoted;
        }
        break;
      case State::kDoubleQuoted:
      case State::kSingleQuoted:
        if (c == (state == State::kDoubleQuoted ? u'"' : u'\'')) {
          state = State::kAfterQuoted;
        } else {
          tag.attributes.last().second += c;
        }
        ++p;
        break;
      case State::kUnquoted:
        if (IsTagSpace(c)) {
          state = State::kBeforeName;
        } else if (c == u'>') {
          tag.complete = true;
        } else {
          tag.attributes.last().second += c;
        }
        ++p;
        break;
      case State::kAfterQuoted:
        if (IsTagSpace(c)) {
          state = State::kBeforeName;
          ++p;
        } else if (c == u'/') {
          state = State::kSelfClosing;
          ++p;
        } else if (c == u'>') {
          tag.complete = true;
          ++p;
        } else {
          // A character right after a closing quote starts the next attribute without needing a
          // space.
          state = State::kBeforeName;
        }
        break;
      case State::kSelfClosing:
        if (c == u'>') {
          tag.selfClosing = true;
          tag.complete = true;
          ++p;
        } else {
          // A "/" not followed by ">" is ignored, and the character is read again.
          state = State::kBeforeName;
        }
        break;
    }
    if (tag.complete) break;
  }
  tag.next = p;
  tag.name = LowerLatin(tag.name);
  return tag;
}

// The target of a telephone link, or "" when the href is none.
QString TelephoneLinkTarget(const QString& href) {
  QString url = HtmlDecodeTitle(href);
  url.remove(u'\t').remove(u'\n').remove(u'\r');
  url = Trim(url);
  if (LowerLatin(url.left(4)) != u"tel:"_qs) return {};
  url = url.mid(4);
  while (url.startsWith(u'/')) url = url.mid(1);
  if (!url.contains(u'%')) return url.trimmed();
  return QString::fromUtf8(QByteArray::fromPercentEncoding(url.toUtf8())).trimmed();
}

}  // namespace

// Walks the page once with a 0-based index, turning text, tags and comments into marks, then joins
// the marks into text. open counts open hider elements by name, and text is dropped while any
// count is above 0. foreign is true inside svg or math but outside foreignObject; there CDATA is
// skipped and raw-text rules do not apply. Telephone links are collected from every "a" start tag,
// hidden ones included.
VisibleText ReadVisibleText(const QString& page) {
  VisibleText visible;
  // What the tokens give: a character, or a space or line break between texts.
  enum class Mark { kCharacter, kSpace, kBreak };
  QList<std::pair<Mark, QChar>> marks;
  std::map<QString, int> open;
  int foreignObjects = 0;
  // hidden sums all counts; reading open[...] in foreign inserts zero entries, which leave the sum
  // unchanged.
  const auto hidden = [&] {
    int sum = 0;
    for (const auto& [name, count] : open) sum += count;
    return sum > 0;
  };
  const auto foreign = [&] {
    return (open[u"svg"_qs] > 0 || open[u"math"_qs] > 0) && foreignObjects == 0;
  };
  // Resetting the svg and math counts also ends any hiding they caused.
  const auto leaveForeign = [&] {
    open[u"svg"_qs] = 0;
    open[u"math"_qs] = 0;
    foreignObjects = 0;
  };
  const auto addText = [&](const QString& text) {
    for (const QChar c : text) {
      // Spaces become space marks to be collapsed later; NUL and U+FEFF are dropped.
      if (IsTagSpace(c)) {
        marks.append({Mark::kSpace, c});
      } else if (c != QChar(0) && c != QChar(0xFEFF)) {
        marks.append({Mark::kCharacter, c});
      }
    }
  };
  const auto separate = [&](const QString& name) {
    if (kVisibleBlocks.contains(name)) {
      marks.append({Mark::kBreak, QChar()});
    } else if (kVisibleGaps.contains(name)) {
      marks.append({Mark::kSpace, QChar()});
    }
  };

  qsizetype p = 0;
  const qsizetype n = page.size();
  while (p < n) {
    if (page[p] != u'<') {
      // Text up to the next "<" is decoded with HtmlDecodeTitle, and only when nothing hides it.
      qsizetype end = page.indexOf(u'<', p);
      if (end < 0) end = n;
      if (!hidden()) addText(HtmlDecodeTitle(page.mid(p, end - p)));
      p = end;
      continue;
    }
    const QString after = page.mid(p + 1);
    // "<!-->" and "<!--->" are empty comments; others end at the first "-->" or "--!>", and an
    // unclosed one runs to the end of the page.
    if (after.startsWith(u"!--"_qs)) {
      if (after.startsWith(u"!-->"_qs)) {
        p += 5;
      } else if (after.startsWith(u"!--->"_qs)) {
        p += 6;
      } else {
        const qsizetype closeA = page.indexOf(u"-->"_qs, p + 4);
        const qsizetype closeB = page.indexOf(u"--!>"_qs, p + 4);
        if (closeA < 0 && closeB < 0) {
          p = n;
        } else if (closeB < 0 || (closeA >= 0 && closeA < closeB)) {
          p = closeA + 3;
        } else {
          p = closeB + 4;
        }
      }
      continue;
    }
    // CDATA is skipped only in foreign content; elsewhere "<![CDATA[" is handled as a "<!"
    // declaration below.
    if (after.startsWith(u"![CDATA["_qs) && foreign()) {
      const qsizetype close = page.indexOf(u"]]>"_qs, p + 9);
      p = close < 0 ? n : close + 3;
      continue;
    }
    const bool startTag = !after.isEmpty() && IsTagNameStart(after[0]);
    const bool endTag = after.size() >= 2 && after[0] == u'/' && IsTagNameStart(after[1]);
    // For a "<" that starts no tag, "</>" is skipped, "</" plus a non-letter and "<!" or "<?" run
    // to the next ">", and any other "<" is shown as text.
    if (!startTag && !endTag) {
      if (after.startsWith(u"/>"_qs)) {
        p += 3;
      } else if (after.size() >= 2 && after[0] == u'/') {
        const qsizetype close = page.indexOf(u'>', p);
        p = close < 0 ? n : close + 1;
      } else if (after.startsWith(u'!') || after.startsWith(u'?')) {
        const qsizetype close = page.indexOf(u'>', p + 2);
        p = close < 0 ? n : close + 1;
      } else {
        if (!hidden()) marks.append({Mark::kCharacter, u'<'});
        ++p;
      }
      continue;
    }
    const TagToken tag = ReadTagToken(page, p);
    // An unfinished tag at the end stops the walk; the marks gathered so far are kept.
    if (!tag.complete) break;
    p = tag.next;
    if (tag.end) {
      // In foreign content an end tag br or p leaves it, as the start tags in kLeavingForeign do.
      if (foreign() && (tag.name == u"br"_qs || tag.name == u"p"_qs)) leaveForeign();
      if (tag.name == u"foreignobject"_qs && foreignObjects > 0) --foreignObjects;
      if (kHiders.contains(tag.name) && open[tag.name] > 0) --open[tag.name];
      // The separator is chosen after the counts change, so the end tag of the last open hider
      // still adds its space.
      if (!hidden()) separate(tag.name);
      continue;
    }
    if (tag.name == u"a"_qs) {
      for (const auto& [name, value] : tag.attributes) {
        if (LowerLatin(name) != u"href"_qs) continue;
        const QString target = TelephoneLinkTarget(value);
        if (!target.isEmpty()) visible.telephoneLinks.append(target);
        // Only the first href attribute counts, whether or not it is a telephone link.
        break;
      }
    }
    if (foreign() && kLeavingForeign.contains(tag.name)) leaveForeign();
    const bool foreignElement = tag.name == u"svg"_qs || tag.name == u"math"_qs;
    // A self-closing tag still opens unless it is svg or math or appears in foreign content, so
    // "<video/>" hides what follows until "</video>", while "<svg/>" hides nothing.
    const bool opens = !tag.selfClosing || (!foreign() && !foreignElement);
    // separate runs before the hider count rises, so the start tag of a hider still adds its
    // space.
    if (!hidden()) separate(tag.name);
    // A foreignObject counts only when an svg is open.
    if (tag.name == u"foreignobject"_qs && open[u"svg"_qs] > 0 && opens) ++foreignObjects;
    if (kHiders.contains(tag.name) && opens) ++open[tag.name];
    const bool raw = kRawHidden.contains(tag.name) || kRawShown.contains(tag.name) ||
                     kRawDecoded.contains(tag.name);
    // Raw-text elements inside svg or math are tokenized like other content.
    if (!raw || foreign()) continue;
    // The contents up to the end tag of the same name.
    const QString close = u"</"_qs + tag.name;
    qsizetype end = n;
    // The end is the first "</name" in any letter case followed by a space, "/" or ">"; with none,
    // the contents run to the end of the page. Example: after "<script>", "</SCRIPT >" ends it but
    // "</scripts>" does not.
    for (qsizetype q = p; q + close.size() < n; ++q) {
      const QChar next = page[q + close.size()];
      if (LowerLatin(page.mid(q, close.size())) == close &&
          (IsTagSpace(next) || next == u'/' || next == u'>')) {
        end = q;
        break;
      }
    }
    const QString contents = page.mid(p, end - p);
    p = end;
    // Script-like contents are always dropped; xmp contents are shown as written, and title and
    // textarea contents are decoded.
    if (hidden() || kRawHidden.contains(tag.name)) continue;
    addText(kRawDecoded.contains(tag.name) ? HtmlDecodeTitle(contents) : contents);
  }

  // The marks collapsed: a run of spaces and breaks is one break when it holds a break, else one
  // space, and none stands at either end.
  Mark pending = Mark::kCharacter;  // none
  // Example: "<p>a</p> <p>b</p>" yields break, a, break, space, break, b, break, which collapse to
  // "a", a newline and "b".
  for (const auto& [mark, c] : marks) {
    if (mark == Mark::kBreak) {
      pending = Mark::kBreak;
    } else if (mark == Mark::kSpace) {
      if (pending != Mark::kBreak) pending = Mark::kSpace;
    } else {
      // The pending separator is written only when a character follows and text already exists;
      // the break wins over spaces in the same run.
      if (pending != Mark::kCharacter && !visible.text.isEmpty()) {
        visible.text += pending == Mark::kBreak ? u'\n' : u' ';
      }
      pending = Mark::kCharacter;
      visible.text += c;
    }
  }
  return visible;
}

}  // namespace literal
