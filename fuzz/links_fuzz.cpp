// Link harvesting over any page. The input's first line (when there is one of at most 300
// bytes) is the address of the site as the list gives it, read as UTF-8; the rest is the page.
//
// Block removal, the anchor scan and the whole harvest give what the steps written out give.
// Every queued link is a page of the site in request form: no fragment, encoding it again
// changes nothing, no two equal in any letter case, no character from U+00C0 on after the
// scheme (which passes as the page wrote it, "httpж://" too). All three cost
// time linear in the page, nested and unclosed anchors and blocks included.

#include "harvest/links.h"
#include "literal/literal_rules.h"
#include "support/fuzz_support.h"
#include "text/codepage.h"
#include "text/url_encoding.h"

#include <algorithm>

namespace {

const QStringList kMarkers = {QStringLiteral("контакт"), QStringLiteral("contact"),
                              QStringLiteral("price"), QStringLiteral("о нас"), QString()};

void CheckQueue(const QStringList& queue, const QString& page) {
  for (qsizetype i = 0; i < queue.size(); ++i) {
    const QString& link = queue[i];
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
    CheckQueue(queue, page);

    if (page.size() <= fuzz::kLiteralLimit) {
      const QString removed = RemoveBlocks(page);
      fuzz::CheckEqual(removed, literal::RemoveBlocks(page), "RemoveBlocks: differs from the steps",
                       page);
      QStringList links{QStringLiteral("stale")};
      ExtractLinks(page, siteRoot, links);
      fuzz::CheckEqual(links, literal::ExtractLinks(page, siteRoot),
                       "ExtractLinks: differs from the steps", page);
      fuzz::CheckEqual(queue, literal::CollectSiteLinks(site, page, kMarkers),
                       "CollectSiteLinks: differs from the steps", page);
    }

    fuzz::CheckLinearTime("RemoveBlocks", page, [](const QString& p) { RemoveBlocks(p); });
    fuzz::CheckLinearTime("ExtractLinks", page, [&](const QString& p) {
      QStringList links;
      ExtractLinks(p, siteRoot, links);
    });
    fuzz::CheckLinearTime("CollectSiteLinks", page, [&](const QString& p) {
      QStringList links;
      CollectSiteLinks(site, p, kMarkers, links);
    });
  }
  return 0;
}
