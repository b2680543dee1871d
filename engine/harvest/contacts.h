#pragma once
// The contacts of a firm's site beyond its telephone numbers, as a visitor of the site would
// read them: e-mail addresses, the firm's messenger and social profiles, and its contacts page.
//
//   FindContacts    adds a page's new e-mail addresses and profiles to the site's
//   ContactPageOf   the link of a home page that a visitor would call the site's contacts page
//
// Both are safe to call from several threads at once.

#include <QList>
#include <QString>
#include <functional>

// An e-mail address found on a site.
struct FoundEmail {
  QString address;  // lower-cased, as a mail program would take it: "info@firma.ru"
  QString page;     // the address of the page where the site's search first found it
  friend bool operator==(const FoundEmail&, const FoundEmail&) = default;
};

// A messenger or social profile of the firm.
struct FoundProfile {
  // One of: whatsapp, telegram, viber, vk, ok, youtube, rutube, dzen, instagram, facebook, x,
  // tiktok, linkedin, skype, max.
  QString kind;
  QString url;   // the link as the page gives it, read as a browser reads it
  QString page;  // the address of the page where the site's search first found it
  friend bool operator==(const FoundProfile&, const FoundProfile&) = default;
};

// What a site gave beyond its numbers, each item once, in the order found.
struct SiteContacts {
  QList<FoundEmail> emails;
  QList<FoundProfile> profiles;
  QString contactPage;  // the site's contacts page; "" for none
  friend bool operator==(const SiteContacts&, const SiteContacts&) = default;
};

// Told of each new e-mail address or profile as it is added, for its log line.
struct ContactLog {
  std::function<void(const FoundEmail&)> email;
  std::function<void(const FoundProfile&)> profile;
};

// Adds to contacts the e-mail addresses and profiles of one decoded page (pageUrl: where it was
// loaded) that are not in it yet, each with pageUrl, and tells log of each.
void FindContacts(const QString& page, const QString& pageUrl, SiteContacts& contacts,
                  const ContactLog& log = {});

// The address, in request-encoded form as the crawl's links are, of the link of a home page
// (loaded from homeUrl) that a visitor would call the site's contacts page, on the same site;
// "" when it has none.
QString ContactPageOf(const QString& homePage, const QString& homeUrl);
