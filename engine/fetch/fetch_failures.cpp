#include "fetch/fetch_failures.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>

#include "text/codepage.h"
#include "text/text_search.h"

namespace {

using enum FetchFailure;

// The texts, in the order of FetchFailure.
constexpr struct {
  FetchFailure kind;
  const char16_t* text;
} kFailureTexts[] = {
    {kControlCharacter, u"в адресе есть управляющий символ"},
    {kBadHostOrPort, u"неверное имя сервера или порт в адресе"},
    {kTooManyRedirects, u"слишком много перенаправлений"},
    {kHostNotFound, u"не удалось найти IP-адрес сервера"},
    {kCannotConnect, u"не удалось соединиться с сервером: %1"},
    {kNoAddressAnswered, u"ни один его адрес не ответил"},
    {kConnectionRefused, u"сервер отказал в соединении"},
    {kConnectionReset, u"сервер сбросил соединение"},
    {kConnectionTimedOut, u"время ожидания соединения истекло"},
    {kHostUnreachable, u"нет маршрута до сервера"},
    {kNetworkUnreachable, u"сеть недоступна"},
    {kNetworkDown, u"сеть не работает"},
    {kConnectionAborted, u"соединение прервано"},
    {kBrokenPipe, u"соединение разорвано"},
    {kAddressUnavailable, u"адрес недоступен"},
    {kPermissionDenied, u"соединение запрещено системой"},
    {kTooManyOpenFiles, u"слишком много открытых файлов"},
    {kOutOfMemory, u"не хватает памяти"},
    {kConnectionBrokeOff, u"соединение оборвалось"},
    {kNoResponse, u"соединение закрыто до ответа сервера"},
    {kNoStatusLine, u"в ответе сервера нет строки статуса HTTP"},
    {kClosedInHeader, u"соединение закрыто посреди заголовка ответа"},
    {kHeaderLineTooLong, u"строка заголовка ответа длиннее 100 КБ"},
    {kHeaderTooLong, u"заголовок ответа длиннее %1 КБ"},
    {kClosedInBody, u"соединение закрыто до того, как пришла вся страница"},
    {kSilence, u"запрос прерван: сервер не отвечает"},
    {kPageTimeLimit, u"страница не загрузилась за %1"},
    {kBodyTooLarge, u"страница больше %1"},
    {kTlsFailed, u"не удалось установить TLS-соединение"},
    {kCertificateExpired, u"срок действия сертификата сервера истёк"},
    {kCertificateNotYetValid, u"сертификат сервера ещё не действует"},
    {kCertificateSelfSigned, u"сертификат сервера самоподписанный"},
    {kCertificateUnknownIssuer, u"сертификат сервера выдан неизвестным центром сертификации"},
    {kCertificateForAnotherHost, u"сертификат выдан для другого сайта"},
    {kCertificateRevoked, u"сертификат сервера отозван"},
    {kCertificateRejected, u"сертификат сервера не прошёл проверку (%1)"},
    {kServerAlert, u"сервер прислал сигнал об ошибке «%1»"},
    {kNotTls, u"сервер ответил не по протоколу TLS"},
    {kNoCommonProtocol, u"нет общей с сервером версии TLS"},
    {kClosedInHandshake, u"соединение закрыто во время согласования"},
    {kCaBundleUnreadable, u"не удалось прочитать доверенные центры сертификации из %1"},
    {kClientCertificateUnusable, u"клиентский сертификат не удалось использовать"},
    {kLibraryNotStarted, u"сетевая библиотека не запустилась"},
    {kNetworkLibraryError, u"запрос не выполнен (ошибка сетевой библиотеки %1)"},
};

constexpr bool InKindOrder() {
  for (std::size_t i = 0; i < std::size(kFailureTexts); ++i) {
    if (static_cast<std::size_t>(kFailureTexts[i].kind) != i) return false;
  }
  return std::size(kFailureTexts) == static_cast<std::size_t>(kNetworkLibraryError) + 1;
}
static_assert(InKindOrder(), "one text for each kind, in the order of FetchFailure");

// The reasons of the HTTP statuses that sites commonly give; another status takes the
// server's reason phrase.
constexpr struct {
  long status;
  const char16_t* reason;
} kStatusReasons[] = {
    {400, u"Неверный запрос"},
    {403, u"Доступ запрещён"},
    {404, u"Не найдено"},
    {410, u"Удалено"},
    {429, u"Слишком много запросов"},
    {500, u"Внутренняя ошибка сервера"},
    {502, u"Ошибка шлюза"},
    {503, u"Сервис недоступен"},
    {504, u"Шлюз не отвечает"},
};

}  // namespace

