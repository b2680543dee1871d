/*
 * Cuts the authority out of an address, up to its first "/", "?" or "#", drops any credentials
 * before the last "@", and splits off a port after the last colon outside brackets.
 */
#include "run/host_key.h"

#include <QStringView>

#include "text/text_search.h"

namespace {

bool EndsAuthority(QChar c) { return c == u'/' || c == u'?' || c == u'#'; }

}  // namespace

QString HostKey(const QString& requestUrl) {
  // Read the way the client reads an address: a "://" after a "/", "?" or "#" is no scheme.
  qsizetype schemeEnd = requestUrl.indexOf(QLatin1String("://"));
  for (qsizetype i = 0; i < schemeEnd; ++i) {
    if (EndsAuthority(requestUrl.at(i))) {
      schemeEnd = -1;
      break;
    }
  }
  const bool https =
      schemeEnd >= 0 &&
      QStringView(requestUrl).left(schemeEnd).compare(u"https", Qt::CaseInsensitive) == 0;
  const qsizetype start = schemeEnd < 0 ? 0 : schemeEnd + 3;
  qsizetype end = start;
  while (end < requestUrl.size() && !EndsAuthority(requestUrl.at(end))) ++end;
  QStringView authority = QStringView(requestUrl).sliced(start, end - start);
  authority = authority.sliced(text::LastIndexOf(authority, u"@") + 1);  // no credentials
  QStringView host = authority;
  QStringView port;
  const qsizetype colon = text::LastIndexOf(authority, u":");
  // A colon before the last "]" belongs to an IPv6 literal: "[::1]:8080" gives host "[::1]" and
  // port "8080".
  if (colon >= 0 && colon > text::LastIndexOf(authority, u"]")) {
    host = authority.left(colon);
    port = authority.sliced(colon + 1);
  }
  const QString defaultPort = https ? QStringLiteral("443") : QStringLiteral("80");
  return host.toString().toLower() + u':' + (port.isEmpty() ? defaultPort : port.toString());
}
