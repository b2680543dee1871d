#include "harvest/links.h"

#include <QByteArray>
#include <QHash>
#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "text/codepage.h"
#include "text/html_entities.h"
#include "text/text_search.h"
#include "text/url_encoding.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Block removal

struct BlockMarkers {
  QStringView open;           // in upper case, as matched against the folded text
  QStringView close;          // in upper case; a cut block keeps its final character
  qsizetype cutWithoutClose;  // characters cut when no closing marker follows the opening one
};

constexpr BlockMarkers kScriptBlock{u"<SCRIPT", u"</SCRIPT>", 7};
constexpr BlockMarkers kObjectBlock{u"<OBJECT", u"</OBJECT>", 7};
constexpr BlockMarkers kCommentBlock{u"<!--", u"-->", 1};

bool EndsWithIgnoringCase(QStringView text, QStringView marker) {
  return text.size() >= marker.size() && text::EqualsIgnoreCase(text.last(marker.size()), marker);
}

// Removes one kind of block with the result of this loop, which searches both markers
// ignoring letter case and always from the start of the text:
//   s := the first opening marker (none: stop); e := the first closing marker (none: e < s);
//   if e < s, cut cutWithoutClose characters at s; otherwise cut from s up to, not including,
//   the last character of the closing marker at e.
// Done that way each pass searches the whole text again; here the text is read once.
//
// While a closing marker follows the first opening marker, each cut leaves the closing marker's
// final ">" in front of the text not yet read. No opening marker holds a ">" and the kept text
// holds no opening marker, so the next opening marker lies wholly in the unread text; so does
// the next closing marker, unless the kept text ends with a closing marker short of its ">"
// ("</script" or "--"), which that ">" completes.
//
// Once the first closing marker stands before the first opening marker, or there is none, no
// later cut can reach it, and no closing marker can form after the next opening marker, so
// every remaining pass cuts an opening marker alone. Such a cut can join the text on its two
// sides into a new opening marker ("<scr" + "<script" + "ipt"). The rest is therefore read as a
// stack: each character is pushed onto the kept text, and while the kept text ends with an
// opening marker the cut is made there. The kept text never holds an opening marker, so the
// first opening marker of the whole text is always the one that has just been completed.
QString RemoveBlockKind(const QString& text, const BlockMarkers& markers) {
  qsizetype s = text::IndexOfIgnoreCase(text, markers.open);
  if (s < 0) return text;
  const char16_t* source = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype n = text.size();
  const QStringView closeWithoutLast = markers.close.chopped(1);
  // The kept text is written into a buffer of the text's length; it never grows longer.
  QString kept(n, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(kept.data());
  qsizetype size = 0;
  const auto keep = [&](qsizetype from, qsizetype to) {
    std::copy(source + from, source + to, out + size);
    size += to - from;
  };

  qsizetype pos = 0;
  for (;;) {
    const qsizetype e = text::IndexOfIgnoreCase(text, markers.close, pos);
    if (e < s) break;
    keep(pos, s);
    pos = e + closeWithoutLast.size();  // the closing marker's last character stays
    if (EndsWithIgnoringCase(QStringView(out, size), closeWithoutLast)) break;
    s = text::IndexOfIgnoreCase(text, markers.open, pos);
    if (s < 0) {
      keep(pos, n);
      kept.truncate(size);
      return kept;
    }
  }

  const qsizetype openSize = markers.open.size();
  const char16_t openLast = markers.open.back().unicode();
  for (qsizetype j = pos; j < n; ++j) {
    out[size++] = source[j];
    if (text::FoldUpper(source[j]) != openLast) continue;
    while (EndsWithIgnoringCase(QStringView(out, size), markers.open)) {
      char16_t* at = out + size - openSize;
      std::copy(at + markers.cutWithoutClose, out + size, at);
      size -= markers.cutWithoutClose;
    }
  }
  kept.truncate(size);
  return kept;
}

// ---------------------------------------------------------------------------------------------
// Anchor scan

// Searches for one needle from starting points that never decrease. A search runs only when
// the last match lies before the new starting point, so all searches together read the text
// about once.
class ForwardSearch {
 public:
  ForwardSearch(QStringView text, QStringView needle) : text_(text), needle_(needle) {}

  // First position of the needle at or after from, or -1.
  qsizetype From(qsizetype from) {
    if (!searched_ || (found_ >= 0 && found_ < from)) {
      found_ = text::IndexOf(text_, needle_, from);
      searched_ = true;
    }
    return found_;
  }

 private:
  QStringView text_;
  QStringView needle_;
  qsizetype found_ = -1;
  bool searched_ = false;
};

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The length of the scheme the value begins with (the part before its ":"), 0 when it begins
// with none.
qsizetype SchemeLength(QStringView value) {
  if (value.isEmpty() || !IsAsciiLetter(value[0].unicode())) return 0;
  for (qsizetype k = 1; k < value.size(); ++k) {
    const char16_t c = value[k].unicode();
    if (c == u':') return k;
    if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') {
      return 0;
    }
  }
  return 0;
}

