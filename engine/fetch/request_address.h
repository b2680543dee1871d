#pragma once
// An address in request form, taken apart as the request needs it, and a Location resolved
// against the address that answered with it. Addresses are handled as written: no parser
// normalises them.
//
//   SplitAddress     scheme, host, port and the request target of an address
//   ResolveLocation  the address a redirect leads to

#include <QString>

struct RequestAddress {
  QString scheme;  // "http" or "https", lower case
  QString host;    // as written, IPv6 literals in brackets
  QString port;    // as written; empty for the scheme's default
  QString target;  // what follows host and port, query and fragment included; at least "/"

  // "host" or "host:port" as written.
  QString HostAndPort() const;
  // The Host header's value: the host, with ":port" unless the port is 80 or 443.
  QString HostHeaderValue() const;
  // "scheme://host[:port]/": where the request goes.
  QString Origin() const;
};

// An address without "://" is plain http. Throws "протокол «x» не поддерживается" for a scheme
// other than http and https (in any letter case). Credentials before "@" are dropped.
RequestAddress SplitAddress(const QString& address);

// The Location resolved against address: "//" keeps the address's scheme, a relative location
// follows the address's directory. Throws when the two cannot be put together.
QString ResolveLocation(const QString& address, const QString& location);
