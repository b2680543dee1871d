#pragma once
// Character references in link values and in page titles: one decoder, two sets of rules.

#include <QString>

// Decodes the references of a link value in one left-to-right pass: the seven names "&amp;",
// "&lt;", "&gt;", "&quot;", "&nbsp;" (a plain space), "&laquo;", "&raquo;" and decimal "&#N;"
// references (one UTF-16 unit, N modulo 65536, digits of any count). Any other "&" is kept
// with the character after it; a final lone "&" is dropped; text from the first U+0000 on is
// dropped. Never fails, and the result is never longer than the input.
QString HtmlDecode(const QString& text);

// Decodes the references of a title as a browser shows them: the names of HtmlDecode ("&nbsp;"
// still a plain space) and the typographic ones of real titles ("&mdash;", "&hellip;",
// "&numero;", "&copy;" ...), each with its ";"; decimal "&#N" and hexadecimal "&#xN" references,
// their ";" optional, as whole code points, those of 128 to 159 as Windows-1252 reads them, and
// 0, surrogates and numbers beyond U+10FFFF as U+FFFD. Anything else, an unknown name or a
// lone "&" included, stays as it is. Never fails, and the result is never longer than the input.
QString HtmlDecodeTitle(const QString& text);
