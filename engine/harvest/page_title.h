#pragma once
// The title of a loaded page, as the result table stores it.

#include <QString>

// The text between the first "<title>" (any letter case, no attributes) and the next "</",
// on one line (tab, LF and CR each become a space), double quotes doubled, trimmed; "" when the
// page has no such title. Character references are left as they are.
QString ExtractTitle(const QString& page);
