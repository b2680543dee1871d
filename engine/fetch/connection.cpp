#include "fetch/connection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/tcp.h>
#include <netinet/in.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "errors.h"
#include "fetch/client_pair.h"
#include "fetch/fetch_failures.h"

namespace {

// The longest libcurl waits for its sockets before the transfer is watched again: bounds how
// long a stop waits while a server is silent.
constexpr int kWatchIntervalMs = 100;
// How long a transfer is quiet, by its callbacks, before the kernel's byte counts are read.
constexpr std::chrono::milliseconds kQuietBeforeLookingMs{200};

void InitCurlOnce() {
  // A function-local static is initialised once, even when several threads arrive together.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) throw HarvestError(FailureText(FetchFailure::kLibraryNotStarted));
}

// Slot of an SSL_CTX's application data that points to the Connection whose transfer it serves.
int ConnectionDataIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// How the server ended a connection that the client has not closed yet: the socket's TCP state
// holds it, while errno is kept only by the call that met it.
PeerEnding PeerEndingOf(curl_socket_t socket) {
#ifdef __linux__
  // The kernel's TCP states, which <linux/tcp.h> does not name.
  enum : std::uint8_t { kTimeWait = 6, kClose = 7, kCloseWait = 8, kLastAck = 9, kClosing = 11 };
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return PeerEnding::kNone;
  switch (info.tcpi_state) {
    case kClose:  // a reset, before or after the connection was made
      return PeerEnding::kReset;
    case kCloseWait:  // a FIN; the others once the client has closed its side too
    case kLastAck:
    case kClosing:
    case kTimeWait:
      return PeerEnding::kClosed;
    default:
      return PeerEnding::kNone;
  }
#else
  return PeerEnding::kNone;
#endif
}

}  // namespace

Connection::Connection(const FetchSettings& settings, std::function<bool()> stopRequested)
    : settings_(settings), stopRequested_(std::move(stopRequested)) {
  InitCurlOnce();
  easy_.reset(curl_easy_init());
  multi_.reset(curl_multi_init());
  if (!easy_ || !multi_) throw HarvestError(FailureText(FetchFailure::kLibraryNotStarted));
  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // A transfer that a stop abandons during a name lookup leaves the resolver's thread behind
  // instead of waiting for it.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // every redirect goes through our loop
  curl_easy_setopt(easy, CURLOPT_PROXY, "");           // also when the environment names one
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.caBundle.isEmpty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.caBundle.toLocal8Bit().constData());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  curl_slist* resolve = nullptr;
  for (const QString& entry : settings_.resolve) {
    resolve = curl_slist_append(resolve, entry.toLatin1().constData());
  }
  resolve_.reset(resolve);
  curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve_.get());
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, PrepareTls);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ReceiveBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReceiveHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, WatchTransfer);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, SocketOpened);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
}

Connection::~Connection() {
  // Closing kept-alive connections may still run the TLS callbacks: let them find nothing.
  transfer_ = nullptr;
  multi_.reset();
  easy_.reset();
}

Transfer Connection::Get(const WireRequest& request) {
  curl_slist* list = nullptr;
  for (const QByteArray& header : request.headers) {
    curl_slist* longer = curl_slist_append(list, header.constData());
    if (longer == nullptr) {
      curl_slist_free_all(list);
      throw std::bad_alloc();
    }
    list = longer;
  }
  headers_.reset(list);
  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_URL, request.origin.constData());
  // The target goes out exactly as given, "#" fragment included, which libcurl would strip.
  curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, request.target.constData());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());

  Transfer transfer = Perform(request, /*freshConnection=*/!keepAliveOffered_);
  if (DiedOnKeptConnection(transfer)) transfer = Perform(request, /*freshConnection=*/true);
  return transfer;
}

Transfer Connection::Perform(const WireRequest& request, bool freshConnection) {
  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
  Transfer transfer;
  keepAliveOffered_ = false;
  headerBytes_ = 0;
  lastActivity_ = Clock::now();
  deadline_ = request.deadline;
  clientPair_ = request.clientPair;
  callbackError_ = nullptr;
  if (request.bodyBudget != nullptr) {
    transfer.bodyShare = std::make_shared<BodyBudget::Share>(*request.bodyBudget, request.order);
  }
  waitingForBudget_ = false;
  transferSockets_.clear();
  transfer_ = &transfer;
  transfer.code = RunTransfer();
  transfer_ = nullptr;
  if (callbackError_) {
    keepAliveOffered_ = false;
    std::rethrow_exception(std::exchange(callbackError_, nullptr));
  }

  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &transfer.status);
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &transfer.osError);
  curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &transfer.verifyResult);
  // libcurl times (at least 1 µs) the moment its connection was set up, the TCP connection or
  // over https the TLS handshake with the server's certificate checked; on a kept connection
  // these stay 0, and the moment the request is ready to go out tells it instead.
  curl_off_t connectTime = 0;
  curl_off_t handshakeTime = 0;
  curl_off_t readyToSend = 0;
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
  curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &handshakeTime);
  curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &readyToSend);
  transfer.connectionSetUp =
      (request.origin.startsWith("https:") ? handshakeTime > 0 : connectTime > 0) ||
      readyToSend > 0;
  const char* contentType = nullptr;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
  if (contentType != nullptr) transfer.contentType = contentType;
  curl_header* location = nullptr;
  if (!transfer.Failed() &&
      curl_easy_header(easy, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK) {
    transfer.location = location->value;
  }
  return transfer;
}