// The link an href value gives, as ExtractLinks states it, or a null string when it gives none.
QString LinkFromValue(QStringView value, const QString& siteRoot) {
  if (value.isEmpty()) return {};
  QString link = HtmlDecode(value.toString());
  link.removeIf([](QChar c) { return c == u'\t' || c == u'\r' || c == u'\n'; });
  link = text::Trim(link);
  if (link.isEmpty()) return {};

  const qsizetype schemeLength = SchemeLength(link);
  if (schemeLength > 0) {
    const QString scheme = link.first(schemeLength).toLower();
    if (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https")) return {};
    link.replace(0, schemeLength, scheme);
  }
  // Browsers read "\" as "/" in the address of an http(s) page, up to its query or fragment.
  for (QChar& c : link) {
    if (c == u'?' || c == u'#') break;
    if (c == u'\\') c = u'/';
  }
  link.replace(QChar(u' '), QLatin1StringView("%20"));

  if (schemeLength > 0) return link;
  if (link.startsWith(u"./")) return siteRoot + link.sliced(1);
  if (link.startsWith(u'/')) return siteRoot + link;
  if (link.startsWith(u'.')) return link;  // a parent-directory reference or dot-file name
  return siteRoot + u'/' + link;
}

// An href value and the position just after it (after its closing quote).
struct HrefValue {
  QStringView value;
  qsizetype end = -1;
};

// The href value of an anchor whose value starts at i (after "=" and one optional space) in
// a span ending at spanEnd; empty when the value is unclosed.
HrefValue ValueAt(QStringView text, qsizetype i, qsizetype spanEnd, ForwardSearch& quote,
                  ForwardSearch& apostrophe, ForwardSearch& space, ForwardSearch& greater) {
  if (i >= spanEnd) return {};
  const QChar first = text[i];
  if (first == u'"' || first == u'\'') {
    const qsizetype close = (first == u'"' ? quote : apostrophe).From(i + 1);
    if (close < 0 || close >= spanEnd) return {};
    return {text.sliced(i + 1, close - i - 1), close + 1};
  }
  const qsizetype gt = greater.From(i);
  if (gt < 0 || gt >= spanEnd) return {};
  const qsizetype sp = space.From(i);
  const qsizetype end = sp >= 0 && sp < gt ? sp : gt;
  return {text.sliced(i, end - i), end};
}

// The page with every "<A " made "<a ", "</A" "</a" and " HREF" " href", in one pass: none of
// the three can overlap another or form one anew.
QString WithLowerCaseAnchors(const QString& page) {
  QString text = page;
  const qsizetype n = text.size();
  char16_t* d = nullptr;  // the copy, once a change is due
  const auto* s = reinterpret_cast<const char16_t*>(page.utf16());
  const auto change = [&](qsizetype at, QStringView lower) {
    if (!d) d = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype k = 0; k < lower.size(); ++k) d[at + k] = lower[k].unicode();
  };
  for (qsizetype i = 0; i + 2 < n; ++i) {
    if (s[i] == u'<') {
      if (s[i + 1] == u'A' && s[i + 2] == u' ') {
        change(i + 1, u"a");
      } else if (s[i + 1] == u'/' && s[i + 2] == u'A') {
        change(i + 2, u"a");
      }
    } else if (s[i] == u' ' && i + 4 < n && s[i + 1] == u'H' && s[i + 2] == u'R' &&
               s[i + 3] == u'E' && s[i + 4] == u'F') {
      change(i + 1, u"href");
    }
  }
  return text;
}

