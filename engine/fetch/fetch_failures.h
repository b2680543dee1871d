#pragma once
// The client's own messages for a failed request, the same on every libcurl version.
//
//   FailureMessage  the text of a transfer that failed, by libcurl's code and what the
//                   connection saw (a limit it enforced, a socket error, OpenSSL's reason)
//   ReasonPhrase    the text of a status line after its code

#include <QByteArray>
#include <QString>

#include "fetch/connection.h"
#include "fetch/fetch_settings.h"

// The message of a transfer that failed (Transfer::Failed) other than by a stop. The settings
// give the limits and the trusted authorities' file that a message names.
QString FailureMessage(const Transfer& transfer, const FetchSettings& settings);

// True when the transfer failed before the server gave any HTTP answer because none could be
// had from it: the connection was refused or could not be made, the TLS handshake failed, or
// the server fell silent before the connection was ready.
bool FailedBeforeAnyAnswer(const Transfer& transfer);

// The text after the three-digit code and a space of a status line such as
// "HTTP/1.1 404 Not Found"; empty when the server sent none.
QString ReasonPhrase(const QByteArray& statusLine);
