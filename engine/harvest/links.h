#pragma once
// Link harvesting: the same-site sub-pages of a home page, in the order the crawl loads them.
//
// There is no HTML parser: anchors and blocks are found by fixed substrings. Positions given
// by LastPos count from 1, as in the rest of the crawl's text rules.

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

// Clears out, then appends the href values of the page's anchors in page order, duplicates
// kept: resolved against the site root of baseAddress ("https://host/" or "http://host/") and
// decoded with HtmlDecode. Costs time linear in the page's length, nested and unclosed anchors
// included.
void ExtractLinks(const QString& page, const QString& baseAddress, QStringList& out);

// True when the link's last segment (after its last "/") has no "." or an extension part
// holding ".php", ".asp" or ".htm" in any letter case.
bool LooksLikePage(const QString& link);

// False when the link holds an excluded fragment (login, cart, search, news and the like) in
// any letter case.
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
// without "#" fragments, duplicates (letter case ignored) or the home page, priority links
// first (a marker counts in any letter case). Relative links resolve against the site's own
// scheme and host. abandoned, when given, is asked every few hundred links: once it is true
// the collection ends there and pageQueue is left empty (a page of millions of links takes
// seconds, and a stop must not wait for them).
void CollectSiteLinks(const SiteOrigin& site, const QString& page,
                      const QStringList& priorityMarkers, QStringList& pageQueue,
                      const std::function<bool()>& abandoned = {});
