#pragma once
// The checks made when the window is first shown: the program must run from a folder of its own
// (not from inside an archive or a temporary folder) with its TLS library at hand.

#include <QString>

// The message of the first failing check, lines separated by "\n", or "" when all pass.
// programFolder is the executable's folder with "/" separators, ending with "/";
// tlsLibraryWorks is the result of probing the TLS library the crawl uses.
QString StartupRefusal(const QString& programFolder, bool tlsLibraryWorks);