// Calls onLink(link, content, repeat) for each anchor of the page that gives a link, in page
// order; content is the anchor's raw content (the text LinkText reads), a view into page.
// repeat is true when the link is the one of an earlier anchor nested in the same span, given
// again.
template <typename OnLink>
void ForEachAnchorLink(const QString& page, const QString& baseAddress, OnLink onLink) {
  // The replacements keep every position, so the content is taken from the page as written.
  const QString text = WithLowerCaseAnchors(page);
  const QString siteRoot = baseAddress.endsWith(u'/') ? baseAddress.chopped(1) : baseAddress;

  // Each "<a " spans to the first "</a" after it, and the span is searched from its start.
  // Both starting points only move forward from one anchor to the next, and so does every
  // later search of the anchor, so each kind of search reads the text once. Anchors nested in
  // one span share its " href": the value is taken once and its link repeated. An anchor's
  // content lies between its "<a " and the next one, so the contents never overlap.
  const QStringView t(text);
  ForwardSearch closeTag(t, u"</a");
  ForwardSearch href(t, u" href");
  ForwardSearch equals(t, u"=");
  ForwardSearch quote(t, u"\"");
  ForwardSearch apostrophe(t, u"'");
  ForwardSearch space(t, u" ");
  ForwardSearch greater(t, u">");
  qsizetype lastValueStart = -1;
  qsizetype lastSpanEnd = -1;
  qsizetype lastValueEnd = -1;
  QString lastLink;

  for (qsizetype p = text::IndexOf(t, u"<a "), next; p >= 0; p = next) {
    next = text::IndexOf(t, u"<a ", p + 1);
    const qsizetype q = closeTag.From(p + 1);
    if (q < 0) continue;  // the span is at most a part of "<a " itself
    const qsizetype spanEnd = std::min(q + 4, t.size());
    const qsizetype h = href.From(p);
    if (h < 0 || h + 5 > spanEnd) continue;
    // Whether "=" follows " href" directly or later, i lands after the first "=" from there.
    const qsizetype eq = equals.From(h + 5);
    if (eq < 0 || eq >= spanEnd) continue;
    qsizetype i = eq + 1;
    if (i < spanEnd && t[i] == u' ') ++i;

    const bool repeat = i == lastValueStart && spanEnd == lastSpanEnd;
    if (!repeat) {
      lastValueStart = i;
      lastSpanEnd = spanEnd;
      const HrefValue value = ValueAt(t, i, spanEnd, quote, apostrophe, space, greater);
      lastLink = LinkFromValue(value.value, siteRoot);
      lastValueEnd = value.end;
    }
    if (lastLink.isNull()) continue;

    const qsizetype anchorEnd = next >= 0 && next < q ? next : q;
    QStringView content;
    if (lastValueEnd < anchorEnd) {
      const qsizetype tagEnd = text::IndexOf(t.first(anchorEnd), QChar(u'>'), lastValueEnd);
      if (tagEnd >= 0) content = QStringView(page).sliced(tagEnd + 1, anchorEnd - tagEnd - 1);
    }
    onLink(lastLink, content, repeat);
  }
}

bool IsTagStart(QStringView text, qsizetype lessThan) {
  if (lessThan + 1 >= text.size()) return false;
  const char16_t c = text[lessThan + 1].unicode();
  return IsAsciiLetter(c) || c == u'/' || c == u'!' || c == u'?';
}

bool IsTextSpace(char16_t c) { return c <= 32 || c == 0xA0; }

// ---------------------------------------------------------------------------------------------
// Filter and priority

// Whether needle occurs in text; an empty needle occurs nowhere, so an empty host matches no
// link.
bool Occurs(const QString& text, const QString& needle) {
  return !needle.isEmpty() && text.contains(needle);
}

int HexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  return -1;
}

