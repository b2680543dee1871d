#pragma once
// Turns a received page body into page text.
//
// The body is first read one character per byte in Windows-1251. A home page is UTF-8 when it
// starts with a UTF-8 byte-order mark; otherwise it is read in the charset it declares: UTF-8,
// Windows-1251, or any other charset that Qt's converters know and that reads ASCII as ASCII
// (KOI8-R, ISO-8859-5, IBM866, windows-1252 ...). A page that declares nothing, or only a label
// that names no charset it can be read in, is UTF-8 when its bytes are well-formed UTF-8 with
// at least one non-ASCII byte, and Windows-1251 otherwise. Its declaration is the response
// header's charset when the page holds no "Content-Type" (any letter case); failing that, or
// when it holds one, its first <meta> declaration as browsers find it (charset_prescan.h: the
// first 1024 bytes, comments passed over, labels as browsers know them). A sub-page is UTF-8
// when its bytes are well-formed UTF-8; otherwise it is read in the charset that it or the
// header declares, Windows-1251 when either names that, and as lenient UTF-8 when neither
// names a charset it can be read in.

#include <QByteArray>
#include <QString>

// The first count bytes of the stream, one character per byte in Windows-1251. A missing
// stream or a negative count gives ""; a count beyond the stream's size reads all of it.
QString StreamToString(const QByteArray* stream, qint64 count);

// The home page's text: the response header's Content-Type is appended as a commented meta tag
// when the page holds no "Content-Type" and the header has a charset, then the whole is decoded
// by the home-page rules above.
QString DecodeHomePage(const QString& bodyText, const QString& contentType);

// The sub-page's text by the sub-page rules above: the body text as it stands when it is read
// in Windows-1251.
QString DecodeSubPage(const QString& bodyText, const QString& contentType);

// DecodeSubPage(StreamToString(&body, body.size()), contentType), straight from the bytes: a
// well-formed UTF-8 page (most of them) is decoded without its one-character-per-byte text.
QString DecodeSubPageBody(const QByteArray& body, const QString& contentType);