// Drives the transfer in our own loop rather than curl_easy_perform, which watches a silent
// transfer only once a second.
CURLcode Connection::RunTransfer() {
  CURLM* multi = multi_.get();
  CURL* easy = easy_.get();
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (running == 0) {
      int queued = 0;
      while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
          result = message->data.result;
        }
      }
      break;
    }
    if (transfer_->abandoned == Abandoned::kNo) transfer_->abandoned = Watch();
    if (transfer_->abandoned != Abandoned::kNo) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi, nullptr, 0, kWatchIntervalMs, nullptr) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (waitingForBudget_) {
      // Waiting for memory is no silence of the server's. Resuming hands the held data to
      // ReceiveBody again, which pauses once more while the budget is still short.
      NoteActivity();
      waitingForBudget_ = false;
      curl_easy_pause(easy, CURLPAUSE_CONT);
    }
  }
  curl_multi_remove_handle(multi, easy);  // an unfinished transfer's connection is closed
  return result;
}

// Whether the transfer under way must end now, and why.
Abandoned Connection::Watch() noexcept {
  try {
    if (stopRequested_ && stopRequested_()) return Abandoned::kStop;
  } catch (...) {
    Keep(std::current_exception());
    return Abandoned::kCallbackFailed;
  }
  const Clock::time_point now = Clock::now();
  if (now >= deadline_) return Abandoned::kDeadline;
  // The kernel's counts are asked only once the transfer has been quiet for a while by what
  // the callbacks saw: a body that keeps coming needs no look, and every watch of a transfer
  // would otherwise cost a system call per socket.
  if (now - lastActivity_ >= kQuietBeforeLookingMs) {
    const quint64 bytes = ConnectionBytes();
    if (bytes != connectionBytes_) {
      connectionBytes_ = bytes;
      lastActivity_ = now;
    }
  }
  if (now - lastActivity_ >= std::chrono::seconds(settings_.inactivityTimeoutSeconds)) {
    return Abandoned::kSilence;
  }
  return Abandoned::kNo;
}

// True when a request failed on a connection kept from an earlier request before any byte of
// an answer came back: the server closed it while it lay idle.
bool Connection::DiedOnKeptConnection(const Transfer& transfer) const {
  if (transfer.code != CURLE_SEND_ERROR && transfer.code != CURLE_RECV_ERROR &&
      transfer.code != CURLE_GOT_NOTHING) {
    return false;
  }
  long newConnections = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_NUM_CONNECTS, &newConnections);
  return newConnections == 0 && transfer.statusLine.isEmpty() && transfer.tlsFailure.isEmpty() &&
         transfer.abandoned == Abandoned::kNo;
}

