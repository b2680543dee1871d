#include "harvest/links.h"

#include <QByteArray>
#include <QSet>
#include <algorithm>
#include <array>
#include <iterator>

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

// Schemes whose links are skipped; compared with the letters A to Z of the value lowered.
constexpr std::array<QStringView, 8> kSkippedSchemes{
    u"javascript:", u"mailto:", u"callto:", u"skype:", u"feed:", u"tel:", u"ftp:", u"sip:"};

bool StartsWithLoweringAscii(QStringView value, QStringView prefix) {
  if (value.size() < prefix.size()) return false;
  for (qsizetype k = 0; k < prefix.size(); ++k) {
    char16_t c = value[k].unicode();
    if (c >= u'A' && c <= u'Z') c = char16_t(c + (u'a' - u'A'));
    if (c != prefix[k].unicode()) return false;
  }
  return true;
}

// The link an href value gives, or a null string when the value is skipped.
QString LinkFromValue(QStringView value, const QString& siteRoot) {
  if (value.isEmpty()) return {};
  for (QStringView scheme : kSkippedSchemes) {
    if (StartsWithLoweringAscii(value, scheme)) return {};
  }
  const QString trimmed = text::Trim(text::WithoutLineBreaks(value.toString()));
  if (trimmed.isEmpty()) return {};

  QString resolved;
  if (trimmed.startsWith(u"http")) {
    resolved = trimmed;
  } else if (trimmed.startsWith(u"./")) {
    resolved = siteRoot + QStringView(trimmed).sliced(1).toString();
  } else if (trimmed.startsWith(u'/')) {
    resolved = siteRoot + trimmed;
  } else if (trimmed.startsWith(u'.')) {
    resolved = trimmed;  // a parent-directory reference or dot-file name stays unresolved
  } else {
    resolved = siteRoot + u'/' + trimmed;
  }
  return HtmlDecode(resolved);
}

// The href value of an anchor whose value starts at i (after "=" and one optional space) in
// a span ending at spanEnd; empty when the value is unclosed.
QStringView ValueAt(QStringView text, qsizetype i, qsizetype spanEnd, ForwardSearch& quote,
                    ForwardSearch& apostrophe, ForwardSearch& space, ForwardSearch& greater) {
  if (i >= spanEnd) return {};
  const QChar first = text[i];
  if (first == u'"' || first == u'\'') {
    const qsizetype close = (first == u'"' ? quote : apostrophe).From(i + 1);
    if (close < 0 || close >= spanEnd) return {};
    return text.sliced(i + 1, close - i - 1);
  }
  const qsizetype gt = greater.From(i);
  if (gt < 0 || gt >= spanEnd) return {};
  const qsizetype sp = space.From(i);
  const qsizetype end = sp >= 0 && sp < gt ? sp : gt;
  return text.sliced(i, end - i);
}

// Calls onLink(link, repeat) for the link of each anchor of the page, in page order. repeat is
// true when the link is the one of an earlier anchor nested in the same span, given again.
template <typename OnLink>
void ForEachAnchorLink(const QString& page, const QString& baseAddress, OnLink onLink) {
  QString text = page;
  text.replace(QLatin1StringView("<A "), QLatin1StringView("<a "));
  text.replace(QLatin1StringView("</A"), QLatin1StringView("</a"));
  text.replace(QLatin1StringView(" HREF"), QLatin1StringView(" href"));
  const QString siteRoot = baseAddress.endsWith(u'/') ? baseAddress.chopped(1) : baseAddress;

  // Each "<a " spans to the first "</a" after it, and the span is searched from its start.
  // Both starting points only move forward from one anchor to the next, and so does every
  // later search of the anchor, so each kind of search reads the text once. Anchors nested in
  // one span share its " href": the value is taken once and its link repeated.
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
  QString lastLink;

  for (qsizetype p = text::IndexOf(t, u"<a "); p >= 0; p = text::IndexOf(t, u"<a ", p + 1)) {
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
      lastLink = LinkFromValue(ValueAt(t, i, spanEnd, quote, apostrophe, space, greater), siteRoot);
    }
    if (!lastLink.isNull()) onLink(lastLink, repeat);
  }
}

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

// Markers and paths are compared folded, so "/Контакты" holds "контакт" and "/CONTACTS"
// holds "contact".
bool HoldsPriorityMarker(const QString& entry, const QStringList& foldedMarkers) {
  const qsizetype slash = text::IndexOf(entry, QChar(u'/'), 8);
  if (slash < 0) return false;
  const QString path = text::FoldUpper(DecodePath(QStringView(entry).sliced(slash)));
  return std::any_of(foldedMarkers.begin(), foldedMarkers.end(),
                     [&](const QString& marker) { return Occurs(path, marker); });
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

void ExtractLinks(const QString& page, const QString& baseAddress, QStringList& out) {
  out.clear();
  ForEachAnchorLink(page, baseAddress, [&](const QString& link, bool) { out.append(link); });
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

bool IsAllowedLink(const QString& link) {
  // The last letter of "/registraс" is the Cyrillic es (U+0441).
  static constexpr std::array<QStringView, 21> kExcluded{
      u"login",     u"register", u"/registration", u"/registra\u0441", u"reset",     u"password",
      u"/auth",     u"/help/",   u"/cart/",        u"/cart.",          u"_cart.",    u"/checkout",
      u"/profile/", u"/images/", u"/profile.",     u"/account/",       u"/account.", u"/map.",
      u"/sitemap",  u"/search",  u"/news"};
  return std::none_of(kExcluded.begin(), kExcluded.end(), [&](QStringView fragment) {
    return text::ContainsIgnoreCase(link, fragment);
  });
}

qsizetype LastPos(QStringView substring, QStringView text) {
  return text::LastIndexOf(text, substring) + 1;
}

void OrderByPriority(QStringList& pageQueue, const QStringList& priorityMarkers) {
  QStringList foldedMarkers;
  for (const QString& marker : priorityMarkers) foldedMarkers.append(text::FoldUpper(marker));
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
  QSet<QString> queuedKeys;  // entries folded to upper case

  // A repeated link (anchors nested in one span) was judged when it first came and can change
  // nothing now; skipping it keeps pages of nested anchors linear.
  try {
    ForEachAnchorLink(RemoveBlocks(page), siteRoot, [&](const QString& rawLink, bool repeat) {
      if (abandoned && ++linksSeen % 256 == 0 && abandoned()) throw Abandoned{};
      if (repeat) return;
      QString link = rawLink;
      const qsizetype fragment = text::IndexOf(link, QChar(u'#'));
      if (fragment >= 0) link.truncate(fragment);
      link = EncodeUrlForRequest(link);

      if (!Occurs(link, host) && !(wwwHost && Occurs(link, shortHost))) return;
      if (link == host || IsHomePage(link, host)) return;
      if (!LooksLikePage(link) || !IsAllowedLink(link)) return;

      const qsizetype queuedBefore = queuedKeys.size();
      queuedKeys.insert(text::FoldUpper(link));
      if (queuedKeys.size() != queuedBefore) pageQueue.append(link);
    });
  } catch (const Abandoned&) {
    pageQueue.clear();
    return;
  }
  OrderByPriority(pageQueue, priorityMarkers);
}
