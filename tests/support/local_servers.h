#pragma once
// Servers on 127.0.0.1 for the tests, all inside the test process:
//
//   TestPki           a certificate authority, a server pair for 127.0.0.1 and localhost, one
//                     for another name, an expired one, and a client pair signed by it; a
//                     self-signed server pair; generated once per process into a temporary
//                     folder
//   LocalHttpServer   cpp-httplib over plain HTTP, handlers registered by the test
//   LocalHttpsServer  the same over TLS with the test server pair; can require a client
//                     certificate and records the subject of each one it verified
//   RawServer         a TCP server, plain or TLS with the test server pair, that plays a
//                     scripted sequence of byte chunks, pauses and endings on each connection
//                     and records the exact request bytes it received
//   UnansweredPort    a port of 127.0.0.1 where a connection attempt gets no answer at all
//
// Every server binds a free port of 127.0.0.1, runs on background threads from its constructor
// on, and stops in its destructor within a couple of seconds whatever its clients do.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}
struct ssl_ctx_st;
class ClientSubjectLog;

// The test PKI, in PEM files. All paths are absolute.
class TestPki {
 public:
  // The process's PKI, generated on first use (thread-safe) with the openssl command.
  static const TestPki& Get();

  QString caFile;          // the authority's certificate: trust it to accept the server
  QString serverCertFile;  // issued for DNS:localhost and IP:127.0.0.1
  QString serverKeyFile;
  QString otherNameCertFile;  // issued for DNS:elsewhere.invalid only
  QString otherNameKeyFile;
  QString expiredCertFile;  // for DNS:localhost and IP:127.0.0.1, expired the day before
  QString expiredKeyFile;
  QString selfSignedCertFile;  // for DNS:localhost and IP:127.0.0.1, signed by its own key
  QString selfSignedKeyFile;
  QString clientCertFile;  // subject "CN=phone-harvester test client"
  QString clientKeyFile;   // not encrypted

  // Writes the client key encrypted with passPhrase into a new file and returns its path.
  QString EncryptedClientKey(const QByteArray& passPhrase) const;

  // Subject of the client certificate, as LocalHttpsServer records it.
  static QString ClientSubject();

 private:
  TestPki() = default;
  QString folder_;
};

// Registers the test's handlers on a server before it starts listening.
using HttpRoutes = std::function<void(httplib::Server&)>;

class LocalHttpServer {
 public:
  explicit LocalHttpServer(const HttpRoutes& routes);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by path (which starts with "/").
  QString url(const QString& path) const;

 protected:
  LocalHttpServer(std::unique_ptr<httplib::Server> server, const HttpRoutes& routes);
  // Stops listening and waits for the connections in hand; the destructors call it.
  void Stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

class LocalHttpsServer : public LocalHttpServer {
 public:
  // kRequired takes certificates issued by the test authority; kRequiredAnyIssuer takes any,
  // self-signed ones included, as a server that asks for one only to know who calls.
  enum class ClientCertificate { kNotAsked, kRequired, kRequiredAnyIssuer };
  // With TLS 1.3 a client learns that its certificate was refused only after its handshake has
  // finished, racing its first write; up to TLS 1.2 the refusal ends the handshake itself.
  enum class Protocols { kUpToTls13, kUpToTls12 };
  // The server pair it presents: the one for localhost and 127.0.0.1, or one that a client
  // must not trust: issued for another name, expired, self-signed.
  enum class ServerPair { kForLocalhost, kIssuedForAnotherName, kExpired, kSelfSigned };
  explicit LocalHttpsServer(const HttpRoutes& routes,
                            ClientCertificate clientCertificate = ClientCertificate::kNotAsked,
                            Protocols protocols = Protocols::kUpToTls13,
                            ServerPair serverPair = ServerPair::kForLocalhost);
  ~LocalHttpsServer();

  // "https://localhost:PORT" followed by path.
  QString url(const QString& path) const;
  // "https://127.0.0.1:PORT" followed by path.
  QString ipUrl(const QString& path) const;
  // Subject ("CN=...") of each client certificate taken so far, one per handshake.
  std::vector<QString> clientSubjects() const;

 private:
  LocalHttpsServer(std::shared_ptr<ClientSubjectLog> log, const HttpRoutes& routes,
                   ClientCertificate clientCertificate, Protocols protocols, ServerPair serverPair);
  std::shared_ptr<ClientSubjectLog> log_;
};

// What a RawServer does on one connection: steps played in order; after the last step the
// server closes the connection (a FIN, no reset, when every received byte was read; over TLS
// after its close_notify).
class RawScript {
 public:
  // Reads until a whole request head (through the empty line) has arrived and records it. The
  // script ends here when the client closes the connection first.
  RawScript& Receive();
  // Reads one TLS record, such as a client's ClientHello, without recording it; for a plain
  // server that stands in for a TLS one. The script ends here when the client closes first.
  RawScript& ReceiveTlsRecord();
  // Sends the bytes at once; "{port}" in them stands for the server's port.
  RawScript& Send(std::string bytes);
  // Sends nothing for this long.
  RawScript& Pause(std::chrono::milliseconds duration);
  // Sends the bytes one at a time, pausing `every` after each.
  RawScript& Trickle(const std::string& bytes, std::chrono::milliseconds every);
  // Ends the connection with a reset (SO_LINGER 0), over TLS without a close_notify; the steps
  // after it are not played.
  RawScript& Reset();

  struct Step {
    enum class Kind { kReceive, kReceiveTlsRecord, kSend, kPause, kReset } kind;
    std::string bytes;
    std::chrono::milliseconds pause{0};
  };
  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

class RawServer {
 public:
  // kTls: each connection first completes a TLS handshake as the server of the test server
  // pair, and the script's bytes then go inside it.
  enum class Layer { kTcp, kTls };
  // Connection i (counted from 0) plays scripts[i], the last script once they run out.
  explicit RawServer(std::vector<RawScript> scripts, Layer layer = Layer::kTcp);
  explicit RawServer(RawScript script, Layer layer = Layer::kTcp)
      : RawServer(std::vector<RawScript>{std::move(script)}, layer) {}
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (kTls: "https://") followed by path.
  QString url(const QString& path) const;
  // Every request head received (the exact bytes, through the empty line), in arrival order.
  std::vector<std::string> requests() const;
  // Connections accepted so far.
  int connectionCount() const;

 private:
  void Accept();
  void Play(int connection, int socket);
  bool WaitReadable(int socket, std::chrono::milliseconds timeout) const;
  bool Sleep(std::chrono::milliseconds duration) const;

  std::vector<RawScript> scripts_;
  std::shared_ptr<ssl_ctx_st> tls_;  // the server context of the kTls layer; null for kTcp
  int listener_ = -1;
  int stopEvent_ = -1;  // an eventfd that becomes readable when the server stops
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  int connectionCount_ = 0;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// A port of 127.0.0.1 that never answers a connection attempt: its listener takes no
// connection, and its queue holds one already, so the system drops every new SYN, as a host
// behind a firewall that drops packets would.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;

  int port() const { return port_; }

 private:
  int listener_ = -1;
  int queued_ = -1;  // the connection that fills the queue
  int port_ = 0;
};
