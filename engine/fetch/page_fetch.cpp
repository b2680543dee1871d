#include "fetch/page_fetch.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QFile>
#ifdef __linux__
#include <linux/tcp.h>
#include <netinet/in.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "text/codepage.h"
#include "errors.h"
#include "text/text_search.h"

namespace {

constexpr char kAcceptHeader[] = "Accept: text/html, */*";
constexpr char kUserAgentHeader[] =
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.22 (KHTML, like Gecko) "
    "Chrome/25.0.1364.152 Safari/537.22";
constexpr int kMaxRedirects = 5;

const QString kClosedPrematurely =
    QStringLiteral("HTTP no status code (connection closed prematurely)");

// Frees a C library object through the library's own function.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* object) const {
    Free(object);
  }
};
using EasyHandle = std::unique_ptr<CURL, Deleter<curl_easy_cleanup>>;
using HeaderList = std::unique_ptr<curl_slist, Deleter<curl_slist_free_all>>;
using UrlHandle = std::unique_ptr<CURLU, Deleter<curl_url_cleanup>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using SslContext = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX_free>>;

void InitCurlOnce() {
  // A function-local static is initialised once, even when several threads arrive together.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) throw HarvestError(QStringLiteral("the network library failed to start"));
}

// The parts of an address that the request is made of, taken from the text as it stands.
struct Address {
  QString scheme;  // "http" or "https"
  QString host;    // as written, IPv6 literals in brackets
  QString port;    // as written; empty for the scheme's default
  QString target;  // what follows host and port, query and fragment included; at least "/"
};

// Position of the "://" that ends the address's scheme; -1 when it has none. A "://" inside a
// path or query ("site.ru/?u=http://x") does not make a scheme.
qsizetype SchemeEnd(const QString& address) {
  const qsizetype end = address.indexOf(QLatin1String("://"));
  for (qsizetype i = 0; i < end; ++i) {
    if (QStringView(u"/?#").contains(address.at(i))) return -1;
  }
  return end;
}

Address SplitAddress(const QString& address) {
  Address split;
  qsizetype authorityStart = 0;
  const qsizetype schemeEnd = SchemeEnd(address);
  if (schemeEnd < 0) {
    split.scheme = QStringLiteral("http");
  } else {
    const QString scheme = address.left(schemeEnd);
    split.scheme = scheme.toLower();
    if (split.scheme != QLatin1String("http") && split.scheme != QLatin1String("https")) {
      throw HarvestError(QStringLiteral("Protocol \"%1\" not implemented").arg(scheme));
    }
    authorityStart = schemeEnd + 3;
  }
  qsizetype authorityEnd = authorityStart;
  while (authorityEnd < address.size() && !QStringView(u"/?#").contains(address.at(authorityEnd))) {
    ++authorityEnd;
  }
  QStringView authority = QStringView(address).mid(authorityStart, authorityEnd - authorityStart);
  authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);  // no credentials
  const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
  if (colon > authority.lastIndexOf(QLatin1Char(']'))) {
    split.host = authority.left(colon).toString();
    split.port = authority.mid(colon + 1).toString();
  } else {
    split.host = authority.toString();
  }
  split.target = address.mid(authorityEnd);
  if (!split.target.startsWith(QLatin1Char('/'))) split.target.prepend(QLatin1Char('/'));
  return split;
}

// The text after the three-digit code and a space of a status line such as
// "HTTP/1.1 404 Not Found"; empty when the server sent none.
QString ReasonPhrase(const QByteArray& statusLine) {
  const qsizetype space = statusLine.indexOf(' ');
  if (space < 0) return {};
  const QByteArray afterCode = statusLine.mid(space + 1 + 3);
  return afterCode.startsWith(' ') ? codepage::FromCp1251(afterCode.mid(1)) : QString();
}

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

QString SslContextFailure(const QString& reason) {
  return QStringLiteral("SSL context set-up failed - ") + reason;
}

QByteArray ReadPemFile(const QString& path, const QString& what) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw HarvestError(SslContextFailure(
        QStringLiteral("can't read the %1 file %2 (%3)").arg(what, path, file.errorString())));
  }
  return file.readAll();
}

