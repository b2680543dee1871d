#pragma once
// A page as its visitor reads it, for the search of its contacts: one pass over the markup that
// keeps the text shown, where tags joined two pieces of it, and the page's links with their
// place in the text.
//
//   - The text is what a browser shows, as visible_text chooses it (nothing of comments,
//     script, style, noscript, iframe, template, svg ...), and besides nothing of textarea or of
//     an element hidden by an inline "display:none" or by the hidden attribute (up to its end
//     tag, nested elements of the same name counted).
//   - The text between two tags stands as the page writes it, references decoded; its own
//     whitespace is kept, line breaks too, which a browser shows as spaces (the searches of the
//     text read any of it as one space, and copying it as it stands costs no branch per word),
//     but a run of whitespace alone is one space. A block tag puts kBlockBreak where it stands, an embedded
//     thing (img, input, svg ...) a space; tags of the text join its two sides.
//   - A joint is a place of the text where a tag stood with nothing shown between the text on
//     its two sides: "<b>E-mail</b>info@" reads "E-mailinfo@" with a joint before "info".
//   - Every a and area tag outside comments and raw text is a link, shown or not, with its
//     first href as the page writes it.

#include <QString>
#include <QStringView>
#include <vector>

namespace contact_text {

// Where a block tag (p, div, br, li, td ...) stands in the text: the paragraph separator, told
// apart from the page's own line breaks.
inline constexpr char16_t kBlockBreak = u'\u2029';

struct Link {
  QStringView href;         // the first href value as the page writes it; a view into the page
  qsizetype textBegin = 0;  // where the link's own text begins in the text
  qsizetype textEnd = 0;    // and where it ends (area tags have none)
  QString label;            // its title and the alt texts of its images, space-separated
  bool shown = true;        // false inside a hidden element or contents that are never shown
};

struct ReadPage {
  QString text;
  std::vector<qsizetype> joints;  // ascending positions of the text
  std::vector<Link> links;        // in page order
};

// The page read; the links' href views point into page, which must outlive the result.
ReadPage Read(QStringView page);

}  // namespace contact_text
