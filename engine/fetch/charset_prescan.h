#pragma once
// The charset a page declares in its own first bytes, found as browsers find it before they
// parse the page, and the charset labels as browsers know them (the WHATWG Encoding labels).
//
// The prescan reads the page's first 1024 bytes as bytes, tag by tag: comments (<!-- ... -->)
// and <!...>, </...> and <?...> are passed over, any other tag's attributes are read one by
// one (so a "<meta" inside a quoted attribute value is no tag), and the first <meta> tag that
// declares a known charset counts. A tag, comment or value that runs past those bytes declares
// nothing. In a <meta> tag the attribute names and values are read in small letters, a name's
// second occurrence is ignored, and:
//   - charset="label" declares that label's encoding, whatever else the tag holds;
//   - content="...; charset=label" declares it only beside http-equiv="content-type"; the label
//     may be quoted ("charset='utf-8'") and ends at a space or ";" otherwise;
//   - a tag whose label is unknown declares nothing, and the search goes on to the next tag;
//   - UTF-16 (utf-16, utf-16le, utf-16be ...) means UTF-8, since bytes that were read as ASCII
//     are not UTF-16; x-user-defined means windows-1252.
// "<meta" must be followed by a space or "/" ("<metadata" is another tag), and the prescan
// knows no <script>: a <meta> tag inside one counts like any other.

#include <QByteArrayView>
#include <QtGlobal>

namespace charset {

// The bytes at the start of a page that the prescan reads.
constexpr qsizetype kPrescanLength = 1024;

// The encoding a label names, by the name that Qt's converters take for it ("UTF-8",
// "windows-1251", "KOI8-R", "IBM866", "ISO-8859-5", "windows-1252" ...; besides them
// "UTF-16LE", "UTF-16BE", "x-user-defined" and "replacement", which pages read as ASCII cannot
// be in). The label is matched in any letter case, without the ASCII whitespace (tab, line
// feed, form feed, carriage return, space) around it; iso-8859-1, latin1, ascii and us-ascii
// name windows-1252, as in browsers. Empty when no encoding has that label.
QByteArrayView EncodingForLabel(QByteArrayView label);

// The encoding that the first declaring <meta> tag in the first kPrescanLength bytes declares,
// by the rules above; empty when none declares one.
QByteArrayView PrescanMetaDeclaration(QByteArrayView bytes);

}  // namespace charset
