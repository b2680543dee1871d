#pragma once
// The client's own messages for a failed request, in Russian as the log is, the same on every
// libcurl version. Every text is in one table (FailureText, StatusReason in the .cpp).
//
//   FetchFailure    the kinds of failure the client names
//   FailureText     the text of a kind; %1 stands for the value a kind names
//   FailureMessage  the text of a transfer that failed, by libcurl's code and what the
//                   connection saw (a limit it enforced, a socket error, OpenSSL's reason)
//   StatusMessage   the text of an HTTP error status: "404 Не найдено"
//   FailedBeforeAnyAnswer, NoAnswerReason
//                   whether a failure came before any answer, as the http fallback of a line
//                   without a scheme needs it, and why

#include <QByteArray>
#include <QString>

#include "fetch/connection.h"
#include "fetch/fetch_settings.h"

enum class FetchFailure {
  // The address and the redirects
  kControlCharacter,
  kBadHostOrPort,
  kTooManyRedirects,
  // The connection
  kHostNotFound,
  kCannotConnect,  // "%1": why, after a colon
  kNoAddressAnswered,
  kConnectionRefused,
  kConnectionReset,
  kConnectionTimedOut,
  kHostUnreachable,
  kNetworkUnreachable,
  kNetworkDown,
  kConnectionAborted,
  kBrokenPipe,
  kAddressUnavailable,
  kPermissionDenied,
  kTooManyOpenFiles,
  kOutOfMemory,
  kConnectionBrokeOff,
  // The answer
  kNoResponse,
  kNoStatusLine,
  kClosedInHeader,
  kHeaderLineTooLong,
  kHeaderTooLong,  // %1: the cap in KB
  kClosedInBody,
  kSilence,
  kPageTimeLimit,  // %1: the limit, "10 мин" or "45 с"
  kBodyTooLarge,   // %1: the cap, "8 МБ" or "1000 байт"
  // TLS
  kTlsFailed,  // the heading of the TLS failures below, before a colon
  kCertificateExpired,
  kCertificateNotYetValid,
  kCertificateSelfSigned,
  kCertificateUnknownIssuer,
  kCertificateForAnotherHost,
  kCertificateRevoked,
  kCertificateRejected,  // %1: OpenSSL's reason
  kServerAlert,          // %1: the alert, as OpenSSL names it
  kNotTls,
  kNoCommonProtocol,
  kClosedInHandshake,
  kCaBundleUnreadable,  // %1: the trusted authorities' file
  kClientCertificateUnusable,
  // The network library
  kLibraryNotStarted,
  kNetworkLibraryError,  // %1: libcurl's code
};

// The text of a kind of failure, with %1 where the kind names a value.
QString FailureText(FetchFailure kind);

// The message of a transfer that failed (Transfer::Failed) other than by a stop. The settings
// give the limits and the trusted authorities' file that a message names.
QString FailureMessage(const Transfer& transfer, const FetchSettings& settings);

// The message of a status from 400 up: the code and its Russian reason for the statuses sites
// commonly give, else the server's own reason phrase (statusLine is the whole status line), or
// "Ошибка HTTP" when it sent none.
QString StatusMessage(long status, const QByteArray& statusLine);

// True when the transfer failed because its connection could not be set up: no status line
// came, and the connection, over https its TLS handshake with the server's certificate
// accepted, was never ready for the request. The cases are listed at the definition.
bool FailedBeforeAnyAnswer(const Transfer& transfer);

// What kept the connection of such a transfer from being set up, in a few words for the log.
QString NoAnswerReason(const Transfer& transfer);