// Bytes received plus bytes sent (and acknowledged) on the handle's open connections, as the
// kernel counts them: header lines arriving a byte at a time and handshake records count as
// activity although no libcurl callback sees them.
quint64 Connection::ConnectionBytes() const {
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

void Connection::Keep(std::exception_ptr error) noexcept {
  if (!callbackError_) callbackError_ = std::move(error);
}

// Runs a callback's body; an exception is kept for Get and the callback returns onFailure,
// which makes libcurl end the transfer.
template <typename Result, typename Body>
Result Connection::Guarded(void* self, Result onFailure, Body body) noexcept {
  try {
    return body(*static_cast<Connection*>(self));
  } catch (...) {
    static_cast<Connection*>(self)->Keep(std::current_exception());
    return onFailure;
  }
}

int Connection::SocketOpened(void* self, curl_socket_t socket, curlsocktype) noexcept {
  return Guarded(self, int(CURL_SOCKOPT_ERROR), [socket](Connection& connection) {
    connection.sockets_.push_back(socket);
    if (connection.transfer_ != nullptr) connection.transferSockets_.push_back(socket);
    return int(CURL_SOCKOPT_OK);
  });
}

int Connection::CloseSocket(void* self, curl_socket_t socket) noexcept {
  auto* connection = static_cast<Connection*>(self);
  std::vector<curl_socket_t>& sockets = connection->sockets_;
  sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
  const std::vector<curl_socket_t>& ours = connection->transferSockets_;
  if (connection->transfer_ != nullptr &&
      std::find(ours.begin(), ours.end(), socket) != ours.end()) {
    const PeerEnding ending = PeerEndingOf(socket);
    if (ending != PeerEnding::kNone) connection->transfer_->peerEnding = ending;
  }
  return close(socket);
}

int Connection::WatchTransfer(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto* connection = static_cast<Connection*>(self);
  Transfer* transfer = connection->transfer_;
  if (transfer == nullptr) return 0;
  if (transfer->abandoned == Abandoned::kNo) transfer->abandoned = connection->Watch();
  return transfer->abandoned == Abandoned::kNo ? 0 : 1;  // 1 abandons the transfer
}

size_t Connection::ReceiveBody(char* data, size_t size, size_t count, void* self) noexcept {
  const size_t length = size * count;
  return Guarded(self, size_t(0), [&](Connection& connection) {
    Transfer& transfer = *connection.transfer_;
    if (transfer.body.size() + qint64(length) > connection.settings_.maxBodyBytes) {
      transfer.abandoned = Abandoned::kBodyTooLarge;
      return size_t(0);
    }
    if (transfer.bodyShare && !transfer.bodyShare->Grow(qint64(length))) {
      connection.waitingForBudget_ = true;
      return size_t(CURL_WRITEFUNC_PAUSE);
    }
    transfer.body.append(data, qsizetype(length));
    connection.NoteActivity();
    return length;
  });
}

size_t Connection::ReceiveHeader(char* data, size_t size, size_t count, void* self) noexcept {
  const size_t length = size * count;
  return Guarded(self, size_t(0), [&](Connection& connection) {
    Transfer& transfer = *connection.transfer_;
    const QByteArrayView line(data, qsizetype(length));
    connection.NoteActivity();
    // Each response of the transfer (1xx ones too) starts with its status line: keep the last.
    if (line.startsWith("HTTP/")) {
      transfer.statusLine = line.chopped(line.endsWith("\r\n") ? 2 : 0).toByteArray();
      transfer.headerComplete = false;
      connection.keepAliveOffered_ = false;
      connection.headerBytes_ = 0;
    } else if (line == "\r\n" || line == "\n") {
      transfer.headerComplete = true;
    } else if (line.size() > 11 && qstrnicmp(line.data(), 11, "Connection:", 11) == 0 &&
               line.toByteArray().toLower().contains("keep-alive")) {
      connection.keepAliveOffered_ = true;
    }
    connection.headerBytes_ += qint64(length);
    if (connection.headerBytes_ > kMaxResponseHeaderBytes) {
      transfer.abandoned = Abandoned::kHeaderTooLarge;
      return size_t(0);
    }
    return length;
  });
}

CURLcode Connection::PrepareTls(CURL*, void* sslContext, void* self) noexcept {
  auto* connection = static_cast<Connection*>(self);
  auto* context = static_cast<SSL_CTX*>(sslContext);
  SSL_CTX_set_ex_data(context, ConnectionDataIndex(), connection);
  SSL_CTX_set_info_callback(context, NoteTlsEvent);
  const ClientPair* pair = connection->clientPair_;
  return pair != nullptr && pair->InstallInto(context) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

// Keeps OpenSSL's own reason for a failed handshake, which libcurl would otherwise consume.
void Connection::NoteTlsEvent(const SSL* ssl, int where, int value) noexcept {
  auto* self =
      static_cast<Connection*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ConnectionDataIndex()));
  if (self == nullptr || self->transfer_ == nullptr || !self->transfer_->tlsFailure.isEmpty()) {
    return;
  }
  Guarded(self, 0, [&](Connection& connection) {
    QString& failure = connection.transfer_->tlsFailure;
    if ((where & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT && (value >> 8) == SSL3_AL_FATAL) {
      failure = QString::fromLatin1(SSL_alert_desc_string_long(value));
    } else if ((where & SSL_CB_EXIT) != 0 && value <= 0) {
      const unsigned long error = ERR_peek_error();
      if (error == 0) return 0;  // only waiting for the network
      connection.transfer_->tlsError = error;
      if (ERR_GET_REASON(error) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
        failure = QString::fromLatin1(X509_verify_cert_error_string(SSL_get_verify_result(ssl)));
      } else if (const char* reason = ERR_reason_error_string(error); reason != nullptr) {
        failure = QString::fromLatin1(reason);
      }
    }
    return 0;
  });
}
