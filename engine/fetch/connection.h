#pragma once
// One libcurl easy handle set up for the crawl's requests, and one GET over it at a time.
//
//   WireRequest  a GET as it goes on the wire: where to, the target, the header lines
//   Transfer     what the server answered, or what is known of the failure
//   Connection   the handle with its options, the sockets it holds, the inactivity watch and
//                the TLS preparation (trust, client pair, OpenSSL's reason for a failure)
//
// The handle lives for a run: a connection the server keeps alive serves the next request to
// the same place.

#include <curl/curl.h>
#include <openssl/types.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <vector>

#include "fetch/c_object.h"
#include "fetch/fetch_settings.h"

class ClientPair;

struct WireRequest {
  QByteArray origin;                       // "scheme://host[:port]/": where the request goes
  QByteArray target;                       // the request line's target, sent exactly as given
  QList<QByteArray> headers;               // whole header lines, in order; libcurl puts Host first
  const ClientPair* clientPair = nullptr;  // presented to https servers
};

struct Transfer {
  CURLcode code = CURLE_OK;
  long status = 0;
  QByteArray statusLine;   // the last response's status line, without its line break
  QByteArray body;         // chunked transfer undone, nothing decoded
  QByteArray contentType;  // the Content-Type header as sent; empty when none
  QByteArray location;     // the Location header as sent; empty when none

  // What the failure messages are made of.
  bool timedOut = false;  // the inactivity watch abandoned the transfer
  QString tlsFailure;     // OpenSSL's own reason for a failed handshake; empty when none
  long osError = 0;       // errno of the socket call that failed
  long verifyResult = 0;  // the server certificate's verification result (X509_V_OK is 0)
};

class Connection {
 public:
  explicit Connection(const FetchSettings& settings);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Makes one request. A connection is used again only when the last answer offered
  // keep-alive; a kept connection that the server closed meanwhile is replaced by a fresh one
  // for the same request.
  Transfer Get(const WireRequest& request);

 private:
  using Clock = std::chrono::steady_clock;

  Transfer Perform(const WireRequest& request, bool freshConnection);
  bool DiedOnKeptConnection(const Transfer& transfer) const;
  void NoteActivity() { lastActivity_ = Clock::now(); }
  quint64 ConnectionBytes() const;

  // libcurl's and OpenSSL's callbacks; the void* is the Connection.
  static int SocketOpened(void* self, curl_socket_t socket, curlsocktype);
  static int CloseSocket(void* self, curl_socket_t socket);
  static int WatchInactivity(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static size_t ReceiveBody(char* data, size_t size, size_t count, void* self);
  static size_t ReceiveHeader(char* data, size_t size, size_t count, void* self);
  static CURLcode PrepareTls(CURL*, void* sslContext, void* self);
  static void NoteTlsEvent(const SSL* ssl, int where, int value);

  const FetchSettings settings_;
  COwned<curl_slist, curl_slist_free_all> headers_;
  COwned<curl_slist, curl_slist_free_all> resolve_;
  Transfer* transfer_ = nullptr;  // the one under way, filled by the callbacks
  const ClientPair* clientPair_ = nullptr;
  Clock::time_point lastActivity_;
  std::vector<curl_socket_t> sockets_;  // the connections libcurl holds open for this handle
  quint64 connectionBytes_ = 0;
  bool keepAliveOffered_ = false;         // the last answer had "Connection: keep-alive"
  COwned<CURL, curl_easy_cleanup> easy_;  // last: it goes first, while the callbacks' fields exist
};
