/*
 * Takes addresses apart by hand and resolves redirect targets through libcurl's URL API.
 * SplitAddress finds the scheme with SchemeEnd, cuts the authority at the first '/', '?' or '#',
 * and drops credentials. ResolveLocation gives the address and the Location to one curl URL
 * handle, so the second resolves against the first.
 */
#include "fetch/request_address.h"

#include <curl/curl.h>

#include "errors.h"
#include "support/c_object.h"
#include "text/codepage.h"
#include "text/text_search.h"

namespace {

using UrlHandle = COwned<CURLU, curl_url_cleanup>;

// Position of the "://" that ends the address's scheme; -1 when it has none. A "://" inside a
// path or query ("site.ru/?u=http://x") does not make a scheme.
qsizetype SchemeEnd(const QString& address) {
  const qsizetype end = address.indexOf(QLatin1String("://"));
  for (qsizetype i = 0; i < end; ++i) {
    if (QStringView(u"/?#").contains(address.at(i))) return -1;
  }
  return end;
}

// An address as a message shows it: at most 200 characters, control characters escaped, so
// that the log line stays one readable line.
QString ForMessage(const QString& address) {
  constexpr qsizetype kShown = 200;
  QString shown;
  for (const QChar unit : QStringView(address).first(qMin(address.size(), kShown))) {
    if (unit.unicode() < 0x20 || unit.unicode() == 0x7F) {
      // Escaped as %XX in upper-case hex: a tab shows as %09.
      shown += QStringLiteral("%%1").arg(unit.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    } else {
      shown += unit;
    }
  }
  // Only a cut address gets "...".
  return address.size() > kShown ? shown + QStringLiteral("...") : shown;
}

}  // namespace

QString RequestAddress::HostAndPort() const {
  return port.isEmpty() ? host : host + QLatin1Char(':') + port;
}

QString RequestAddress::HostHeaderValue() const {
  const bool defaultPort =
      port.isEmpty() || port == QLatin1String("80") || port == QLatin1String("443");
  return defaultPort ? host : HostAndPort();
}

QString RequestAddress::Origin() const {
  return scheme + QStringLiteral("://") + HostAndPort() + QLatin1Char('/');
}

RequestAddress SplitAddress(const QString& address) {
  RequestAddress split;
  qsizetype authorityStart = 0;
  const qsizetype schemeEnd = SchemeEnd(address);
  if (schemeEnd < 0) {
    split.scheme = QStringLiteral("http");
  } else {
    const QString scheme = address.left(schemeEnd);
    split.scheme = scheme.toLower();
    if (split.scheme != QLatin1String("http") && split.scheme != QLatin1String("https")) {
      throw HarvestError(QStringLiteral("протокол «%1» не поддерживается").arg(scheme));
    }
    authorityStart = schemeEnd + 3;
  }
  qsizetype authorityEnd = authorityStart;
  while (authorityEnd < address.size() && !QStringView(u"/?#").contains(address.at(authorityEnd))) {
    ++authorityEnd;
  }
  QStringView authority = QStringView(address).mid(authorityStart, authorityEnd - authorityStart);
  authority = authority.mid(text::LastIndexOf(authority, u"@") + 1);  // no credentials
  const qsizetype colon = text::LastIndexOf(authority, u":");
  // A colon counts as the port's only after the last ']': "[::1]" stays whole as host, while
  // "[::1]:8080" gives port "8080".
  if (colon > text::LastIndexOf(authority, u"]")) {
    split.host = authority.left(colon).toString();
    split.port = authority.mid(colon + 1).toString();
  } else {
    split.host = authority.toString();
  }
  split.target = address.mid(authorityEnd);
  // Query and fragment stay in the target; "h?q" asks for "/?q".
  if (!split.target.startsWith(QLatin1Char('/'))) split.target.prepend(QLatin1Char('/'));
  return split;
}

QString ResolveLocation(const QString& address, const QString& location) {
  const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;
  const QByteArray base =
      codepage::ToCp1251(SchemeEnd(address) < 0 ? QStringLiteral("http://") + address : address);
  UrlHandle url(curl_url());
  char* resolved = nullptr;
  // The second set on the same handle resolves against the first, so relative and "//" locations
  // follow the base; any failed step becomes one HarvestError.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.constData(), flags) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, codepage::ToCp1251(location).constData(), flags) !=
          CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) {
    throw HarvestError(
        QStringLiteral("не удалось перейти по перенаправлению на %1").arg(ForMessage(location)));
  }
  const QString next = codepage::FromCp1251(resolved);
  // curl's own string is freed once it has been converted into next.
  curl_free(resolved);
  return next;
}
