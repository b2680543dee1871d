#pragma once
// The title of a loaded page, as the page gives it; the writers of the results quote it.

#include <QString>

// The text of the page's first title tag ("<title" in any letter case, with or without
// attributes, up to its ">") that does not stand inside an <svg> element (an icon's title is
// not the page's), up to the next "</": its character references decoded as a browser shows
// them (HtmlDecodeTitle), then on one line (tab, LF and CR each become a space), trimmed. ""
// when the page has no such tag, or no ">" or "</" after it. An <svg> that is never closed
// hides no title.
QString ExtractTitle(const QString& page);
