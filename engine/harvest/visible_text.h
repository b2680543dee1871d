#pragma once
// The text of a page as a reader sees it, for the search for every written form of a number:
// one pass over the markup that keeps the text and drops what a browser does not show.
//
//   - Tags are removed. An inline tag (span, b, a, font, sup, wbr, any unknown name ...) joins
//     the text on either side of it with nothing between; a block tag (p, div, br, li, td, tr,
//     h1-h6, title, option ...), start or end, puts a line break there; an embedded thing that
//     takes room on a line (img, svg, iframe, input, select, video ...) a space.
//   - Character references are decoded as in titles (HtmlDecodeTitle): "&nbsp;" a space,
//     "&#160;" a no-break space.
//   - Whitespace (space, tab, CR, LF, form feed) is collapsed into one space; breaks and spaces
//     that meet are one break; none stands at the start or the end.
//   - Nothing is kept of comments ("<!--" to "-->", "--!>" or the end; "<!-->" and "<!--->"
//     closed at once), "<!...>", "<?...>" and "</ ...>" up to the first ">", attributes, or a
//     tag cut off by the end of the page; nor of the contents of script, style, noscript,
//     iframe, noembed and noframes (up to their end tag, nothing inside them being a tag), nor
//     of what svg, math, template, object, canvas, video, audio and datalist hold (nested
//     ones counted). Inside svg and math no element reads raw text, "<![CDATA[" runs to "]]>",
//     and a start tag of the text (div, p, span, b, table ...) outside a foreignObject ends
//     them, as a browser ends an svg or math that was never closed.
//   - title and textarea hold text with references but no tags, xmp text as it stands, each up
//     to its end tag.
//   - A "<" that opens no tag (not followed by a letter, "/", "!" or "?") is text; U+0000 is
//     dropped; a byte-order mark is dropped wherever it stands.
//
// The targets of the telephone links (<a href="tel:...">, the first href of each a tag, in
// page order, visible or not) are gathered apart: references and percent escapes decoded,
// tabs and line breaks removed, surrounding spaces and any "//" after "tel:" dropped.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace visible_text {

struct VisibleText {
  QString text;
  QStringList telephoneLinks;
};

VisibleText Read(QStringView page);

// The same into out, which must hold page.size() units (the text is never longer than the
// page); returns the text's length. The links are appended to telephoneLinks.
qsizetype ReadInto(QStringView page, char16_t* out, QStringList* telephoneLinks);

}  // namespace visible_text
