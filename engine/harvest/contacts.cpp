#include "harvest/contacts.h"

#include <QByteArray>
#include <QSet>
#include <algorithm>
#include <array>
#include <vector>

#include "harvest/contact_text.h"
#include "harvest/email_addresses.h"
#include "harvest/links.h"
#include "harvest/profile_links.h"
#include "harvest/studio_credit.h"
#include "text/html_entities.h"
#include "text/text_search.h"
#include "text/url_encoding.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Links of a page

// Whether an href value can be a mailto link or a profile: one with a scheme or a host of its
// own, or references that may hide them. Most links of a page are paths of the site, which
// are let go without reading.
bool MayLeaveTheSite(QStringView href) {
  const QStringView value = text::TrimView(href);
  if (value.size() >= 2 && (value[0] == u'/' || value[0] == u'\\') &&
      (value[1] == u'/' || value[1] == u'\\')) {
    return true;
  }
  return text::IndexOf(value, QChar(u':')) >= 0 || text::IndexOf(value, QChar(u'&')) >= 0;
}

// An href value as a browser reads it: references decoded, tabs and line breaks removed,
// surrounding spaces trimmed, "\" made "/" before the query; an address without a scheme
// ("//vk.com/firma") takes the page's. A view of the page itself when nothing changes, else
// of storage.
QStringView LinkOf(QStringView href, QStringView pageScheme, QString& storage) {
  const QStringView trimmed = text::TrimView(href);
  const bool asWritten =
      !trimmed.startsWith(u"//") && std::none_of(trimmed.begin(), trimmed.end(), [](QChar c) {
        return c == u'&' || c == u'\\' || c == u'\t' || c == u'\r' || c == u'\n';
      });
  if (asWritten) return trimmed;
  storage = HtmlDecodeTitle(trimmed.toString());
  storage.removeIf([](QChar c) { return c == u'\t' || c == u'\r' || c == u'\n'; });
  storage = text::Trim(storage);
  for (QChar& c : storage) {
    if (c == u'?' || c == u'#') break;
    if (c == u'\\') c = u'/';
  }
  if (storage.startsWith(u"//")) storage.prepend(pageScheme.toString() + u':');
  return storage;
}

// The counters' links ("top.mail.ru/jump?from=..."), whose text is the counter's, not the
// firm's.
bool IsCounterLink(QStringView link) {
  static constexpr std::array<QStringView, 6> kCounterHosts{
      u"top.mail.ru",       u"top100.rambler.ru", u"liveinternet.ru",
      u"metrika.yandex.ru", u"top.list.ru",       u"hotlog.ru"};
  const qsizetype scheme = text::IndexOf(link, u"://");
  if (scheme < 0) return false;
  qsizetype end = scheme + 3;
  while (end < link.size() && link[end] != u'/' && link[end] != u'?' && link[end] != u'#') ++end;
  const QStringView host = link.sliced(scheme + 3, end - scheme - 3);
  return std::any_of(kCounterHosts.begin(), kCounterHosts.end(), [&](QStringView counter) {
    return host.size() >= counter.size() &&
           text::EqualsIgnoreCase(host.last(counter.size()), counter) &&
           (host.size() == counter.size() || host[host.size() - counter.size() - 1] == u'.');
  });
}

// A link's own words for the studio's credit: its text, its title and its images' alt texts.
QString WordsOf(const contact_text::ReadPage& read, const contact_text::Link& link) {
  QString words = read.text.sliced(link.textBegin, link.textEnd - link.textBegin);
  if (!link.label.isEmpty()) words += u' ' + link.label;
  return words;
}

struct Range {
  qsizetype begin;
  qsizetype end;
};

// ---------------------------------------------------------------------------------------------
// The contacts page

// A link text that names the contacts page, its letters folded and its other characters made
// single spaces: the whole text, or its first word when that is "Контакты" or "Contacts".
bool NamesContactsPage(const QString& linkText) {
  static constexpr std::array<QStringView, 21> kNames{u"КОНТАКТЫ",
                                                      u"КОНТАКТ",
                                                      u"НАШИ КОНТАКТЫ",
                                                      u"КОНТАКТНАЯ ИНФОРМАЦИЯ",
                                                      u"КОНТАКТНЫЕ ДАННЫЕ",
                                                      u"КОНТАКТЫ И РЕКВИЗИТЫ",
                                                      u"РЕКВИЗИТЫ И КОНТАКТЫ",
                                                      u"СВЯЗАТЬСЯ С НАМИ",
                                                      u"СВЯЖИТЕСЬ С НАМИ",
                                                      u"КАК С НАМИ СВЯЗАТЬСЯ",
                                                      u"КАК СВЯЗАТЬСЯ",
                                                      u"CONTACTS",
                                                      u"CONTACT",
                                                      u"CONTACT US",
                                                      u"CONTACT INFORMATION",
                                                      u"OUR CONTACTS",
                                                      u"GET IN TOUCH",
                                                      u"KONTAKTY",
                                                      u"KONTAKT",
                                                      u"КОНТАКТЫ КОМПАНИИ",
                                                      u"ОБРАТИТЕСЬ К НАМ"};
  QString words;
  for (const QChar c : text::FoldUpper(linkText)) {
    if (c.isLetter()) {
      words += c == u'Ё' ? QChar(u'Е') : c;
    } else if (!words.isEmpty() && !words.endsWith(u' ')) {
      words += u' ';
    }
  }
  if (words.endsWith(u' ')) words.chop(1);
  if (std::find(kNames.begin(), kNames.end(), QStringView(words)) != kNames.end()) return true;
  return words.startsWith(u"КОНТАКТЫ ") || words.startsWith(u"CONTACTS ");
}

