#pragma once
// Conversions between bytes and UTF-16 text.
//
// The single-byte code page of the tool is Windows-1251 on every system: pages without a
// declared encoding, the log file, the results file and the phone search all use it.

#include <QByteArray>
#include <QString>
#include <optional>

namespace codepage {

// Each byte becomes one character. Every byte value has a character (0x98, which Windows-1251
// leaves unassigned, becomes U+0098), so FromCp1251 followed by ToCp1251 restores the bytes.
QString FromCp1251(QByteArrayView bytes);

// Each UTF-16 unit becomes one byte; a character the code page lacks becomes "?".
QByteArray ToCp1251(QStringView text);
// The same, added at the end of bytes.
void AppendCp1251(QByteArray& bytes, QStringView text);

// The byte that ToCp1251 writes for one UTF-16 unit.
char ToCp1251Byte(char16_t unit);

// Lenient UTF-8: each ill-formed sequence (its maximal subpart) becomes U+FFFD and decoding
// goes on; a byte-order mark is kept as U+FEFF; a four-byte sequence becomes a surrogate pair.
QString FromUtf8Lenient(QByteArrayView bytes);

// True when the bytes are well-formed UTF-8 (pure ASCII included).
bool IsWellFormedUtf8(QByteArrayView bytes);

// The bytes decoded as FromUtf8Lenient decodes them, when they are well-formed UTF-8; none
// otherwise. One pass where IsWellFormedUtf8 and FromUtf8Lenient would take two.
std::optional<QString> FromWellFormedUtf8(QByteArrayView bytes);

// True when the bytes are well-formed UTF-8 and hold at least one non-ASCII byte: text that
// declares nothing and reads as UTF-8 only by its bytes.
bool LooksLikeUtf8(QByteArrayView bytes);

}  // namespace codepage