struct PassPhraseRequest {
  const QByteArray& passPhrase;
  bool asked = false;
};

int SupplyPassPhrase(char* buffer, int size, int /*writing*/, void* data) {
  auto* request = static_cast<PassPhraseRequest*>(data);
  request->asked = true;
  const int length = std::min<int>(size, request->passPhrase.size());
  std::memcpy(buffer, request->passPhrase.constData(), length);
  return length;
}

// The client certificate (with the chain that may follow it in its file) and its key.
class ClientPair {
 public:
  // Reads the key, unlocked with the pass phrase, then the certificate. Throws a message that
  // names the file at fault; the pass phrase never appears in it.
  static ClientPair Load(const FetchSettings& settings) {
    ClientPair pair;
    const QByteArray keyPem = ReadPemFile(settings.keyFile, QStringLiteral("client key"));
    PassPhraseRequest request{settings.keyPassPhrase};
    Bio keyBio(BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size())));
    pair.key_.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, SupplyPassPhrase, &request));
    ERR_clear_error();
    if (!pair.key_ && request.asked && settings.keyPassPhrase.isEmpty()) {
      throw HarvestError(SslContextFailure(
          QStringLiteral("the client key file %1 is encrypted and no pass phrase is set "
                         "(PHONE_HARVESTER_KEY_PASSPHRASE)")
              .arg(settings.keyFile)));
    }
    if (!pair.key_ && request.asked) {
      throw HarvestError(
          SslContextFailure(QStringLiteral("the pass phrase does not unlock the client key file %1")
                                .arg(settings.keyFile)));
    }
    if (!pair.key_) {
      throw HarvestError(SslContextFailure(
          QStringLiteral("the client key file %1 holds no PEM private key").arg(settings.keyFile)));
    }

    const QByteArray certPem = ReadPemFile(settings.certFile, QStringLiteral("client certificate"));
    Bio certBio(BIO_new_mem_buf(certPem.constData(), static_cast<int>(certPem.size())));
    while (X509* certificate = PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr)) {
      pair.chain_.emplace_back(certificate);
    }
    ERR_clear_error();  // the read past the last certificate leaves an error behind
    if (pair.chain_.empty()) {
      throw HarvestError(SslContextFailure(
          QStringLiteral("the client certificate file %1 holds no PEM certificate")
              .arg(settings.certFile)));
    }
    if (X509_check_private_key(pair.chain_.front().get(), pair.key_.get()) != 1) {
      ERR_clear_error();
      throw HarvestError(SslContextFailure(
          QStringLiteral("the client certificate %1 does not belong to the key %2")
              .arg(settings.certFile, settings.keyFile)));
    }
    return pair;
  }

  bool InstallInto(SSL_CTX* context) const {
    if (SSL_CTX_use_certificate(context, chain_.front().get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, key_.get()) != 1) {
      return false;
    }
    for (std::size_t i = 1; i < chain_.size(); ++i) {
      if (SSL_CTX_add1_chain_cert(context, chain_[i].get()) != 1) return false;
    }
    return true;
  }

 private:
  Key key_;
  std::vector<Certificate> chain_;  // the client certificate first
};

// Slot of an SSL_CTX's application data that points to the client whose connection it serves.
int ClientDataIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

