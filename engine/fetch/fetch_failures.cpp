#include "fetch/fetch_failures.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>

#include "text/codepage.h"

namespace {

const QString kClosedPrematurely =
    QStringLiteral("HTTP no status code (connection closed prematurely)");

QString SocketErrorText(int error) {
  char buffer[256];
  const char* description = strerror_r(error, buffer, sizeof buffer);
  return QStringLiteral("%1 (Error #%2)").arg(QString::fromLocal8Bit(description)).arg(error);
}

// A connection that failed inside connect() itself, before any packet could be exchanged
// (no route, no socket, address not usable), as opposed to one the other side refused or
// never answered.
bool FailedBeforeConnecting(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EADDRINUSE:
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT:
    case EINVAL:
    case ENETUNREACH:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return true;
    default:
      return false;
  }
}

QString ConnectFailure(int error) {
  if (error == 0) return QStringLiteral("can't connect: no address of the host answered");
  const QString text = SocketErrorText(error);
  return FailedBeforeConnecting(error) ? QStringLiteral("can't connect: ") + text : text;
}

QString HandshakeFailure(const Transfer& transfer, const QString& caBundle) {
  const QString prefix = QStringLiteral("SSL handshake failed - ");
  if (!transfer.tlsFailure.isEmpty()) return prefix + transfer.tlsFailure;
  switch (transfer.code) {
    case CURLE_PEER_FAILED_VERIFICATION:
      // OpenSSL verified the chain; libcurl's own check of the name failed. libcurl reports its
      // placeholder result (unspecified) when it checks the name before reading OpenSSL's.
      return prefix +
             QString::fromLatin1(X509_verify_cert_error_string(
                 transfer.verifyResult > X509_V_ERR_UNSPECIFIED ? transfer.verifyResult
                                                                : X509_V_ERR_HOSTNAME_MISMATCH));
    case CURLE_SSL_CACERT_BADFILE:
      return prefix + QStringLiteral("can't read the trusted authorities from %1").arg(caBundle);
    case CURLE_SSL_CERTPROBLEM:
      return prefix + QStringLiteral("the client certificate could not be used");
    default:
      return prefix + QStringLiteral("the connection closed during the handshake");
  }
}

// "8 МБ" for a whole number of mebibytes, else the bytes.
QString SizeText(qint64 bytes) {
  constexpr qint64 kMebibyte = 1024 * 1024;
  return bytes % kMebibyte == 0 ? QStringLiteral("%1 МБ").arg(bytes / kMebibyte)
                                : QStringLiteral("%1 байт").arg(bytes);
}

// "10 мин" for a whole number of minutes, else the seconds.
QString DurationText(int seconds) {
  return seconds % 60 == 0 ? QStringLiteral("%1 мин").arg(seconds / 60)
                           : QStringLiteral("%1 с").arg(seconds);
}

QString AbandonedMessage(Abandoned abandoned, const FetchSettings& settings) {
  switch (abandoned) {
    case Abandoned::kSilence:
      return QStringLiteral("Request aborted on timeout");
    case Abandoned::kDeadline:
      return QStringLiteral("страница не загрузилась за ") +
             DurationText(settings.pageTimeLimitSeconds);
    case Abandoned::kBodyTooLarge:
      return QStringLiteral("страница больше ") + SizeText(settings.maxBodyBytes);
    case Abandoned::kHeaderTooLarge:
      return QStringLiteral("the response header is longer than %1 KB")
          .arg(kMaxResponseHeaderBytes / 1024);
    case Abandoned::kStop:
    case Abandoned::kCallbackFailed:
      return QStringLiteral("the request was stopped");
    case Abandoned::kNo:
      break;
  }
  return {};
}

}  // namespace

