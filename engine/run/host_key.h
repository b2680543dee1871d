#pragma once
// The server a request goes to, as one key: the host in lower case, ":" and the port, which is
// 80 or 443 by the scheme when the address names none ("http" when it has no scheme). A run
// never has two requests to one key at once.

#include <QString>

QString HostKey(const QString& requestUrl);