class PageFetcher::Client {
 public:
  explicit Client(const FetchSettings& settings) : settings_(settings) {
    InitCurlOnce();
    easy_.reset(curl_easy_init());
    if (!easy_) throw HarvestError(QStringLiteral("the network library failed to start"));
    CURL* easy = easy_.get();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // every redirect goes through Get
    curl_easy_setopt(easy, CURLOPT_PROXY, "");           // also when the environment names one
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.caBundle.isEmpty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.caBundle.toLocal8Bit().constData());
      curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, PrepareTls);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ReceiveBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReceiveHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, WatchInactivity);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, SocketOpened);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
  }

  ~Client() {
    // Closing kept-alive connections may still run the TLS callbacks: let them find nothing.
    inRequest_ = false;
    easy_.reset();
  }

  FetchedPage Get(const QString& requestUrl) {
    const QByteArray referer = codepage::ToCp1251(requestUrl);
    QString address = requestUrl;
    for (int redirects = 0;; ++redirects) {
      const QString location = Request(address, referer);
      if (location.isEmpty() || redirects == kMaxRedirects) break;
      address = Resolve(address, location);
    }
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400 && status != 401 && status != 407) {
      throw HarvestError(ReasonPhrase(statusLine_));
    }
    FetchedPage page;
    page.body = std::move(body_);
    const char* contentType = nullptr;
    curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType != nullptr) {
      page.contentType = codepage::FromCp1251(QByteArray(contentType).toLower());
    }
    return page;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Makes one request and returns the response's Location, empty when it has none. The body
  // and the status line stay in body_ and statusLine_.
  QString Request(const QString& address, const QByteArray& referer) {
    const Address split = SplitAddress(address);
    if (split.scheme == QLatin1String("https") && !clientPair_) {
      clientPair_ = ClientPair::Load(settings_);
    }
    const bool defaultPort = split.port.isEmpty() || split.port == QLatin1String("80") ||
                             split.port == QLatin1String("443");
    const QString hostAndPort =
        split.port.isEmpty() ? split.host : split.host + QLatin1Char(':') + split.port;

    // libcurl puts the Host header first whatever the list's order; the others keep theirs.
    curl_slist* list = nullptr;
    const QByteArray hostHeader =
        "Host: " + codepage::ToCp1251(defaultPort ? split.host : hostAndPort);
    for (const QByteArray& header : {hostHeader, QByteArray(kAcceptHeader), "Referer: " + referer,
                                     QByteArray(kUserAgentHeader)}) {
      list = curl_slist_append(list, header.constData());
    }
    headers_.reset(list);

    CURL* easy = easy_.get();
    const QByteArray origin =
        codepage::ToCp1251(split.scheme + QStringLiteral("://") + hostAndPort + QLatin1Char('/'));
    curl_easy_setopt(easy, CURLOPT_URL, origin.constData());
    // The target goes out exactly as given, "#" fragment included, which libcurl would strip.
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, codepage::ToCp1251(split.target).constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());

    // A connection is used again only when the last answer offered keep-alive. A kept-alive
    // connection that the server has closed meanwhile fails before any answer arrives: that
    // request is made once more on a fresh connection.
    CURLcode result = Perform(/*freshConnection=*/!keepAliveOffered_);
    if (IsDeadReusedConnection(result)) result = Perform(/*freshConnection=*/true);
    if (result != CURLE_OK) throw HarvestError(FailureMessage(result));

    curl_header* location = nullptr;
    if (curl_easy_header(easy, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK) {
      return {};
    }
    return text::Trim(codepage::FromCp1251(location->value));
  }

  CURLcode Perform(bool freshConnection) {
    CURL* easy = easy_.get();
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
    body_.clear();
    statusLine_.clear();
    tlsFailure_.clear();
    keepAliveOffered_ = false;
    timedOut_ = false;
    lastActivity_ = Clock::now();
    inRequest_ = true;
    const CURLcode result = curl_easy_perform(easy);
    inRequest_ = false;
    return result;
  }

  // True when a request failed on a connection kept from an earlier request before any byte of
  // an answer came back: the server closed it while it lay idle.
  bool IsDeadReusedConnection(CURLcode result) const {
    if (result != CURLE_SEND_ERROR && result != CURLE_RECV_ERROR && result != CURLE_GOT_NOTHING) {
      return false;
    }
    long newConnections = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_NUM_CONNECTS, &newConnections);
    return newConnections == 0 && statusLine_.isEmpty() && tlsFailure_.isEmpty() && !timedOut_;
  }

  // The Location resolved against the address that answered with it ("//" keeps its scheme).
  static QString Resolve(const QString& address, const QString& location) {
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;
    const QByteArray base =
        codepage::ToCp1251(SchemeEnd(address) < 0 ? QStringLiteral("http://") + address : address);
    UrlHandle url(curl_url());
    char* resolved = nullptr;
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.constData(), flags) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, codepage::ToCp1251(location).constData(), flags) !=
            CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) {
      throw HarvestError(QStringLiteral("can't follow the redirect to %1").arg(location));
    }
    const QString next = codepage::FromCp1251(resolved);
    curl_free(resolved);
    return next;
  }

  QString FailureMessage(CURLcode result) const {
    if (timedOut_) return QStringLiteral("Request aborted on timeout");
    long osError = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &osError);
    switch (result) {
      case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("can't resolve hostname to IP address");
      case CURLE_COULDNT_CONNECT:
        return ConnectFailure(static_cast<int>(osError));
      case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Request aborted on timeout");
      case CURLE_GOT_NOTHING:
        return kClosedPrematurely;
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
        if (!tlsFailure_.isEmpty()) return HandshakeFailure(result);
        if (result == CURLE_RECV_ERROR && statusLine_.isEmpty()) return kClosedPrematurely;
        return osError != 0 ? SocketErrorText(static_cast<int>(osError))
                            : QStringLiteral("the connection broke off");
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
        return HandshakeFailure(result);
      case CURLE_URL_MALFORMAT:
        return QStringLiteral("invalid host or port in the address");
      default:
        return QStringLiteral("the request failed (network library error %1)")
            .arg(static_cast<int>(result));
    }
  }

  QString HandshakeFailure(CURLcode result) const {
    const QString prefix = QStringLiteral("SSL handshake failed - ");
    if (!tlsFailure_.isEmpty()) return prefix + tlsFailure_;
    switch (result) {
      case CURLE_PEER_FAILED_VERIFICATION: {
        // OpenSSL verified the chain; libcurl's own check of the name failed.
        long verifyResult = X509_V_OK;
        curl_easy_getinfo(easy_.get(), CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        return prefix +
               QString::fromLatin1(X509_verify_cert_error_string(
                   verifyResult != X509_V_OK ? verifyResult : X509_V_ERR_HOSTNAME_MISMATCH));
      }
      case CURLE_SSL_CACERT_BADFILE:
        return prefix +
               QStringLiteral("can't read the trusted authorities from %1").arg(settings_.caBundle);
      case CURLE_SSL_CERTPROBLEM:
        return prefix + QStringLiteral("the client certificate could not be used");
      default:
        return prefix + QStringLiteral("the connection closed during the handshake");
    }
  }

  void NoteActivity() { lastActivity_ = Clock::now(); }

  // Bytes received plus bytes sent (and acknowledged) on the client's open connections, as the
  // kernel counts them: header lines arriving a byte at a time and handshake records count as
  // activity although no libcurl callback sees them.
  quint64 ConnectionBytes() const {
    quint64 bytes = 0;
#ifdef __linux__
    for (const curl_socket_t socket : sockets_) {
      tcp_info info{};
      socklen_t size = sizeof info;
      if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
          size >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
        bytes += info.tcpi_bytes_received + info.tcpi_bytes_acked;
      }
    }
#endif
    return bytes;
  }

  static int SocketOpened(void* client, curl_socket_t socket, curlsocktype) {
    static_cast<Client*>(client)->sockets_.push_back(socket);
    return CURL_SOCKOPT_OK;
  }

  static int CloseSocket(void* client, curl_socket_t socket) {
    std::vector<curl_socket_t>& sockets = static_cast<Client*>(client)->sockets_;
    sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
    return close(socket);
  }

  static int WatchInactivity(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Client*>(data);
    const quint64 bytes = self->ConnectionBytes();
    if (bytes != self->connectionBytes_) {
      self->connectionBytes_ = bytes;
      self->NoteActivity();
    }
    if (Clock::now() - self->lastActivity_ >=
        std::chrono::seconds(self->settings_.inactivityTimeoutSeconds)) {
      self->timedOut_ = true;
      return 1;  // abandons the transfer
    }
    return 0;
  }

  static size_t ReceiveBody(char* data, size_t size, size_t count, void* client) {
    auto* self = static_cast<Client*>(client);
    self->body_.append(data, static_cast<qsizetype>(size * count));
    self->NoteActivity();
    return size * count;
  }

  static size_t ReceiveHeader(char* data, size_t size, size_t count, void* client) {
    auto* self = static_cast<Client*>(client);
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    // Each response of the transfer (1xx ones too) starts with its status line: keep the last.
    if (line.startsWith("HTTP/")) {
      self->statusLine_ = line.chopped(line.endsWith("\r\n") ? 2 : 0);
      self->keepAliveOffered_ = false;
    } else if (line.size() > 11 && qstrnicmp(line.constData(), "Connection:", 11) == 0 &&
               line.toLower().contains("keep-alive")) {
      self->keepAliveOffered_ = true;
    }
    self->NoteActivity();
    return size * count;
  }

  static CURLcode PrepareTls(CURL*, void* sslContext, void* client) {
    auto* self = static_cast<Client*>(client);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    SSL_CTX_set_ex_data(context, ClientDataIndex(), self);
    SSL_CTX_set_info_callback(context, NoteTlsEvent);
    return self->clientPair_->InstallInto(context) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
  }

  // Keeps OpenSSL's own reason for a failed handshake, which libcurl would otherwise consume.
  static void NoteTlsEvent(const SSL* ssl, int where, int value) {
    auto* self = static_cast<Client*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ClientDataIndex()));
    if (self == nullptr || !self->inRequest_ || !self->tlsFailure_.isEmpty()) return;
    if ((where & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT && (value >> 8) == SSL3_AL_FATAL) {
      self->tlsFailure_ = QStringLiteral("%1 (alert from the server)")
                              .arg(QString::fromLatin1(SSL_alert_desc_string_long(value)));
    } else if ((where & SSL_CB_EXIT) != 0 && value <= 0) {
      const unsigned long error = ERR_peek_error();
      if (error == 0) return;  // only waiting for the network
      if (ERR_GET_REASON(error) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
        self->tlsFailure_ =
            QString::fromLatin1(X509_verify_cert_error_string(SSL_get_verify_result(ssl)));
      } else if (const char* reason = ERR_reason_error_string(error); reason != nullptr) {
        self->tlsFailure_ = QString::fromLatin1(reason);
      }
    }
  }

  const FetchSettings settings_;
  std::optional<ClientPair> clientPair_;  // loaded at the first https request that succeeds in it
  HeaderList headers_;
  QByteArray body_;
  QByteArray statusLine_;
  QString tlsFailure_;
  Clock::time_point lastActivity_;
  std::vector<curl_socket_t> sockets_;  // the connections libcurl holds open for this client
  quint64 connectionBytes_ = 0;
  bool timedOut_ = false;
  bool inRequest_ = false;
  bool keepAliveOffered_ = false;  // the last answer had "Connection: keep-alive"
  EasyHandle easy_;  // last: it goes first, while the callbacks' fields still exist
};

FetchSettings FetchSettings::FromEnvironment() {
  FetchSettings settings;
  settings.keyPassPhrase = qgetenv("PHONE_HARVESTER_KEY_PASSPHRASE");
  settings.caBundle = qEnvironmentVariable("SSL_CERT_FILE");
  return settings;
}

PageFetcher::PageFetcher(const FetchSettings& settings)
    : client_(std::make_unique<Client>(settings)) {}
PageFetcher::~PageFetcher() = default;
PageFetcher::PageFetcher(PageFetcher&&) noexcept = default;
PageFetcher& PageFetcher::operator=(PageFetcher&&) noexcept = default;

FetchedPage PageFetcher::Get(const QString& requestUrl) { return client_->Get(requestUrl); }

bool TlsLibraryWorks() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0 || info->ssl_version == nullptr ||
      !QByteArray(info->ssl_version).startsWith("OpenSSL")) {
    return false;
  }
  const SslContext context(SSL_CTX_new(TLS_client_method()));
  return context != nullptr;
}