// The path of a queued link as its words read: up to the first "&", "%XX" escapes and "+"
// turned into bytes, other characters into their low eight bits, the bytes read as UTF-8
// when they are well-formed UTF-8, else as Windows-1251. A "%" without two hexadecimal digits
// after it is the byte "%" itself, and the characters after it are read as usual.
QString DecodePath(QStringView path) {
  QByteArray bytes;
  bytes.reserve(path.size());
  for (qsizetype k = 0; k < path.size(); ++k) {
    const char16_t c = path[k].unicode();
    if (c == u'&') break;
    if (c == u'%' && k + 2 < path.size()) {
      const int high = HexDigitValue(path[k + 1]);
      const int low = HexDigitValue(path[k + 2]);
      if (high >= 0 && low >= 0) {
        bytes.append(char(high * 16 + low));
        k += 2;
        continue;
      }
    }
    bytes.append(c == u'+' ? ' ' : char(c & 0xFF));
  }
  return codepage::IsWellFormedUtf8(bytes) ? codepage::FromUtf8Lenient(bytes)
                                           : codepage::FromCp1251(bytes);
}

// Whether the folded text holds one of the folded markers.
bool HoldsMarker(const QString& foldedText, const QStringList& foldedMarkers) {
  return std::any_of(foldedMarkers.begin(), foldedMarkers.end(),
                     [&](const QString& marker) { return Occurs(foldedText, marker); });
}

// Markers and paths are compared folded, so "/Контакты" holds "контакт" and "/CONTACTS"
// holds "contact".
bool HoldsPriorityMarker(const QString& entry, const QStringList& foldedMarkers) {
  const qsizetype slash = text::IndexOf(entry, QChar(u'/'), 8);
  if (slash < 0) return false;
  return HoldsMarker(text::FoldUpper(DecodePath(QStringView(entry).sliced(slash))), foldedMarkers);
}

// The part of a link after its host: from the first "/", "?" or "#" after its "://" (empty
// when none follows), the whole link when it has no "://".
QStringView AfterHost(QStringView link) {
  const qsizetype scheme = text::IndexOf(link, u"://");
  if (scheme < 0) return link;
  for (qsizetype k = scheme + 3; k < link.size(); ++k) {
    const QChar c = link[k];
    if (c == u'/' || c == u'?' || c == u'#') return link.sliced(k);
  }
  return {};
}

// The text with each run of "%XX" escapes turned into its bytes, read as UTF-8 when they are
// well-formed UTF-8, else as Windows-1251, and each "+" into a space; other characters stand as
// they are, so a link judged before or after its request encoding reads alike.
QString DecodeEscapes(QStringView part) {
  QString out;
  out.reserve(part.size());
  QByteArray run;
  const auto flush = [&] {
    if (run.isEmpty()) return;
    out += codepage::IsWellFormedUtf8(run) ? codepage::FromUtf8Lenient(run)
                                           : codepage::FromCp1251(run);
    run.clear();
  };
  for (qsizetype k = 0; k < part.size(); ++k) {
    const QChar c = part[k];
    if (c == u'%' && k + 2 < part.size()) {
      const int high = HexDigitValue(part[k + 1]);
      const int low = HexDigitValue(part[k + 2]);
      if (high >= 0 && low >= 0) {
        run.append(char(high * 16 + low));
        k += 2;
        continue;
      }
    }
    flush();
    out += c == u'+' ? QChar(u' ') : c;
  }
  flush();
  return out;
}

// The words of the pages a visitor never opens for a firm's contacts: the cart, the checkout,
// the login and registration, the search; in English, in Russian and transliterated. Each is
// judged as a whole word (NamesExcludedPage), so "oformlenie" takes "/oformlenie-zakaza" and
// "вход" leaves "Входные двери" alone.
constexpr std::array<QStringView, 17> kExcludedPageWords{
    u"cart",         u"basket",      u"korzina", u"корзина", u"checkout", u"oformlenie",
    u"login",        u"signin",      u"vhod",    u"вход",    u"войти",    u"register",
    u"registration", u"регистрация", u"search",  u"poisk",   u"поиск"};

QStringList Folded(const QStringList& markers) {
  QStringList folded;
  folded.reserve(markers.size());
  for (const QString& marker : markers) folded.append(text::FoldUpper(marker));
  return folded;
}

}  // namespace

