// Link harvesting over any page. The input's first line (when there is one of at most 300
// bytes) is the address of the site as the list gives it, read as UTF-8; the rest is the page.
//
// Block removal, the anchor scan and the whole harvest give what the steps written out give.
// Every queued link is a page of the site in request form: no fragment, encoding it again
// changes nothing, no two equal in any letter case, no character from U+00C0 on after the
// scheme (which passes as the page wrote it, "httpж://" too), no scheme but http and https,
// no raw space and no "\" before its query (unless the site's own address holds one). All
// three cost time linear in the page, nested and unclosed anchors and blocks included.

#include "harvest/links.h"
#include "literal/literal_rules.h"
#include "support/fuzz_support.h"
#include "text/codepage.h"
#include "text/url_encoding.h"

#include <algorithm>

namespace {

const QStringList kMarkers = {QStringLiteral("контакт"), QStringLiteral("contact"),
                              QStringLiteral("price"), QStringLiteral("о нас"), QString()};

// The scheme the link begins with (before its ":"), empty when it begins with none.
QString SchemeOf(const QString& link) {
  const auto latin = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (link.isEmpty() || !latin(link[0])) return {};
  for (qsizetype k = 1; k < link.size(); ++k) {
    const QChar c = link[k];
    if (c == u':') return link.left(k);
    if (!latin(c) && !c.isDigit() && c != u'+' && c != u'-' && c != u'.') return {};
  }
  return {};
}

void CheckQueue(const QStringList& queue, const QString& page, const QString& siteRoot) {
  const bool plainRoot = !siteRoot.contains(u' ') && !siteRoot.contains(u'\\');
  for (qsizetype i = 0; i < queue.size(); ++i) {
    const QString& link = queue[i];
    const QString scheme = SchemeOf(link);
    fuzz::Check(scheme.isEmpty() || scheme == QLatin1StringView("http") ||
                    scheme == QLatin1StringView("https"),
                "CollectSiteLinks: a scheme other than http(s)", page);
    if (plainRoot) {
      fuzz::Check(!link.contains(u' '), "CollectSiteLinks: a raw space", page);
      fuzz::Check(!link.section(u'?', 0, 0).contains(u'\\'),
                  "CollectSiteLinks: a backslash before the query", page);
    }
    fuzz::Check(!link.contains(u'#'), "CollectSiteLinks: a fragment stays", page);
    fuzz::CheckEqual(EncodeUrlForRequest(link), link,
                     "CollectSiteLinks: a link not in request form", page);
    fuzz::Check(std::all_of(link.begin() + fuzz::HostPartStart(link), link.end(),
                            [](QChar c) { return c.unicode() < 0xC0; }),
                "CollectSiteLinks: a character from U+00C0 on after the scheme", page);
    fuzz::Check(LooksLikePage(link) && IsAllowedLink(link), "CollectSiteLinks: not a page", page);
    if (queue.size() <= 200) {
      for (qsizetype j = 0; j < i; ++j) {
        fuzz::Check(!literal::EqualsIgnoreCase(queue[j], link), "CollectSiteLinks: a duplicate",
                    page);
      }
    }
  }
}

// Each anchor as "link <text>", so that two lists compare as text lists.
QStringList Shown(const QList<PageLink>& anchors) {
  QStringList shown;
  for (const PageLink& anchor : anchors) shown.append(anchor.link + " <" + anchor.text + ">");
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView input(data, qsizetype(size));
  const fuzz::FirstLine parts = fuzz::SplitFirstLine(input, 300);
  const QString address = parts.line.isEmpty() ? QStringLiteral("https://www.сайт.рф")
                                               : codepage::FromUtf8Lenient(parts.line);
  const SiteOrigin site = SiteOriginOf(address);
  const QString siteRoot = site.scheme + "://" + site.host + "/";

  for (const QString& page : fuzz::Readings(parts.rest)) {
    QStringList queue{QStringLiteral("left from the site before")};
    CollectSiteLinks(site, page, kMarkers, queue);
    CheckQueue(queue, page, siteRoot);

    if (page.size() <= fuzz::kLiteralLimit) {
      const QString removed = RemoveBlocks(page);
      fuzz::CheckEqual(removed, literal::RemoveBlocks(page), "RemoveBlocks: differs from the steps",
                       page);
      QList<PageLink> anchors{{QStringLiteral("stale"), {}}};
      ExtractLinks(page, siteRoot, anchors);
      fuzz::CheckEqual(Shown(anchors), Shown(literal::ExtractLinks(page, siteRoot)),
                       "ExtractLinks: differs from the steps", page);
      fuzz::CheckEqual(queue, literal::CollectSiteLinks(site, page, kMarkers),
                       "CollectSiteLinks: differs from the steps", page);
    }

    fuzz::CheckLinearTime("RemoveBlocks", page, [](const QString& p) { RemoveBlocks(p); });
    fuzz::CheckLinearTime("ExtractLinks", page, [&](const QString& p) {
      QList<PageLink> links;
      ExtractLinks(p, siteRoot, links);
    });
    fuzz::CheckLinearTime("CollectSiteLinks", page, [&](const QString& p) {
      QStringList links;
      CollectSiteLinks(site, p, kMarkers, links);
    });
  }
  return 0;
}
