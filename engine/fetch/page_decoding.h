#pragma once
// Turns a received page body into page text.
//
// The body is first read one character per byte in Windows-1251; a home page stays in that code
// page unless its Content-Type declaration (its own, or the response header's when it has none)
// names UTF-8, and a sub-page is always decoded as UTF-8.

#include <QByteArray>
#include <QString>

// The first count bytes of the stream, one character per byte in Windows-1251. A missing
// stream or a negative count gives ""; a count beyond the stream's size reads all of it.
QString StreamToString(const QByteArray* stream, qint64 count);

// The home page's text: the response header's Content-Type is appended as a commented meta tag
// when the page declares none, and the page is decoded as UTF-8 when its first declaration's
// charset is "UTF-8" in any letter case.
QString DecodeHomePage(const QString& bodyText, const QString& contentType);

// The sub-page's text: the body's bytes decoded as lenient UTF-8.
QString DecodeSubPage(const QString& bodyText);

// The charset value of the tag holding the text's first "content-type" (any letter case): what
// follows "charset=" up to the first double quote, or the first single quote when there is no
// double quote; "" when any of these is missing.
QString ExtractMetaCharset(const QString& text);
