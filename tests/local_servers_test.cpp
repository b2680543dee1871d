// The loopback servers that the other tests stand on.

#include "support/local_servers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Registers one GET route, "/hello", that answers "hi" as text/plain; the plain and the TLS server
// tests both expect exactly that body.
void Hello(httplib::Server& server) {
  server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("hi", "text/plain");
  });
}

// Sends bytes on a fresh connection and reads until the server closes it.
std::string Exchange(int port, const std::string& request) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE in the
  // test process; a short send counts as failure and leaves the answer empty.
  if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(socket, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[256];
    // Appends whatever arrives until recv returns 0 (the server's FIN) or an error, so a reset
    // ends the loop with only the bytes read before it.
    for (ssize_t n; (n = recv(socket, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  }
  close(socket);
  return answer;
}

TEST(LocalHttpServer, ServesTheRegisteredHandlers) {
  LocalHttpServer server(Hello);
  EXPECT_EQ(server.url("/hello"), QStringLiteral("http://127.0.0.1:%1/hello").arg(server.port()));
  httplib::Client client("127.0.0.1", server.port());
  const auto result = client.Get("/hello");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "hi");
}

TEST(LocalHttpsServer, VerifiesAndRecordsTheClientCertificate) {
  const TestPki& pki = TestPki::Get();
  // kRequired makes the handshake fail for a client that presents no certificate.
  LocalHttpsServer server(Hello, LocalHttpsServer::ClientCertificate::kRequired);

  // This client presents the test PKI's client pair and trusts only the test CA when it checks the
  // server.
  httplib::SSLClient withCertificate("localhost", server.port(), pki.clientCertFile.toStdString(),
                                     pki.clientKeyFile.toStdString());
  withCertificate.set_ca_cert_path(pki.caFile.toStdString());
  withCertificate.enable_server_certificate_verification(true);
  const auto accepted = withCertificate.Get("/hello");
  ASSERT_TRUE(accepted) << httplib::to_string(accepted.error());
  EXPECT_EQ(accepted->body, "hi");
  // One accepted handshake records one subject, the client certificate's.
  EXPECT_EQ(server.clientSubjects(), std::vector<QString>{TestPki::ClientSubject()});

  httplib::SSLClient without("127.0.0.1", server.port());
  without.set_ca_cert_path(pki.caFile.toStdString());
  without.enable_server_certificate_verification(true);
  // Without a certificate the handshake is refused, so Get yields an empty result and no subject
  // is added: the count stays at 1.
  EXPECT_FALSE(without.Get("/hello"));
  EXPECT_EQ(server.clientSubjects().size(), 1u);
}

TEST(TestPki, EncryptedClientKeyOpensOnlyWithItsPassPhrase) {
  const QString key = TestPki::Get().EncryptedClientKey("secret phrase");
  const auto opens = [&](const char* passPhrase) {
    BIO* file = BIO_new_file(key.toLocal8Bit(), "r");
    // With a null callback, OpenSSL takes the last argument as the pass phrase, so a wrong phrase
    // makes the read return null.
    EVP_PKEY* loaded =
        PEM_read_bio_PrivateKey(file, nullptr, nullptr, const_cast<char*>(passPhrase));
    BIO_free(file);
    // EVP_PKEY_free takes null, so the failed read needs no branch; only the pointer's value is
    // compared afterwards.
    EVP_PKEY_free(loaded);
    return loaded != nullptr;
  };
  EXPECT_TRUE(opens("secret phrase"));
  EXPECT_FALSE(opens("wrong phrase"));
}

TEST(RawServer, PlaysItsScriptAndRecordsTheExactRequest) {
  // Each connection plays the script in order: it waits for a request, sends the status line, then
  // sends "abc" by Trickle with a 10 ms step; the client sees all of it joined.
  RawServer server(RawScript().Receive().Send("HTTP/1.0 200 OK\r\n\r\n").Trickle("abc", 10ms));
  const std::string request = "GET /x HTTP/1.0\r\nHost: a\r\n\r\n";
  EXPECT_EQ(Exchange(server.port(), request), "HTTP/1.0 200 OK\r\n\r\nabc");
  // requests() keeps each received request byte for byte.
  EXPECT_EQ(server.requests(), std::vector<std::string>{request});
  EXPECT_EQ(server.connectionCount(), 1);
}

TEST(RawServer, LaterConnectionsPlayTheLastScript) {
  // Connection n plays script n, and every connection past the list plays the last one: three
  // connections give "first", "later", "later".
  RawServer server({RawScript().Receive().Send("first"), RawScript().Receive().Send("later")});
  EXPECT_EQ(Exchange(server.port(), "A\r\n\r\n"), "first");
  EXPECT_EQ(Exchange(server.port(), "B\r\n\r\n"), "later");
  EXPECT_EQ(Exchange(server.port(), "C\r\n\r\n"), "later");
  EXPECT_EQ(server.connectionCount(), 3);
}

TEST(RawServer, OverTlsPlaysItsScriptInsideTheHandshake) {
  RawServer server(RawScript().Receive().Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi"),
                   RawServer::Layer::kTls);
  EXPECT_EQ(server.url("/x"), QStringLiteral("https://127.0.0.1:%1/x").arg(server.port()));
  httplib::SSLClient client("127.0.0.1", server.port());
  client.set_ca_cert_path(TestPki::Get().caFile.toStdString());
  client.enable_server_certificate_verification(true);
  const auto result = client.Get("/x");
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->body, "hi");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].starts_with("GET /x HTTP/1.1\r\n"));
}

