#pragma once
// Character references in link values.

#include <QString>

// Decodes the references of a link value in one left-to-right pass: the seven names "&amp;",
// "&lt;", "&gt;", "&quot;", "&nbsp;" (a plain space), "&laquo;", "&raquo;" and decimal "&#N;"
// references (one UTF-16 unit, N modulo 65536, digits of any count). Any other "&" is kept
// with the character after it; a final lone "&" is dropped; text from the first U+0000 on is
// dropped. Never fails, and the result is never longer than the input.
QString HtmlDecode(const QString& text);
