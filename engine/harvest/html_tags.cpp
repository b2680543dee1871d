/*
 * Finds where skipped markup ends: a "<!" declaration, comment or CDATA section, or a raw text
 * element's contents before its end tag. EndTagAt turns its key back into a name through RawName
 * and matches it against the page letter by letter.
 */
#include "harvest/html_tags.h"

#include <algorithm>

#include "text/text_search.h"

namespace html_tags {
namespace {

// The names of the elements whose contents are read up to their end tag.
constexpr std::string_view kRawNames[] = {"script",   "style",    "noscript", "iframe", "noembed",
                                          "noframes", "textarea", "xmp",      "title"};

// Compares UTF-16 units exactly, so "[CDATA[" is matched in upper case only; the length test keeps
// the read inside the page.
bool StartsWith(QStringView page, qsizetype from, std::u16string_view text) {
  return page.size() - from >= qsizetype(text.size()) &&
         std::equal(text.begin(), text.end(), page.utf16() + from);
}

std::string_view RawName(NameKey key) {
  for (const std::string_view name : kRawNames) {
    if (KeyOf(name) == key) return name;
  }
  return {};
}

// Where the comment whose text starts at from ends.
qsizetype CommentEnd(QStringView page, qsizetype from) {
  if (StartsWith(page, from, u">")) return from + 1;
  if (StartsWith(page, from, u"->")) return from + 2;
  // A failed "--" resumes the search one unit on: in "x--->" the "--" at 1 fails and the one at 2
  // ends the comment.
  for (qsizetype dashes = from;; ++dashes) {
    dashes = text::IndexOf(page, u"--", dashes);
    if (dashes < 0) return page.size();
    if (StartsWith(page, dashes + 2, u">")) return dashes + 3;
    if (StartsWith(page, dashes + 2, u"!>")) return dashes + 4;
  }
}

}  // namespace

qsizetype DeclarationEnd(QStringView page, qsizetype body, bool inForeign) {
  if (StartsWith(page, body, u"--")) return CommentEnd(page, body + 2);
  if (inForeign && StartsWith(page, body, u"[CDATA[")) {
    const qsizetype end = text::IndexOf(page, u"]]>", body + 7);
    return end < 0 ? page.size() : end + 3;
  }
  const qsizetype end = text::IndexOf(page, QChar(u'>'), body);
  return end < 0 ? page.size() : end + 1;
}

qsizetype EndTagAt(QStringView page, qsizetype from, NameKey key) {
  const std::string_view name = RawName(key);
  const char16_t* const s = page.utf16();
  const qsizetype n = page.size();
  for (qsizetype at = from; (at = text::IndexOf(page, QChar(u'<'), at)) >= 0; ++at) {
    const qsizetype after = at + 2 + qsizetype(name.size());
    // No room is left for the name and a unit after it, so the page's end is given.
    if (after >= n) break;
    if (s[at + 1] != u'/') continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) {
      same = AsciiLower(s[at + 2 + k]) == char16_t(name[k]);
    }
    // The terminator test keeps "</titles>" from ending a title.
    if (same && (IsHtmlSpace(s[after]) || s[after] == u'/' || s[after] == u'>')) return at;
  }
  return n;
}

}  // namespace html_tags