// Connects to the server's port; the socket, or -1.
int ConnectTo(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(socket);
    return -1;
  }
  return socket;
}

TEST(RawServer, EndsWithAResetOrAClose) {
  const struct {
    const char* name;
    RawScript script;
    int errorOfTheEnd;  // what a read meets once the answer is read: 0 for a FIN
  } cases[] = {
      {"reset", RawScript().Receive().Send("bye").Reset().Send("never"), ECONNRESET},
      {"close", RawScript().Receive().Send("bye"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.script);
    const int socket = ConnectTo(server.port());
    ASSERT_GE(socket, 0);
    ASSERT_EQ(send(socket, "A\r\n\r\n", 5, MSG_NOSIGNAL), 5);
    // Waits until the server has accepted the connection and recorded the request, so the script
    // has moved past Receive before the reading starts.
    while (server.connectionCount() < 1 || server.requests().empty()) {
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(100ms);  // the server's ending arrives
    std::string answer;
    char buffer[64];
    ssize_t received;
    while ((received = recv(socket, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, received);
    // errno is taken before close, which could overwrite it.
    const int error = received < 0 ? errno : 0;
    close(socket);
    EXPECT_EQ(answer, "bye");  // the steps after a reset are not played
    EXPECT_EQ(error, c.errorOfTheEnd);
  }
}

TEST(RawServer, ReceiveTlsRecordWaitsForTheWholeRecord) {
  RawServer server(RawScript().ReceiveTlsRecord().Send("got it"));
  const int socket = ConnectTo(server.port());
  ASSERT_GE(socket, 0);
  // The first five bytes are a TLS record header whose length field gives 3, the size of "abc";
  // only six of the eight bytes are sent at first.
  const std::string record = std::string("\x16\x03\x01\x00\x03", 5) + "abc";
  ASSERT_EQ(send(socket, record.data(), 6, MSG_NOSIGNAL), 6);  // the header and one byte
  pollfd answer = {socket, POLLIN, 0};
  // A poll that times out after 200 ms with nothing readable shows that the server is still
  // waiting for the rest of the record.
  EXPECT_EQ(poll(&answer, 1, 200), 0);
  ASSERT_EQ(send(socket, record.data() + 6, 2, MSG_NOSIGNAL), 2);
  char buffer[16];
  // MSG_WAITALL would wait for all 16 bytes; the server's close after its script ends the wait
  // with the 6 bytes of "got it".
  const ssize_t received = recv(socket, buffer, sizeof buffer, MSG_WAITALL);
  close(socket);
  EXPECT_EQ(std::string(buffer, std::max<ssize_t>(received, 0)), "got it");
  // A record taken by ReceiveTlsRecord is not listed as a request.
  EXPECT_TRUE(server.requests().empty());
}

TEST(UnansweredPort, AConnectionAttemptGetsNoAnswer) {
  UnansweredPort unanswered;
  // Non-blocking, so connect returns at once with EINPROGRESS instead of waiting out the kernel's
  // timeout.
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(unanswered.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), -1);
  EXPECT_EQ(errno, EINPROGRESS);
  pollfd connected = {socket, POLLOUT, 0};
  // A poll returning 0 within 500 ms means neither POLLOUT (connected) nor an error (refused): the
  // attempt just hangs.
  EXPECT_EQ(poll(&connected, 1, 500), 0);  // neither connected nor refused
  close(socket);
}

TEST(RawServer, StopsWhileAConnectionWaits) {
  // The destructor must cut a long pause and a pending read short.
  const int paused = ::socket(AF_INET, SOCK_STREAM, 0);
  const int reading = ::socket(AF_INET, SOCK_STREAM, 0);
  {
    // The first connection plays the hour's pause; the second plays a Receive that never gets a
    // byte, since nothing is sent. The test passes only if leaving this block returns.
    RawServer server({RawScript().Pause(1h), RawScript().Receive()});
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(paused, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(connect(reading, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    while (server.connectionCount() < 2) std::this_thread::sleep_for(1ms);
  }
  // The client sockets close only after the server is gone, so its stop cannot wait on the clients
  // hanging up first.
  close(paused);
  close(reading);
}

}  // namespace