bool IsHomePage(const QString& link, const QString& host) {
  // The file names under which servers give the root's own page.
  static constexpr std::array<QStringView, 7> kTails{
      u"", u"/", u"/index.html", u"/index.htm", u"/index.php", u"/index.shtml", u"/default.aspx"};
  const auto startsWith = [](QStringView text, QStringView prefix) {
    return text.size() >= prefix.size() &&
           text::EqualsIgnoreCase(text.first(prefix.size()), prefix);
  };
  QStringView rest(link);
  if (startsWith(rest, u"https://")) {
    rest = rest.sliced(8);
  } else if (startsWith(rest, u"http://")) {
    rest = rest.sliced(7);
  } else {
    return false;
  }
  // The host as written, or with "www." put in front or taken off; then a root's tail.
  const QStringView bare = startsWith(host, u"www.") ? QStringView(host).sliced(4) : host;
  for (const bool www : {false, true}) {
    if (www && !startsWith(rest, u"www.")) continue;
    const QStringView named = www ? rest.sliced(4) : rest;
    if (!startsWith(named, bare)) continue;
    const QStringView tail = named.sliced(bare.size());
    if (std::any_of(kTails.begin(), kTails.end(),
                    [&](QStringView t) { return text::EqualsIgnoreCase(tail, t); })) {
      return true;
    }
  }
  return false;
}

QString ExtractHost(const QString& address) {
  const qsizetype scheme = text::IndexOf(address, u"://");
  if (scheme < 0) return address;
  const qsizetype start = scheme + 3;
  const qsizetype slash = text::IndexOf(address, QChar(u'/'), start);
  return address.mid(start, slash < 0 ? -1 : slash - start);
}

void ExtractLinks(const QString& page, const QString& baseAddress, QList<PageLink>& out) {
  out.clear();
  ForEachAnchorLink(page, baseAddress, [&](const QString& link, QStringView content, bool) {
    out.append({link, LinkText(content)});
  });
}

QString LinkText(QStringView content) {
  if (content.isEmpty()) return {};
  QString visible;
  visible.reserve(content.size());
  for (qsizetype k = 0; k < content.size(); ++k) {
    if (content[k] == u'<' && IsTagStart(content, k)) {
      const qsizetype close = text::IndexOf(content, QChar(u'>'), k + 1);
      if (close < 0) break;
      k = close;
      continue;
    }
    visible += content[k];
  }
  const QString decoded = HtmlDecodeTitle(visible);
  QString collapsed;
  collapsed.reserve(decoded.size());
  bool spaceBefore = false;
  for (const QChar c : decoded) {
    if (IsTextSpace(c.unicode())) {
      spaceBefore = true;
      continue;
    }
    if (spaceBefore && !collapsed.isEmpty()) collapsed += u' ';
    spaceBefore = false;
    collapsed += c;
  }
  return collapsed;
}

QString RemoveBlocks(const QString& page) {
  QString text = RemoveBlockKind(page, kScriptBlock);
  text = RemoveBlockKind(text, kObjectBlock);
  return RemoveBlockKind(text, kCommentBlock);
}

bool LooksLikePage(const QString& link) {
  const qsizetype slash = LastPos(u"/", link);
  const QStringView segment = slash == 0 ? QStringView() : QStringView(link).sliced(slash);
  const qsizetype dot = text::IndexOf(segment, QChar(u'.'));
  if (dot < 0) return true;
  const QStringView extension = segment.sliced(dot);
  return text::ContainsIgnoreCase(extension, u".php") ||
         text::ContainsIgnoreCase(extension, u".asp") ||
         text::ContainsIgnoreCase(extension, u".htm");
}

bool NamesExcludedPage(QStringView text) {
  static const QStringList kFoldedWords = [] {
    QStringList words;
    for (QStringView word : kExcludedPageWords) words.append(text::FoldUpper(word));
    return words;
  }();
  const QString folded = text::FoldUpper(text);
  const auto letterAt = [&](qsizetype k) {
    return k >= 0 && k < text.size() && text[k].isLetter();
  };
  for (const QString& word : kFoldedWords) {
    for (qsizetype at = text::IndexOf(folded, word); at >= 0;
         at = text::IndexOf(folded, word, at + 1)) {
      if (!letterAt(at - 1) && !letterAt(at + word.size())) return true;
    }
  }
  return false;
}

