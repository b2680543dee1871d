#pragma once
// The client's own messages for a failed request, the same on every libcurl version.
//
//   FailureMessage  the text of a transfer that failed, by libcurl's code and what the
//                   connection saw (a limit it enforced, a socket error, OpenSSL's reason)
//   FailedBeforeAnyAnswer, NoAnswerReason
//                   whether a failure came before any answer, as the http fallback of a line
//                   without a scheme needs it, and why
//   ReasonPhrase    the text of a status line after its code

#include <QByteArray>
#include <QString>

#include "fetch/connection.h"
#include "fetch/fetch_settings.h"

// The message of a transfer that failed (Transfer::Failed) other than by a stop. The settings
// give the limits and the trusted authorities' file that a message names.
QString FailureMessage(const Transfer& transfer, const FetchSettings& settings);

// True when the transfer failed because its connection could not be set up: no status line
// came, and the connection, over https its TLS handshake with the server's certificate
// accepted, was never ready for the request. The cases are listed at the definition.
bool FailedBeforeAnyAnswer(const Transfer& transfer);

// What kept the connection of such a transfer from being set up, in a few words for the log.
QString NoAnswerReason(const Transfer& transfer);

// The text after the three-digit code and a space of a status line such as
// "HTTP/1.1 404 Not Found"; empty when the server sent none.
QString ReasonPhrase(const QByteArray& statusLine);
