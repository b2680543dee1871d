#pragma once
// One libcurl easy handle set up for the crawl's requests, and one GET over it at a time.
//
//   WireRequest  a GET as it goes on the wire: where to, the target, the header lines
//   Transfer     what the server answered, or what is known of the failure
//   Connection   the handle with its options, the sockets it holds, the watch that abandons a
//                transfer (silence, the page's time limit, a stop), the caps on what a server
//                may send, and the TLS preparation (trust, client pair, OpenSSL's reason for a
//                failure)
//
// The handle lives for a run: a connection the server keeps alive serves the next request to
// the same place. No exception passes through libcurl or OpenSSL: a callback that fails ends
// its transfer, and Get throws the callback's exception once the transfer is over.

#include <curl/curl.h>
#include <openssl/types.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "fetch/body_budget.h"
#include "fetch/fetch_settings.h"
#include "support/c_object.h"

class ClientPair;

// The largest header block one response may have. libcurl's own limits (100 KB a line, 300 KB
// in all) end a transfer with codes that say nothing of the cause.
inline constexpr qint64 kMaxResponseHeaderBytes = 256 * 1024;

struct WireRequest {
  QByteArray origin;                       // "scheme://host[:port]/": where the request goes
  QByteArray target;                       // the request line's target, sent exactly as given
  QList<QByteArray> headers;               // whole header lines, in order; libcurl puts Host first
  const ClientPair* clientPair = nullptr;  // presented to https servers
  BodyBudget* bodyBudget = nullptr;        // when set, the body takes its memory from it
  std::int64_t order = 0;                  // the request's place in that budget
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// How the server ended the transfer's connection, as the system saw it when the client closed
// it: with a FIN (closed) or a reset.
enum class PeerEnding { kNone, kClosed, kReset };

// Why the client itself ended a transfer.
enum class Abandoned {
  kNo,
  kSilence,         // nothing sent or received for the inactivity time-out
  kDeadline,        // the page's time limit passed
  kStop,            // the run asked to stop
  kBodyTooLarge,    // the body passed the cap
  kHeaderTooLarge,  // the header block passed its cap
  kCallbackFailed,  // a callback threw; Get throws that exception
};

struct Transfer {
  CURLcode code = CURLE_OK;
  long status = 0;
  QByteArray statusLine;   // the last response's status line, without its line break
  QByteArray body;         // chunked transfer undone, nothing decoded
  std::shared_ptr<BodyBudget::Share> bodyShare;  // the body's memory in the budget, if any
  QByteArray contentType;  // the Content-Type header as sent; empty when none
  QByteArray location;     // the Location header as sent; empty when none

  // What the failure messages are made of.
  Abandoned abandoned = Abandoned::kNo;
  bool headerComplete = false;  // the empty line that ends the last response's header arrived
  // The request could go out: its connection, new or kept, was set up (over https the TLS
  // handshake done and the server's certificate accepted).
  bool connectionSetUp = false;
  QString tlsFailure;          // OpenSSL's own reason for a failed handshake; empty when none
  unsigned long tlsError = 0;  // OpenSSL's error code of that failure; 0 for an alert or none
  PeerEnding peerEnding = PeerEnding::kNone;  // of a connection this transfer opened
  // errno of the socket call that failed; an earlier transfer's when this one failed without
  // a socket error (libcurl never clears it).
  long osError = 0;
  long verifyResult = 0;  // the server certificate's verification result (X509_V_OK is 0)

  // A transfer that libcurl completed can still lack the end of its header block.
  bool Failed() const { return code != CURLE_OK || !headerComplete; }
};

class Connection {
 public:
  // stopRequested, when set, is asked during every transfer, at least every tenth of a second;
  // true abandons the transfer.
  Connection(const FetchSettings& settings, std::function<bool()> stopRequested);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Makes one request. A connection is used again only when the last answer offered
  // keep-alive; a kept connection that the server closed meanwhile is replaced by a fresh one
  // for the same request. Rethrows what a callback threw; the handle serves the next request.
  Transfer Get(const WireRequest& request);

 private:
  using Clock = std::chrono::steady_clock;

  Transfer Perform(const WireRequest& request, bool freshConnection);
  CURLcode RunTransfer();
  Abandoned Watch() noexcept;
  bool DiedOnKeptConnection(const Transfer& transfer) const;
  void NoteActivity() { lastActivity_ = Clock::now(); }
  quint64 ConnectionBytes() const;
  void Keep(std::exception_ptr error) noexcept;
  template <typename Result, typename Body>
  static Result Guarded(void* self, Result onFailure, Body body) noexcept;

  // libcurl's and OpenSSL's callbacks; the void* is the Connection.
  static int SocketOpened(void* self, curl_socket_t socket, curlsocktype) noexcept;
  static int CloseSocket(void* self, curl_socket_t socket) noexcept;
  static int WatchTransfer(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept;
  static size_t ReceiveBody(char* data, size_t size, size_t count, void* self) noexcept;
  static size_t ReceiveHeader(char* data, size_t size, size_t count, void* self) noexcept;
  static CURLcode PrepareTls(CURL*, void* sslContext, void* self) noexcept;
  static void NoteTlsEvent(const SSL* ssl, int where, int value) noexcept;

  const FetchSettings settings_;
  const std::function<bool()> stopRequested_;
  COwned<curl_slist, curl_slist_free_all> headers_;
  COwned<curl_slist, curl_slist_free_all> resolve_;
  Transfer* transfer_ = nullptr;  // the one under way, filled by the callbacks
  const ClientPair* clientPair_ = nullptr;
  Clock::time_point lastActivity_;
  Clock::time_point deadline_;
  qint64 headerBytes_ = 0;              // of the response under way
  bool waitingForBudget_ = false;       // the body's receiving is paused until it gets memory
  std::exception_ptr callbackError_;    // the first exception a callback of the transfer caught
  std::vector<curl_socket_t> sockets_;  // the connections libcurl holds open for this handle
  std::vector<curl_socket_t> transferSockets_;  // those opened by the transfer under way
  quint64 connectionBytes_ = 0;
  bool keepAliveOffered_ = false;  // the last answer had "Connection: keep-alive"
  // Last: they go first, while the callbacks' fields still exist; the multi handle, which keeps
  // the open connections, before the easy handle.
  COwned<CURL, curl_easy_cleanup> easy_;
  COwned<CURLM, curl_multi_cleanup> multi_;
};
