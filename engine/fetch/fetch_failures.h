#pragma once
// The client's own messages for a failed request, the same on every libcurl version.
//
//   FailureMessage  the text of a transfer that failed, by libcurl's code and what the
//                   connection saw (time-out, socket error, OpenSSL's reason)
//   ReasonPhrase    the text of a status line after its code

#include <QByteArray>
#include <QString>

#include "fetch/connection.h"

// The message of a transfer whose code is not CURLE_OK. caBundle names the trusted authorities'
// file in a message about it.
QString FailureMessage(const Transfer& transfer, const QString& caBundle);

// The text after the three-digit code and a space of a status line such as
// "HTTP/1.1 404 Not Found"; empty when the server sent none.
QString ReasonPhrase(const QByteArray& statusLine);
