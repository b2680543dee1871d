#pragma once
// The crawl's text rules written out step by step, as plainly as they read: every search starts
// again from the start of the text, positions count from 1 where the rule counts them so, and
// letter case is folded one character at a time. Slow on purpose, several of them quadratic.
//
// The engine's functions are written for speed; the tests and the fuzz targets compare them
// with these renderings, which must give the same results on every text.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "harvest/links.h"

namespace literal {

// Every leading and trailing character whose code is 32 or less removed.
QString Trim(QStringView s);

// Equal when each pair of units is equal after the upper-case mapping of each unit.
bool EqualsIgnoreCase(QStringView a, QStringView b);

// Position (from 1) of the first needle at or after position from, 0 when there is none.
qsizetype Pos(QStringView needle, QStringView text, qsizetype from = 1);

// The same ignoring letter case, unit by unit.
qsizetype PosIgnoreCase(QStringView needle, QStringView text, qsizetype from = 1);

// ---------------------------------------------------------------------------------------------
// Page decoding and the title

// The charset of the tag that holds the text's first "content-type": what follows its
// "charset=" up to the first quote, ";", ">" or character of code 32 or less.
QString ExtractMetaCharset(const QString& text);

// The title tag: each "<title" tag in turn, from the start, passing over every <svg> element
// that closes (its nested ones counted); the text from its ">" to the next "</", references
// decoded, on one line, trimmed.
QString ExtractTitle(const QString& page);

// ---------------------------------------------------------------------------------------------
// Links

// Block removal: the script, object and comment loops, each searching both markers from the
// start of the text on every pass.
QString RemoveBlocks(const QString& page);

// The text of an anchor's content: tags cut from left to right, references decoded as in a
// title, the words between runs of spaces joined by one space.
QString LinkText(const QString& content);

// The anchor scan: each anchor's link (its value decoded, cut of tabs and line breaks, trimmed,
// other schemes than http(s) skipped, "\" made "/" before the query, spaces "%20", resolved
// against baseAddress's site root) and its text, in page order.
QList<PageLink> ExtractLinks(QString text, const QString& baseAddress);

// The path of a queue entry as the priority test reads it.
QString DecodePriorityPath(QStringView path);

// The queue with the entries whose decoded path holds a marker first, each group in order.
QStringList OrderByPriority(const QStringList& queue, const QStringList& markers);

// The whole harvest: blocks, anchors, the filter of each link and of its text, duplicates found
// by comparing with every entry already queued, then priority entries (a marker in the decoded
// path or in the text of one of its anchors) first.
QStringList CollectSiteLinks(const SiteOrigin& site, const QString& page,
                             const QStringList& priorityMarkers);

// ---------------------------------------------------------------------------------------------
// Character references and request encoding

// The single left-to-right pass over the text, up to its first U+0000.
QString HtmlDecode(const QString& text);

// A title's references as a browser reads them, each tried at every "&" in turn.
QString HtmlDecodeTitle(const QString& text);

// Punycode of a label, scanning the label once per code point, in 64-bit arithmetic.
QString PunycodeEncodeLabel(QStringView label);

// ---------------------------------------------------------------------------------------------
// Phone search

// The cleaning, each step searching again from the start of the text after every cut.
QString PrepareTextForSearch(QString text);

// The four tests of a phone list holding a phone.
QString AppendPhone(const QString& list, const QString& phone);

struct PhoneSearch {
  QString phones;      // the list with the page's numbers appended
  QStringList log;     // the text of each match, as matched, in order
  QString searchText;  // the cleaned text that the page dump holds
};

// The search of one page: cut, cleaned, in Windows-1251, each pattern scanned from every
// position of the text; a match that a digit follows after its own last digit is skipped.
PhoneSearch FindPhones(const QString& page, const QString& phones);

// ---------------------------------------------------------------------------------------------
// Text files

// Lines of a list file: CR LF, LF CR, a lone CR and a lone LF each end a line; text after the
// last break is a line when it is not empty.
QStringList SplitListLines(QStringView text);

// Lines of the marker file: CR LF, LF or CR end a line (LF CR is two ends); text after the last
// end is a line when it is not empty.
QStringList SplitMarkerLines(QStringView text);

// UTF-8 of the text, code point by code point; a surrogate without its other half is U+FFFD.
QByteArray Utf8(QStringView text);

// True when the bytes are well-formed UTF-8, by the table of well-formed byte sequences.
bool IsWellFormedUtf8(const QByteArray& bytes);

// The text of well-formed UTF-8 bytes, code point by code point; a byte-order mark is a
// character like any other.
QString FromWellFormedUtf8(const QByteArray& bytes);

// True when no surrogate stands without its other half.
bool IsWellFormedUtf16(QStringView text);

// ---------------------------------------------------------------------------------------------
// The text a reader sees

struct VisibleText {
  QString text;
  QStringList telephoneLinks;
};

// The page read token by token as a browser's tokenizer reads it, each tag through the states
// of its name and attributes one character at a time, then the text of each token kept or
// dropped by the lists of names, and the whitespace collapsed in a last pass.
VisibleText ReadVisibleText(const QString& page);

}  // namespace literal
