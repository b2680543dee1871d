#pragma once
// The string primitives that every text rule of the tool is written in.
//
// Positions are 0-based indexes into UTF-16 text, -1 when nothing is found. Case-insensitive
// comparisons fold each UTF-16 unit to upper case (Cyrillic included), unit by unit, so a match
// always has the needle's length.

#include <QString>

namespace text {

// Removes every leading and trailing character whose code is 32 or less.
QString Trim(const QString& s);
QStringView TrimView(QStringView s);

// The upper-case form of one UTF-16 unit, by the simple one-to-one mapping.
char16_t FoldUpper(char16_t unit);

// The whole text folded unit by unit with FoldUpper.
QString FoldUpper(QStringView s);

// First position of needle at or after from, ignoring letter case; -1 when there is none.
qsizetype IndexOfIgnoreCase(QStringView haystack, QStringView needle, qsizetype from = 0);

// True when the text contains needle, ignoring letter case.
bool ContainsIgnoreCase(QStringView haystack, QStringView needle);

// True when both texts are equal, ignoring letter case.
bool EqualsIgnoreCase(QStringView a, QStringView b);

// Every search on a view goes through the functions below. Qt 6.4's QStringView::lastIndexOf
// with a one-unit needle, QByteArrayView::lastIndexOf with a one-byte needle and
// lastIndexOf(QChar, from) with from equal to the size can return the position just past the end
// of a view: they read the unit after it, which in a view cut from a page is the page's next
// character. The backward searches here are loops of our own; the forward ones are Qt's.

// First position of needle (case-sensitive) at or after from; -1 when there is none.
qsizetype IndexOf(QStringView haystack, QStringView needle, qsizetype from = 0);
qsizetype IndexOf(QStringView haystack, QChar needle, qsizetype from = 0);

// Position of the last occurrence of needle (case-sensitive); -1 when there is none or when
// either text is empty. Never reads outside the haystack.
qsizetype LastIndexOf(QStringView haystack, QStringView needle);
qsizetype LastIndexOf(QStringView haystack, QChar needle);

// Removes every CR and LF.
QString WithoutLineBreaks(QString s);

// Replaces every CR and every LF by a space.
QString LineBreaksToSpaces(QString s);

}  // namespace text