QString FailureMessage(const Transfer& transfer, const FetchSettings& settings) {
  if (transfer.abandoned != Abandoned::kNo) return AbandonedMessage(transfer.abandoned, settings);
  if (transfer.code == CURLE_OK) {
    return QStringLiteral("the connection closed inside the response header");
  }
  // libcurl refuses a header line longer than 100 KB as if memory had run out.
  if (transfer.code == CURLE_OUT_OF_MEMORY && !transfer.headerComplete) {
    return QStringLiteral("a line of the response header is longer than 100 KB");
  }
  const int osError = static_cast<int>(transfer.osError);
  switch (transfer.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return QStringLiteral("can't resolve hostname to IP address");
    case CURLE_COULDNT_CONNECT:
      return ConnectFailure(osError);
    case CURLE_OPERATION_TIMEDOUT:
      return QStringLiteral("Request aborted on timeout");
    case CURLE_GOT_NOTHING:
      return kClosedPrematurely;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      if (!transfer.tlsFailure.isEmpty()) return HandshakeFailure(transfer, settings.caBundle);
      if (transfer.code == CURLE_RECV_ERROR && transfer.statusLine.isEmpty()) {
        return kClosedPrematurely;
      }
      return osError != 0 ? SocketErrorText(osError) : QStringLiteral("the connection broke off");
    case CURLE_UNSUPPORTED_PROTOCOL:  // an answer without a status line (HTTP/0.9)
    case CURLE_WEIRD_SERVER_REPLY:
      return QStringLiteral("the server's answer has no HTTP status line");
    case CURLE_PARTIAL_FILE:
      return QStringLiteral("the connection closed before the whole body arrived");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
      return HandshakeFailure(transfer, settings.caBundle);
    case CURLE_URL_MALFORMAT:
      return QStringLiteral("invalid host or port in the address");
    default:
      return QStringLiteral("the request failed (network library error %1)")
          .arg(static_cast<int>(transfer.code));
  }
}

// The one rule for the http fallback, as a browser's https-first mode has it: fall back only
// when the connection could not be set up, whatever code libcurl gave the failure (a reset
// during the handshake comes out as a TLS, a receive or a send error, as the race goes).
//
// No answer (true):
//   - the connection refused, or not made at all (no route, silence while connecting)
//   - reset or closed by the server before the connection was ready, during the handshake too
//   - the TLS handshake failed: an alert from the server, no common protocol or cipher
//   - the server's certificate not trusted: unknown issuer, self-signed, expired, issued for
//     another name (libcurl checks the name after OpenSSL's handshake, before it sends)
//   - silence, or the page's time limit, while connecting or during the handshake
// An answer, or the failure is the client's own (false):
//   - a status line came, whatever failed after it
//   - the connection was set up and then failed: reset, closed or silent before the status
//     line, on a new connection or a kept one; over TLS 1.3 this includes a server that
//     refuses the client certificate, which it says only after the client's handshake is done
//   - the client's own failures: a stop, a name that does not resolve, an address it cannot
//     request, its own TLS set-up (the client pair, the trusted authorities' file)
bool FailedBeforeAnyAnswer(const Transfer& transfer) {
  if (!transfer.statusLine.isEmpty() || transfer.connectionSetUp) return false;
  if (transfer.abandoned == Abandoned::kStop || transfer.abandoned == Abandoned::kCallbackFailed) {
    return false;
  }
  switch (transfer.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
      return false;
    default:
      return true;
  }
}

QString NoAnswerReason(const Transfer& transfer) {
  const QString silence = QStringLiteral("нет ответа");
  if (transfer.abandoned != Abandoned::kNo || transfer.code == CURLE_OPERATION_TIMEDOUT) {
    return silence;
  }
  switch (transfer.code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return QStringLiteral("сертификат не заверен");
    case CURLE_COULDNT_CONNECT:  // libcurl keeps the errno of every failed connect
      switch (transfer.osError) {
        case ECONNREFUSED:
          return QStringLiteral("соединение отклонено");
        case ECONNRESET:
          return QStringLiteral("соединение сброшено");
        case ETIMEDOUT:
          return silence;
        default:
          return QStringLiteral("соединение не установлено");
      }
    default:
      break;
  }
  const bool endOfStream = ERR_GET_LIB(transfer.tlsError) == ERR_LIB_SSL &&
                           ERR_GET_REASON(transfer.tlsError) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
  if (!transfer.tlsFailure.isEmpty() && !endOfStream) return QStringLiteral("ошибка TLS");
  // A receive that met the server's FIN sets no errno: the socket's state tells, not osError.
  switch (transfer.peerEnding) {
    case PeerEnding::kReset:
      return QStringLiteral("соединение сброшено");
    case PeerEnding::kClosed:
      return QStringLiteral("соединение закрыто");
    case PeerEnding::kNone:
      break;
  }
  return QStringLiteral("соединение не установлено");
}

QString ReasonPhrase(const QByteArray& statusLine) {
  const qsizetype space = statusLine.indexOf(' ');
  if (space < 0) return {};
  const QByteArray afterCode = statusLine.mid(space + 1 + 3);
  return afterCode.startsWith(' ') ? codepage::FromCp1251(afterCode.mid(1)) : QString();
}
