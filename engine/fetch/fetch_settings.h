#pragma once
// What a run's client is set up with: the time limits, the body cap, the client pair and the
// trusted authorities.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct FetchSettings {
  // Seconds without a byte sent or received after which a request is abandoned.
  int inactivityTimeoutSeconds = 120;
  // The longest one page may take, its redirects included: a server that sends a byte now and
  // then never falls silent for the time-out above.
  int pageTimeLimitSeconds = 600;
  // The largest body a response may have; a longer one fails its page.
  qint64 maxBodyBytes = 8 * 1024 * 1024;
  // The memory that the bodies of all the pages a run holds at once may take together (beyond
  // it, a page waits as a slow server would make it wait).
  qint64 bodiesInMemoryBytes = 128 * 1024 * 1024;
  // The client certificate and its key, PEM; a relative name is taken from the process's
  // working directory.
  QString certFile = QStringLiteral("01cert.pem");
  QString keyFile = QStringLiteral("01key.pem");
  // Unlocks an encrypted key; never logged or written anywhere.
  QByteArray keyPassPhrase;
  // A PEM bundle of trusted authorities used instead of the system store; empty: the system's.
  QString caBundle;
  // Names answered without asking the resolver, as "host:port:address" entries (libcurl's
  // resolve list; a host in its request-encoded form). Empty in the program; tests point
  // made-up domains at 127.0.0.1 with it.
  QStringList resolve;

  // The defaults, with the pass phrase from PHONE_HARVESTER_KEY_PASSPHRASE and the bundle from
  // SSL_CERT_FILE when they are set.
  static FetchSettings FromEnvironment();
};