bool IsAllowedLink(const QString& link) {
  // The last letter of "/registraс" is the Cyrillic es (U+0441).
  static constexpr std::array<QStringView, 13> kExcluded{
      u"reset",    u"password",  u"/auth",          u"/help/",    u"/profile/",
      u"/images/", u"/profile.", u"/account/",      u"/account.", u"/map.",
      u"/sitemap", u"/news",     u"/registra\u0441"};
  if (std::any_of(kExcluded.begin(), kExcluded.end(),
                  [&](QStringView fragment) { return text::ContainsIgnoreCase(link, fragment); })) {
    return false;
  }
  return !NamesExcludedPage(DecodeEscapes(AfterHost(link)));
}

qsizetype LastPos(QStringView substring, QStringView text) {
  return text::LastIndexOf(text, substring) + 1;
}

void OrderByPriority(QStringList& pageQueue, const QStringList& priorityMarkers) {
  const QStringList foldedMarkers = Folded(priorityMarkers);
  QStringList priority;
  QStringList rest;
  for (const QString& entry : std::as_const(pageQueue)) {
    (HoldsPriorityMarker(entry, foldedMarkers) ? priority : rest).append(entry);
  }
  pageQueue = priority + rest;
}

SiteOrigin SiteOriginOf(const QString& address) {
  const bool http = address.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive);
  return {http ? QStringLiteral("http") : QStringLiteral("https"),
          ExtractHost(EncodeUrlForRequest(address))};
}

void CollectSiteLinks(const SiteOrigin& site, const QString& page,
                      const QStringList& priorityMarkers, QStringList& pageQueue,
                      const std::function<bool()>& abandoned) {
  pageQueue.clear();
  struct Abandoned {};
  int linksSeen = 0;
  const QString& host = site.host;
  const QString shortHost = host.mid(4, 100);
  const bool wwwHost = host.startsWith(u"www.");
  const QString siteRoot = site.scheme + QStringLiteral("://") + host + u'/';
  const QStringList foldedMarkers = Folded(priorityMarkers);
  QHash<QString, qsizetype> placeOf;  // entries folded to upper case, and their place in the queue
  std::vector<bool> markedByText;     // by place in the queue

  // The verdict on the last link by its address. A repeated link (anchors nested in one span)
  // shares it, and only its text is read again: judging the address anew for each of them
  // would make pages of nested anchors quadratic.
  bool taken = false;
  QString link;
  QString key;
  qsizetype place = -1;
  const auto onAnchor = [&](const QString& rawLink, QStringView content, bool repeat) {
    if (abandoned && ++linksSeen % 256 == 0 && abandoned()) throw Abandoned{};
    if (!repeat) {
      taken = false;
      link = rawLink;
      const qsizetype fragment = text::IndexOf(link, QChar(u'#'));
      if (fragment >= 0) link.truncate(fragment);
      link = EncodeUrlForRequest(link);
      if (!Occurs(link, host) && !(wwwHost && Occurs(link, shortHost))) return;
      if (link == host || IsHomePage(link, host)) return;
      if (!LooksLikePage(link) || !IsAllowedLink(link)) return;
      taken = true;
      key = text::FoldUpper(link);
      place = placeOf.value(key, -1);
    }
    if (!taken) return;
    // Most anchors of a nest have no content of their own, and so an empty text.
    const QString linkText = content.isEmpty() ? QString() : LinkText(content);
    if (!linkText.isEmpty() && NamesExcludedPage(linkText)) return;
    if (place < 0) {
      place = pageQueue.size();
      placeOf.insert(key, place);
      pageQueue.append(link);
      markedByText.push_back(false);
    }
    if (!linkText.isEmpty() && !markedByText[size_t(place)] &&
        HoldsMarker(text::FoldUpper(linkText), foldedMarkers)) {
      markedByText[size_t(place)] = true;
    }
  };
  try {
    ForEachAnchorLink(RemoveBlocks(page), siteRoot, onAnchor);
  } catch (const Abandoned&) {
    pageQueue.clear();
    return;
  }

  QStringList priority;
  QStringList rest;
  for (qsizetype k = 0; k < pageQueue.size(); ++k) {
    const bool marked = markedByText[size_t(k)] || HoldsPriorityMarker(pageQueue[k], foldedMarkers);
    (marked ? priority : rest).append(pageQueue[k]);
  }
  pageQueue = priority + rest;
}