QString FailureText(FetchFailure kind) {
  return QString::fromUtf16(kFailureTexts[static_cast<std::size_t>(kind)].text);
}

namespace {

// The kind of the socket errors a crawl meets; none for the others, which take the system's
// text.
std::optional<FetchFailure> SocketFailure(int error) {
  switch (error) {
    case ECONNREFUSED:
      return kConnectionRefused;
    case ECONNRESET:
      return kConnectionReset;
    case ETIMEDOUT:
      return kConnectionTimedOut;
    case EHOSTUNREACH:
      return kHostUnreachable;
    case ENETUNREACH:
      return kNetworkUnreachable;
    case ENETDOWN:
      return kNetworkDown;
    case ECONNABORTED:
      return kConnectionAborted;
    case EPIPE:
      return kBrokenPipe;
    case EADDRNOTAVAIL:
      return kAddressUnavailable;
    case EACCES:
    case EPERM:
      return kPermissionDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOBUFS:
    case ENOMEM:
      return kOutOfMemory;
    default:
      return std::nullopt;
  }
}

// "сервер отказал в соединении (Error #111)"
QString SocketErrorText(int error) {
  QString text;
  if (const std::optional<FetchFailure> kind = SocketFailure(error)) {
    text = FailureText(*kind);
  } else {
    char buffer[256];
    text = QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
  }
  return QStringLiteral("%1 (Error #%2)").arg(text).arg(error);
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
  const QString cannotConnect = FailureText(FetchFailure::kCannotConnect);
  if (error == 0) return cannotConnect.arg(FailureText(FetchFailure::kNoAddressAnswered));
  const QString text = SocketErrorText(error);
  return FailedBeforeConnecting(error) ? cannotConnect.arg(text) : text;
}

// Why OpenSSL did not accept the server's certificate, by its verification result.
QString CertificateProblem(long verifyResult) {
  switch (verifyResult) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return FailureText(kCertificateExpired);
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return FailureText(kCertificateNotYetValid);
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return FailureText(kCertificateSelfSigned);
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return FailureText(kCertificateUnknownIssuer);
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return FailureText(kCertificateForAnotherHost);
    case X509_V_ERR_CERT_REVOKED:
      return FailureText(kCertificateRevoked);
    default:
      return FailureText(kCertificateRejected)
          .arg(QString::fromLatin1(X509_verify_cert_error_string(verifyResult)));
  }
}

// OpenSSL's reason for a handshake that failed on the client's side, in the log's words where
// a crawl meets it; OpenSSL's own words otherwise.
QString OpenSslProblem(const Transfer& transfer) {
  // An alert from the server is the one failure kept without OpenSSL's error code.
  if (transfer.tlsError == 0) return FailureText(kServerAlert).arg(transfer.tlsFailure);
  if (ERR_GET_LIB(transfer.tlsError) == ERR_LIB_SSL) {
    switch (ERR_GET_REASON(transfer.tlsError)) {
      case SSL_R_CERTIFICATE_VERIFY_FAILED:
        return transfer.verifyResult != X509_V_OK
                   ? CertificateProblem(transfer.verifyResult)
                   : FailureText(kCertificateRejected).arg(transfer.tlsFailure);
      case SSL_R_WRONG_VERSION_NUMBER:
        return FailureText(kNotTls);
      case SSL_R_UNSUPPORTED_PROTOCOL:
      case SSL_R_NO_PROTOCOLS_AVAILABLE:
        return FailureText(kNoCommonProtocol);
      case SSL_R_UNEXPECTED_EOF_WHILE_READING:
        return FailureText(kClosedInHandshake);
      default:
        break;
    }
  }
  return transfer.tlsFailure;
}

