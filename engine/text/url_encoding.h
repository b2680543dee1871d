#pragma once
// Puts an address into the form it is requested in: host labels with non-ASCII characters
// become Punycode ("xn--"), path characters from U+00C0 upward become UTF-8 percent escapes, and
// control characters (U+0000 to U+001F and U+007F) become percent escapes wherever they stand.
//
// The output passes through EncodeUrlForRequest again unchanged, so an address encoded when it
// was harvested is requested as it stands.

#include <QChar>
#include <QString>
#include <QStringView>

// The encoded address: the scheme and "://" unchanged, every host label through
// PunycodeEncodeLabel, the path (from the first "/" at index 8 or later) percent-encoded.
// A user name before "@" and a port, query or fragment that stand in the host part (no "/"
// before them) are percent-encoded from U+0080 on rather than folded into the last label.
// A control character ("%0D", "%0A", "%00"...) never stands raw in the result. Never fails.
QString EncodeUrlForRequest(const QString& address);

// The label unchanged when all its UTF-16 units are below 128, else "xn--" and its Punycode
// (RFC 3492, unit by unit, no case mapping or normalisation).
QString PunycodeEncodeLabel(QStringView label);

// The new bias after a code point has been encoded (RFC 3492 bias adaptation).
int PunycodeAdapt(int delta, int numpoints, bool first);

// The character of one Punycode digit value: 0..25 are "a".."z", 26..35 are "0".."9".
QChar PunycodeDigit(int d);