// Whether the part of a request-encoded link after its host names contacts, escapes decoded.
bool AddressNamesContacts(const QString& link) {
  const qsizetype scheme = text::IndexOf(link, u"://");
  const qsizetype path = text::IndexOf(link, QChar(u'/'), scheme < 0 ? 0 : scheme + 3);
  if (path < 0) return false;
  const QString decoded =
      QString::fromUtf8(QByteArray::fromPercentEncoding(QStringView(link).sliced(path).toUtf8()));
  return text::ContainsIgnoreCase(decoded, u"contact") ||
         text::ContainsIgnoreCase(decoded, u"kontakt") ||
         text::ContainsIgnoreCase(decoded, u"контакт");
}

}  // namespace

void FindContacts(const QString& page, const QString& pageUrl, SiteContacts& contacts,
                  const ContactLog& log) {
  const contact_text::ReadPage read = contact_text::Read(page);
  const QString pageScheme =
      pageUrl.startsWith(u"http://", Qt::CaseInsensitive) ? u"http"_qs : u"https"_qs;

  // What the page offers, in page order; link is null for an address of the text.
  struct Offered {
    qsizetype at;
    QString value;  // the address, or the profile's link
    QString kind;   // the profile's kind
    const contact_text::Link* link;
  };
  std::vector<Offered> addresses;
  std::vector<Offered> profiles;
  std::vector<Range> counterTexts;  // in text order, as the links stand
  for (const contact_text::Link& link : read.links) {
    if (!MayLeaveTheSite(link.href)) continue;
    QString storage;
    const QStringView url = LinkOf(link.href, pageScheme, storage);
    if (IsCounterLink(url)) {
      counterTexts.push_back({link.textBegin, link.textEnd});
      continue;
    }
    const QStringList mailed = email_addresses::FromMailto(url);
    if (!mailed.isEmpty()) {
      if (!link.shown) continue;
      for (const QString& address : mailed) {
        addresses.push_back({link.textBegin, address, {}, &link});
      }
      continue;
    }
    QString kind = ProfileOf(url);
    if (!kind.isEmpty()) {
      profiles.push_back({link.textBegin, url.toString(), std::move(kind), &link});
    }
  }
  const auto inCounterText = [&](qsizetype at) {
    const auto after = std::upper_bound(counterTexts.begin(), counterTexts.end(), at,
                                        [](qsizetype a, const Range& r) { return a < r.begin; });
    return after != counterTexts.begin() && at < (after - 1)->end;
  };
  std::vector<email_addresses::FoundAddress> written =
      email_addresses::FindInText(read.text, read.joints);
  addresses.reserve(addresses.size() + written.size());
  for (email_addresses::FoundAddress& found : written) {
    if (!inCounterText(found.at)) addresses.push_back({found.at, std::move(found.address), {}, {}});
  }
  std::stable_sort(addresses.begin(), addresses.end(),
                   [](const Offered& a, const Offered& b) { return a.at < b.at; });

  // The studio's credit is asked about last, of what the site has not given yet: a page may
  // write one address many times.
  const auto inStudioCredit = [&](const Offered& offered) {
    return offered.link ? InStudioCredit(read.text, offered.at, WordsOf(read, *offered.link))
                        : InStudioCredit(read.text, offered.at);
  };
  QSet<QString> known;
  for (const FoundEmail& email : std::as_const(contacts.emails)) known.insert(email.address);
  for (Offered& address : addresses) {
    if (known.contains(address.value) || inStudioCredit(address)) continue;
    known.insert(address.value);
    contacts.emails.append({std::move(address.value), pageUrl});
    if (log.email) log.email(contacts.emails.back());
  }
  known.clear();
  for (const FoundProfile& profile : std::as_const(contacts.profiles)) {
    known.insert(ProfileKey(profile.url));
  }
  for (Offered& profile : profiles) {
    const QString key = ProfileKey(profile.value);
    if (known.contains(key) || inStudioCredit(profile)) continue;
    known.insert(key);
    contacts.profiles.append({std::move(profile.kind), std::move(profile.value), pageUrl});
    if (log.profile) log.profile(contacts.profiles.back());
  }
}

QString ContactPageOf(const QString& homePage, const QString& homeUrl) {
  const SiteOrigin site = SiteOriginOf(homeUrl);
  const QString& host = site.host;
  const bool wwwHost = host.startsWith(u"www.");
  QList<PageLink> links;
  ExtractLinks(RemoveBlocks(homePage), site.scheme + QStringLiteral("://") + host + u'/', links);
  QString byAddress;
  for (const PageLink& anchor : std::as_const(links)) {
    QString link = anchor.link;
    const qsizetype fragment = text::IndexOf(link, QChar(u'#'));
    if (fragment >= 0) link.truncate(fragment);
    link = EncodeUrlForRequest(link);
    // The crawl's rules for the site's own pages.
    const bool onSite =
        !host.isEmpty() && (link.contains(host) || (wwwHost && link.contains(host.sliced(4))));
    if (!onSite || link == host || IsHomePage(link, host) || !LooksLikePage(link) ||
        !IsAllowedLink(link)) {
      continue;
    }
    if (NamesContactsPage(anchor.text)) return link;
    if (byAddress.isEmpty() && AddressNamesContacts(link)) byAddress = link;
  }
  return byAddress;
}