QString HandshakeFailure(const Transfer& transfer, const QString& caBundle) {
  const auto problem = [&]() -> QString {
    if (!transfer.tlsFailure.isEmpty()) return OpenSslProblem(transfer);
    switch (transfer.code) {
      case CURLE_PEER_FAILED_VERIFICATION:
        // OpenSSL verified the chain; libcurl's own check of the name failed. libcurl reports
        // its placeholder result (unspecified) when it checks the name before reading
        // OpenSSL's.
        return CertificateProblem(transfer.verifyResult > X509_V_ERR_UNSPECIFIED
                                      ? transfer.verifyResult
                                      : X509_V_ERR_HOSTNAME_MISMATCH);
      case CURLE_SSL_CACERT_BADFILE:
        return FailureText(kCaBundleUnreadable).arg(caBundle);
      case CURLE_SSL_CERTPROBLEM:
        return FailureText(kClientCertificateUnusable);
      default:
        return FailureText(kClosedInHandshake);
    }
  };
  return FailureText(kTlsFailed) + QStringLiteral(": ") + problem();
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
      return FailureText(kSilence);
    case Abandoned::kDeadline:
      return FailureText(kPageTimeLimit).arg(DurationText(settings.pageTimeLimitSeconds));
    case Abandoned::kBodyTooLarge:
      return FailureText(kBodyTooLarge).arg(SizeText(settings.maxBodyBytes));
    case Abandoned::kHeaderTooLarge:
      return FailureText(kHeaderTooLong).arg(kMaxResponseHeaderBytes / 1024);
    case Abandoned::kStop:
    case Abandoned::kCallbackFailed:
      // Never shown: the fetcher throws the stop, or the callback's exception, instead.
      return QStringLiteral("the request was stopped");
    case Abandoned::kNo:
      break;
  }
  return {};
}

// The text after the three-digit code and a space of a status line such as
// "HTTP/1.1 404 Not Found"; empty when the server sent none.
QString ReasonPhrase(const QByteArray& statusLine) {
  const qsizetype space = statusLine.indexOf(' ');
  if (space < 0) return {};
  const QByteArray afterCode = statusLine.mid(space + 1 + 3);
  return afterCode.startsWith(' ') ? codepage::FromCp1251(afterCode.mid(1)) : QString();
}

}  // namespace

QString FailureMessage(const Transfer& transfer, const FetchSettings& settings) {
  if (transfer.abandoned != Abandoned::kNo) return AbandonedMessage(transfer.abandoned, settings);
  if (transfer.code == CURLE_OK) return FailureText(kClosedInHeader);
  // libcurl refuses a header line longer than 100 KB as if memory had run out.
  if (transfer.code == CURLE_OUT_OF_MEMORY && !transfer.headerComplete) {
    return FailureText(kHeaderLineTooLong);
  }
  const int osError = static_cast<int>(transfer.osError);
  switch (transfer.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return FailureText(kHostNotFound);
    case CURLE_COULDNT_CONNECT:
      return ConnectFailure(osError);
    case CURLE_OPERATION_TIMEDOUT:
      return FailureText(kSilence);
    case CURLE_GOT_NOTHING:
      return FailureText(kNoResponse);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      if (!transfer.tlsFailure.isEmpty()) return HandshakeFailure(transfer, settings.caBundle);
      if (transfer.code == CURLE_RECV_ERROR && transfer.statusLine.isEmpty()) {
        return FailureText(kNoResponse);
      }
      return osError != 0 ? SocketErrorText(osError) : FailureText(kConnectionBrokeOff);
    case CURLE_UNSUPPORTED_PROTOCOL:  // an answer without a status line (HTTP/0.9)
    case CURLE_WEIRD_SERVER_REPLY:
      return FailureText(kNoStatusLine);
    case CURLE_PARTIAL_FILE:
      return FailureText(kClosedInBody);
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
      return FailureText(kBadHostOrPort);
    default:
      return FailureText(kNetworkLibraryError).arg(static_cast<int>(transfer.code));
  }
}

QString StatusMessage(long status, const QByteArray& statusLine) {
  const auto known = std::find_if(std::begin(kStatusReasons), std::end(kStatusReasons),
                                  [status](const auto& entry) { return entry.status == status; });
  QString reason = known != std::end(kStatusReasons) ? QString::fromUtf16(known->reason)
                                                     : text::Trim(ReasonPhrase(statusLine));
  if (reason.isEmpty()) reason = QStringLiteral("Ошибка HTTP");
  return QStringLiteral("%1 %2").arg(status).arg(reason);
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
