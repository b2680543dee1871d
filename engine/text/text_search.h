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

// Position of the last occurrence of needle (case-sensitive); -1 when there is none or when
// either text is empty.
qsizetype LastIndexOf(QStringView haystack, QStringView needle);

// Removes every CR and LF.
QString WithoutLineBreaks(QString s);

// Replaces every CR and every LF by a space.
QString LineBreaksToSpaces(QString s);

}  // namespace text
