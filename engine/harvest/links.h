#pragma once
// Link harvesting: the same-site sub-pages of a home page, in the order the crawl loads them.
//
// There is no HTML parser: anchors and blocks are found by fixed substrings. Positions given
// by LastPos count from 1, as in the rest of the crawl's text rules.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

// The site host of an address: the text between the first "://" and the next "/" after it
// (to the end when no "/" follows); an address without "://" is its own host.
QString ExtractHost(const QString& address);

// A copy of the page without its "<script", "<object" and "<!--" blocks, each block cut from
// its opening marker up to the last character but one of the first closing marker of the text.
// When that closing marker is missing or stands before the opening one, only "<script",
// "<object" or the "<" of "<!--" is cut. Costs time linear in the page's length.
QString RemoveBlocks(const QString& page);

// One anchor of a page as ExtractLinks reads it.
struct PageLink {
  QString link;  // its href value, read as a browser reads it
  QString text;  // its visible text, as LinkText reads it
  friend bool operator==(const PageLink&, const PageLink&) = default;
};

// Clears out, then appends the page's anchors in page order, duplicates kept.
//
// An anchor is a "<a " (or "<A "), its span runs to the first "</a" after it, and its href
// value is the one after the first " href" (or " HREF") and "=" in the span: quoted, or up to a
// space or ">". The value gives the link as a browser reads it:
//  - character references decoded with HtmlDecode;
//  - every tab, CR and LF removed, then every character of code 32 or less trimmed from both
//    ends; an empty value gives no link;
//  - a value that begins with a scheme (a Latin letter, then Latin letters, digits, "+", "-" or
//    ".", then ":") gives no link unless the scheme is http or https, in any letter case, which
//    is then written in lower case (viber:, tel:, mailto:, javascript:, data: ... give none);
//  - every "\" before the first "?" or "#" becomes "/", and every space "%20";
//  - a value without a scheme resolves against the site root of baseAddress ("https://host/"
//    or "http://host/"): "/p" and "./p" give root + "/p", "p" gives root + "/p", and one that
//    begins with another "." stays as it is ("//other/p" gives root + "//other/p").
// The anchor's text is LinkText of what stands between the first ">" after the value and the
// anchor's end: the next "<a " or the "</a" that ends its span, whichever comes first (browsers
// close an open anchor where the next one begins). It is empty when no such ">" stands before
// that end.
//
// Costs time linear in the page's length, nested and unclosed anchors included.
void ExtractLinks(const QString& page, const QString& baseAddress, QList<PageLink>& out);

// The visible text of an anchor's content: tags removed (a "<" followed by a Latin letter, "/",
// "!" or "?" up to the next ">", or to the end when none follows; any other "<" is text), then
// character references decoded as HtmlDecodeTitle decodes them, then every run of characters
// of code 32 or less and U+00A0 made one space, none at either end.
QString LinkText(QStringView content);

// True when the link's last segment (after its last "/") has no "." or an extension part
// holding ".php", ".asp" or ".htm" in any letter case.
bool LooksLikePage(const QString& link);

// True when the text names a page that a visitor never opens for a firm's contacts: it holds
// one of the words of the cart, login, registration, search and checkout pages, in English,
// in Russian or transliterated (kExcludedPageWords in links.cpp), in any letter case, as a
// whole word: no letter stands right before or after it, so "/cart.php", "my_cart",
// "add2basket" and "?route=checkout/cart" hold one, "/cartridges" and "/vhodnye-dveri" none.
bool NamesExcludedPage(QStringView text);

// False when the link is a page the crawl never loads: it holds an excluded fragment (reset,
// password, /auth, /help/, /profile, /images/, /account, /map., /sitemap, /news, /registraс
// with a Cyrillic es) in any letter case, or the part after its host ("?" and "#" parts included,
// "%XX" escapes and "+" decoded) names an excluded page (NamesExcludedPage). The host itself is not
// judged by its words: a firm's site may be named "poisk-dveri.ru".
bool IsAllowedLink(const QString& link);

// 1-based position of the last occurrence of substring in text; 0 if none or either is empty.
qsizetype LastPos(QStringView substring, QStringView text);

// Moves the entries whose decoded path holds one of the markers to the front, keeping the
// order inside both groups.
void OrderByPriority(QStringList& pageQueue, const QStringList& priorityMarkers);

// The site a home page belongs to, as its links are judged.
struct SiteOrigin {
  QString scheme;  // "http" or "https": the scheme that relative links take
  QString host;    // the site host in request-encoded form, as the links are compared
};

// The origin of an address as the run loads it: "http" when it begins with "http://" in any
// letter case, else "https" (the run puts "https://" before a line without a scheme); the host
// of its request-encoded form, so that a Cyrillic host reads as its "xn--" labels.
SiteOrigin SiteOriginOf(const QString& address);

// True when the link is the site's home page: its root, or the root's index page
// ("/index.html", "/index.htm", "/index.php", "/index.shtml", "/default.aspx", any letter case,
// no query), over http or https, on host with or without "www.". host is in request-encoded
// form, as the link is.
bool IsHomePage(const QString& link, const QString& host);

// Clears pageQueue and fills it with the page's same-site page links in request-encoded form,
// without "#" fragments, duplicates (letter case ignored) or the home page, in link order with
// the priority links first. Script, object and comment blocks are removed first (RemoveBlocks),
// and the anchors are read as ExtractLinks reads them; relative links resolve against the
// site's own scheme and host.
//
// An anchor whose text names an excluded page (NamesExcludedPage) gives no link. A link is a
// priority link when its decoded path (as OrderByPriority reads it) or the text of any anchor
// that gives it holds a marker, in any letter case; it keeps the place of its first anchor.
//
// abandoned, when given, is asked every few hundred links: once it is true the collection ends
// there and pageQueue is left empty (a page of millions of links takes seconds, and a stop must
// not wait for them).
void CollectSiteLinks(const SiteOrigin& site, const QString& page,
                      const QStringList& priorityMarkers, QStringList& pageQueue,
                      const std::function<bool()>& abandoned = {});
