// The client against real servers on 127.0.0.1: the request byte for byte, redirects, the
// failure messages, the time-out and the limits, the stop, connection reuse, TLS with a client
// pair, and proxies left out.

#include "fetch/page_fetch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>
#include "support/qt_print.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "errors.h"
#include "support/local_servers.h"

using namespace std::chrono_literals;

// Failures show the text, not the UTF-16 units.

namespace {

// This is the User-Agent expected on the wire. It must match the fetcher's header byte for byte,
// because the wire test compares whole requests.
const std::string kAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.22 (KHTML, like Gecko) "
    "Chrome/25.0.1364.152 Safari/537.22";

// Trusts the test authority and presents the test client pair.
FetchSettings TestSettings() {
  // All paths come from the shared test PKI. Tests that need a different pair or a different
  // bundle copy these settings and change one field.
  const TestPki& pki = TestPki::Get();
  FetchSettings settings;
  settings.certFile = pki.clientCertFile;
  settings.keyFile = pki.clientKeyFile;
  settings.caBundle = pki.caFile;
  return settings;
}

// The one-second inactivity limit is used by the tests that wait out silence, so each silent case
// costs about a second.
FetchSettings ShortTimeout() {
  FetchSettings settings = TestSettings();
  settings.inactivityTimeoutSeconds = 1;
  return settings;
}

// The message of the HarvestError that Get throws.
QString FailureOf(PageFetcher& fetcher, const QString& url) {
  // The result of Get is dropped; only the message of the thrown error matters here.
  try {
    fetcher.Get(url);
  } catch (const HarvestError& error) {
    return error.message();
  }
  // No real message has this text, so a page that loads shows as a mismatch instead of passing
  // unnoticed.
  return QStringLiteral("<no error>");
}

// The body of the page, or the message of the failure.
QString FailureOrBody(PageFetcher& fetcher, const QString& url) {
  try {
    // The body bytes are decoded as UTF-8 so they can be compared with the QString outcomes of the
    // cases.
    return QString::fromUtf8(fetcher.Get(url).body);
  } catch (const HarvestError& error) {
    return error.message();
  }
}

// A new fetcher is made for each call, so no connection kept by an earlier case can be reused.
QString FailureOf(const QString& url, const FetchSettings& settings = TestSettings()) {
  PageFetcher fetcher(settings);
  return FailureOf(fetcher, url);
}

// Builds a complete HTTP/1.0 200 answer whose Content-Length marks where the body ends. Extra
// headers must each end in CRLF. For example, Ok("hi") gives "HTTP/1.0 200 OK\r\nContent-Length:
// 2\r\n\r\nhi".
std::string Ok(const std::string& body, const std::string& headers = {}) {
  return "HTTP/1.0 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// A port of 127.0.0.1 that nothing listens on.
int ClosedPort() {
  // Binding to port 0 lets the kernel pick a free ephemeral port, and getsockname reads that port
  // back. Closing the socket then leaves the port with no listener. None of the return values are
  // checked.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

// Serves "secure" at "/" (over TLS or not).
void Hello(httplib::Server& routes) {
  // The same routes are handed to both LocalHttpServer and LocalHttpsServer, so "secure" is also
  // the body expected over plain HTTP.
  routes.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secure", "text/html");
  });
}

// ---------------------------------------------------------------------------------------------
// The request on the wire

struct WireCase {
  const char* name;
  QString address;  // %1 stands for 127.0.0.1:PORT
  // This is the first line expected on the wire, without its CRLF.
  std::string requestLine;
};

// The expected request has five lines (request line, Host, Accept, Referer, User-Agent) and then
// an empty line.
TEST(PageFetchWire, SendsExactlyTheFiveLines) {
  const WireCase cases[] = {
      {"path, query and fragment unchanged", QStringLiteral("http://%1/a/b.php?x=1&y=%D0%BF#top"),
       "GET /a/b.php?x=1&y=%D0%BF#top HTTP/1.0"},
      {"empty path", QStringLiteral("http://%1"), "GET / HTTP/1.0"},
      {"query right after the host", QStringLiteral("http://%1?q=1"), "GET /?q=1 HTTP/1.0"},
      {"no scheme is plain http", QStringLiteral("%1/page"), "GET /page HTTP/1.0"},
      {"scheme in capitals", QStringLiteral("HTTP://%1/"), "GET / HTTP/1.0"},
      {"credentials are not sent", QStringLiteral("http://user:pw@%1/x"), "GET /x HTTP/1.0"},
      {"dot segments stay", QStringLiteral("http://%1/a/../b/./c"), "GET /a/../b/./c HTTP/1.0"},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The script reads one request and answers it with Ok("hi"); the server records every request
    // it reads.
    RawServer server(RawScript().Receive().Send(Ok("hi")));
    const QString address = c.address.arg(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    PageFetcher fetcher(TestSettings());
    EXPECT_EQ(fetcher.Get(address).body, "hi");
    // The Referer is the address exactly as given to Get, fragment and credentials included, while
    // Host carries only the host and port.
    const std::string expected = c.requestLine +
                                 "\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                 "\r\nAccept: text/html, */*\r\nReferer: " + address.toStdString() +
                                 "\r\nUser-Agent: " + kAgent + "\r\n\r\n";
    // Exactly one request is compared as a whole, so an extra header, a different order or a
    // different case fails.
    EXPECT_EQ(server.requests(), std::vector<std::string>{expected});
  }
}

// ---------------------------------------------------------------------------------------------
// Redirects

// Records the path and Referer of every request a LocalHttpServer answers.
class RequestLog {
 public:
  // request.target is the requested path with its query, as it was sent.
  void Add(const httplib::Request& request) {
    // Handlers run on the server's threads while the test reads the log, so every access takes the
    // mutex.
    std::lock_guard lock(mutex_);
    paths_.push_back(request.target);
    referers_.push_back(request.get_header_value("Referer"));
  }
  // The getters return copies, so the caller reads them without holding the lock.
  std::vector<std::string> paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  std::vector<std::string> referers() const {
    std::lock_guard lock(mutex_);
    return referers_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
  std::vector<std::string> referers_;
};

TEST(PageFetchRedirects, FiveAreFollowedASixthFailsThePage) {
  const struct {
    int redirects;  // /hop/N redirects to /hop/N+1 while N is below it, then gives the page
    QString outcome;
  } cases[] = {
      {5, QStringLiteral("page at hop 5")},
      {6, QStringLiteral("слишком много перенаправлений")},
      {1000, QStringLiteral("слишком много перенаправлений")},  // a loop that never ends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirects);
    RequestLog log;
    // The handler captures log and c by reference; the server lives only for this iteration, so
    // they outlive it.
    LocalHttpServer server([&](httplib::Server& routes) {
      routes.Get(R"(/hop/(\d+))",
                 [&](const httplib::Request& request, httplib::Response& response) {
                   log.Add(request);
                   // matches[1] holds the digits captured by the route pattern.
                   const int hop = std::stoi(request.matches[1]);
                   // Trace with redirects 5: hops 0 to 4 answer 302 to the next hop, and hop 5
                   // gives the page, which makes six requests. With 6, hop 5 still redirects to
                   // /hop/6, and the client must not request that target.
                   if (hop < c.redirects) {
                     response.status = 302;
                     response.set_header("Location", "/hop/" + std::to_string(hop + 1));
                     // The redirect's body is sent but must never become the result.
                     response.set_content("body of hop " + std::to_string(hop), "text/plain");
                   } else {
                     response.set_content("page at hop " + std::to_string(hop), "text/plain");
                   }
                 });
    });
    PageFetcher fetcher(TestSettings());
    const QString start = server.url(QStringLiteral("/hop/0"));
    EXPECT_EQ(FailureOrBody(fetcher, start), c.outcome);
    // The sixth redirect's target is never asked for.
    EXPECT_EQ(log.paths(), (std::vector<std::string>{"/hop/0", "/hop/1", "/hop/2", "/hop/3",
                                                     "/hop/4", "/hop/5"}));
    // Every hop carries the starting address as its Referer, not the address of the hop that
    // redirected.
    EXPECT_EQ(log.referers(), std::vector<std::string>(6, start.toStdString()));
  }
}

struct LocationCase {
  const char* name;
  int status;
  std::string location;  // %PORT% stands for the server's port
  std::string landing;   // the path requested next
};

// A Location header is followed on any status, 200 and 404 included, and is resolved against the
// address of the page that sent it.
TEST(PageFetchRedirects, EveryLocationIsFollowedAndResolved) {
  const LocationCase cases[] = {
      {"absolute", 301, "http://127.0.0.1:%PORT%/landed?x", "/landed?x"},
      {"scheme-relative takes http", 302, "//127.0.0.1:%PORT%/landed", "/landed"},
      {"absolute path", 303, "/landed?q=1", "/landed?q=1"},
      {"relative to the directory", 307, "landed", "/dir/landed"},
      {"dot segments", 302, "../landed", "/landed"},
      {"on a 200", 200, "/landed", "/landed"},
      {"on a 404", 404, "/landed", "/landed"},
  };
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(c.name);
    RequestLog log;
    // The handler reads port only when a request arrives, which is after the port is assigned once
    // the server has started.
    int port = 0;
    LocalHttpServer server([&](httplib::Server& routes) {
      routes.Get("/dir/page", [&](const httplib::Request& request, httplib::Response& response) {
        log.Add(request);
        std::string location = c.location;
        // Only the first placeholder is replaced; 6 is the length of "%PORT%".
        if (const auto at = location.find("%PORT%"); at != std::string::npos) {
          location.replace(at, 6, std::to_string(port));
        }
        response.status = c.status;
        response.set_header("Location", location);
        response.set_content("dropped", "text/plain");
      });
      // This pattern takes any target containing "landed", whichever directory the Location
      // resolved to.
      routes.Get(".*landed.*", [&](const httplib::Request& request, httplib::Response& response) {
        log.Add(request);
        response.set_content("landed", "text/plain");
      });
    });
    port = server.port();
    PageFetcher fetcher(TestSettings());
    const QString start = server.url(QStringLiteral("/dir/page"));
    EXPECT_EQ(fetcher.Get(start).body, "landed");
    // There must be exactly two requests: the page and its redirect target. The landing answer has
    // no Location, so nothing more is fetched.
    ASSERT_EQ(log.paths().size(), 2u);
    // Traces: "landed" relative to /dir/page resolves to /dir/landed, and "../landed" climbs from
    // /dir/ to /landed.
    EXPECT_EQ(log.paths()[1], c.landing);
    // The redirected request still sends the starting address as its Referer.
    EXPECT_EQ(log.referers()[1], start.toStdString());
  }
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST(PageFetchFailures, EachKindHasItsMessage) {
  // This script reads the request and ends without sending a byte.
  RawServer closesEarly(RawScript().Receive());
  RawServer notHttp(RawScript().Receive().Send("hello\r\n\r\n"));
  // The header promises ten bytes of body, but only two follow.
  const std::string tenBytesPromised = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nab";
  RawServer closedInBody(RawScript().Receive().Send(tenBytesPromised));
  // Same as the previous server, but the script ends with a reset instead of a close, so the error
  // is a reset rather than an early end.
  RawServer resetInBody(RawScript().Receive().Send(tenBytesPromised).Reset());
  // A redirect whose target has a scheme other than http or https.
  RawServer toFtp(RawScript().Receive().Send("HTTP/1.0 302 Found\r\nLocation: ftp://x/\r\n\r\n"));
  RawServer cutInHeader(
      RawScript().Receive().Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Le"));
  // A single header line of 200000 bytes, over the 100 KB line limit that the message names.
  RawServer longHeaderLine(RawScript().Receive().Send(
      "HTTP/1.0 200 OK\r\nX-Long: " + std::string(200000, 'a') + "\r\n\r\nbody"));
  RawServer longLocation(RawScript().Receive().Send("HTTP/1.0 302 Found\r\nLocation: /" +
                                                    std::string(200000, 'a') + "\r\n\r\n"));
  std::string manyHeaders = "HTTP/1.0 200 OK\r\n";
  // Header lines of under a hundred bytes each are added until the header passes 400000 bytes. No
  // single line is long, but the whole header exceeds the 256 KB limit.
  for (int i = 0; manyHeaders.size() < 400000; ++i) {
    manyHeaders += "X-Header-" + std::to_string(i) + ": " + std::string(40, 'v') + "\r\n";
  }
  RawServer endlessHeader(RawScript().Receive().Send(manyHeaders + "\r\nbody"));
  const struct {
    const char* name;
    QString address;
    QString message;
  } cases[] = {
      // A label longer than 63 characters fails in the resolver without a query on the network.
      {"host that does not resolve",
       QStringLiteral("http://%1.invalid/").arg(QString(64, QLatin1Char('a'))),
       QStringLiteral("не удалось найти IP-адрес сервера")},
      {"port refused", QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()),
       QStringLiteral("сервер отказал в соединении (Error #111)")},
      {"closed before the status line", closesEarly.url(QStringLiteral("/")),
       QStringLiteral("соединение закрыто до ответа сервера")},
      {"an answer that is not HTTP", notHttp.url(QStringLiteral("/")),
       QStringLiteral("в ответе сервера нет строки статуса HTTP")},
      {"closed inside the body", closedInBody.url(QStringLiteral("/")),
       QStringLiteral("соединение закрыто до того, как пришла вся страница")},
      {"reset inside the body", resetInBody.url(QStringLiteral("/")),
       QStringLiteral("сервер сбросил соединение (Error #104)")},
      {"unknown scheme", QStringLiteral("ftp://127.0.0.1/file"),
       QStringLiteral("протокол «ftp» не поддерживается")},
      {"redirect to an unknown scheme", toFtp.url(QStringLiteral("/")),
       QStringLiteral("протокол «ftp» не поддерживается")},
      {"cut off inside the header", cutInHeader.url(QStringLiteral("/")),
       QStringLiteral("соединение закрыто посреди заголовка ответа")},
      {"an over-long header line", longHeaderLine.url(QStringLiteral("/")),
       QStringLiteral("строка заголовка ответа длиннее 100 КБ")},
      {"an over-long Location", longLocation.url(QStringLiteral("/")),
       QStringLiteral("строка заголовка ответа длиннее 100 КБ")},
      {"a header that never ends", endlessHeader.url(QStringLiteral("/")),
       QStringLiteral("заголовок ответа длиннее 256 КБ")},
      // Raw, they would end the request line or the Referer and start lines of their own.
      {"a line break in the address", QStringLiteral("http://127.0.0.1:1/a\r\nX-Injected: yes"),
       QStringLiteral("в адресе есть управляющий символ")},
      {"a NUL in the address", QStringLiteral("http://127.0.0.1:1/a") + QChar(0) + u'b',
       QStringLiteral("в адресе есть управляющий символ")},
  };
  // Each case uses a new fetcher through FailureOf, so no case depends on a connection left by
  // another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailureOf(c.address), c.message);
  }
}

// A 401 or 407 answer is not a failure: its body is returned as the page.
TEST(PageFetchFailures, AuthenticationStatusesReturnTheirBody) {
  for (const std::string status : {"401 Unauthorized", "407 Proxy Authentication Required"}) {
    SCOPED_TRACE(status);
    RawServer server(RawScript().Receive().Send("HTTP/1.0 " + status + "\r\n\r\nlogin page"));
    PageFetcher fetcher(TestSettings());
    EXPECT_EQ(fetcher.Get(server.url(QStringLiteral("/"))).body, "login page");
  }
}

TEST(PageFetchFailures, AnErrorStatusGivesItsCodeAndReason) {
  // The message is the status code and a reason. A status with no reason, or a blank one, still
  // gets a listed reason if it has one, and otherwise gets the generic text.
  const struct {
    std::string statusLine;
    QString message;
  } cases[] = {
      // The statuses sites commonly give have their Russian reason, whatever the server says.
      {"HTTP/1.0 400 Bad Request", QStringLiteral("400 Неверный запрос")},
      {"HTTP/1.0 403 Forbidden", QStringLiteral("403 Доступ запрещён")},
      {"HTTP/1.0 404 Not Found", QStringLiteral("404 Не найдено")},
      {"HTTP/1.1 404 Not Found Here", QStringLiteral("404 Не найдено")},
      {"HTTP/1.0 410 Gone", QStringLiteral("410 Удалено")},
      {"HTTP/1.0 429 Too Many Requests", QStringLiteral("429 Слишком много запросов")},
      {"HTTP/1.0 500 Internal Server Error", QStringLiteral("500 Внутренняя ошибка сервера")},
      {"HTTP/1.0 502 Bad Gateway", QStringLiteral("502 Ошибка шлюза")},
      {"HTTP/1.0 503", QStringLiteral("503 Сервис недоступен")},
      {"HTTP/1.0 504 Gateway Timeout", QStringLiteral("504 Шлюз не отвечает")},
      // Another status keeps the server's reason phrase, read as Windows-1251.
      {"HTTP/1.0 418 I'm a teapot", QStringLiteral("418 I'm a teapot")},
      {"HTTP/1.0 451 \xCD\xE5\xE4\xEE\xF1\xF2\xF3\xEF\xED\xEE", QStringLiteral("451 Недоступно")},
      {"HTTP/1.0 405", QStringLiteral("405 Ошибка HTTP")},
      {"HTTP/1.0 405 ", QStringLiteral("405 Ошибка HTTP")},
      {"HTTP/1.0 599   ", QStringLiteral("599 Ошибка HTTP")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statusLine);
    // The answer has an empty header and the body "error page", which must not appear in the
    // message.
    RawServer server(RawScript().Receive().Send(c.statusLine + "\r\n\r\nerror page"));
    EXPECT_EQ(FailureOf(server.url(QStringLiteral("/"))), c.message);
  }
}

// ---------------------------------------------------------------------------------------------
// No answer: the failures after which a line without a scheme is tried over http

// What Get makes of an address: "no answer: REASON" for a NoAnswerError, "failed: MESSAGE" for
// another failure, "loaded" for a page.
QString AnswerOf(PageFetcher& fetcher, const QString& url) {
  // NoAnswerError is caught first so that it is told apart from every other HarvestError.
  try {
    fetcher.Get(url);
  } catch (const NoAnswerError& error) {
    return QStringLiteral("no answer: ") + error.reason();
  } catch (const HarvestError& error) {
    return QStringLiteral("failed: ") + error.message();
  }
  return QStringLiteral("loaded");
}

struct AnswerCase {
  const char* name;
  QString url;
  QString outcome;  // "failed" stands for any failure other than no answer
};

// Runs the cases round after round on one fetcher, so that a race between the server's ending
// and the client's steps shows, and so does a socket error left behind by an earlier case.
void ExpectAnswers(const std::vector<AnswerCase>& cases, const FetchSettings& settings,
                   int rounds) {
  // One fetcher serves every round and every case, so state left by one Get meets the next.
  PageFetcher fetcher(settings);
  for (int round = 0; round < rounds; ++round) {
    for (const AnswerCase& c : cases) {
      SCOPED_TRACE(c.name);
      const QString outcome = AnswerOf(fetcher, c.url);
      // "failed" accepts any message after the prefix, for cases whose exact wording is not pinned
      // down.
      if (c.outcome == QLatin1String("failed")) {
        EXPECT_TRUE(outcome.startsWith(QLatin1String("failed: ")))
            << outcome.toStdString() << ", round " << round;
      } else {
        EXPECT_EQ(outcome, c.outcome) << "round " << round;
      }
    }
  }
}

// A fatal TLS alert record, "handshake failure".
const std::string kHandshakeFailureAlert("\x15\x03\x03\x00\x02\x02\x28", 7);

TEST(PageFetchNoAnswer, HttpsFailingBeforeItsConnectionIsSetUpIsNoAnswer) {
  // This server resets the connection as soon as it accepts it, before reading anything.
  RawServer resetAtOnce(RawScript().Reset());
  // ReceiveTlsRecord reads the first TLS record the client sends, the ClientHello, and the script
  // then resets.
  RawServer resetInHandshake(RawScript().ReceiveTlsRecord().Reset());
  RawServer closedInHandshake(RawScript().ReceiveTlsRecord());
  RawServer alert(RawScript().ReceiveTlsRecord().Send(kHandshakeFailureAlert));
  // Up to TLS 1.2 a server refuses the client certificate inside the handshake.
  LocalHttpsServer refusesClientPair(Hello, LocalHttpsServer::ClientCertificate::kRequired,
                                     LocalHttpsServer::Protocols::kUpToTls12);
  LocalHttpsServer selfSigned(Hello, LocalHttpsServer::ClientCertificate::kNotAsked,
                              LocalHttpsServer::Protocols::kUpToTls13,
                              LocalHttpsServer::ServerPair::kSelfSigned);
  LocalHttpsServer expired(Hello, LocalHttpsServer::ClientCertificate::kNotAsked,
                           LocalHttpsServer::Protocols::kUpToTls13,
                           LocalHttpsServer::ServerPair::kExpired);
  LocalHttpsServer otherName(Hello, LocalHttpsServer::ClientCertificate::kNotAsked,
                             LocalHttpsServer::Protocols::kUpToTls13,
                             LocalHttpsServer::ServerPair::kIssuedForAnotherName);
  // Builds an https address on a RawServer's port, for servers that speak raw bytes rather than a
  // finished TLS layer.
  const auto https = [](const RawServer& server) {
    return QStringLiteral("https://127.0.0.1:%1/").arg(server.port());
  };
  // The test server's own pair is presented as the client pair; the rejection test below notes
  // that its key usage is serverAuth only.
  FetchSettings wrongPair = TestSettings();
  wrongPair.certFile = TestPki::Get().serverCertFile;
  wrongPair.keyFile = TestPki::Get().serverKeyFile;
  ExpectAnswers(
      {
          {"refused", QStringLiteral("https://127.0.0.1:%1/").arg(ClosedPort()),
           QStringLiteral("no answer: соединение отклонено")},
          {"reset as soon as accepted", https(resetAtOnce),
           QStringLiteral("no answer: соединение сброшено")},
          {"reset after the ClientHello", https(resetInHandshake),
           QStringLiteral("no answer: соединение сброшено")},
          {"closed after the ClientHello", https(closedInHandshake),
           QStringLiteral("no answer: соединение закрыто")},
          {"an alert", https(alert), QStringLiteral("no answer: ошибка TLS")},
          {"self-signed certificate", selfSigned.url(QStringLiteral("/")),
           QStringLiteral("no answer: сертификат не заверен")},
          {"expired certificate", expired.url(QStringLiteral("/")),
           QStringLiteral("no answer: сертификат не заверен")},
          {"another host's certificate", otherName.url(QStringLiteral("/")),
           QStringLiteral("no answer: сертификат не заверен")},
      },
      TestSettings(), 10);
  // This case runs in a separate call because it needs the wrong client pair in its settings.
  ExpectAnswers(
      {{"the client certificate refused in the handshake",
        refusesClientPair.url(QStringLiteral("/")), QStringLiteral("no answer: ошибка TLS")}},
      wrongPair, 10);
  // With caBundle cleared, the client falls back to the system store, which does not hold the
  // authority that signed the default test pair.
  LocalHttpsServer unknownIssuer(Hello);
  FetchSettings systemStore = TestSettings();
  systemStore.caBundle.clear();
  ExpectAnswers({{"an issuer the store does not know", unknownIssuer.url(QStringLiteral("/")),
                  QStringLiteral("no answer: сертификат не заверен")}},
                systemStore, 10);
}

TEST(PageFetchNoAnswer, HttpsFailingOnceItsConnectionIsSetUpIsAFailureOfThePage) {
  // Layer::kTls runs the script on a connection whose TLS handshake has completed, so this reset
  // comes on a connection that is already set up.
  RawServer resetAfterRequest(RawScript().Receive().Reset(), RawServer::Layer::kTls);
  RawServer resetAfterHandshake(RawScript().Reset(), RawServer::Layer::kTls);
  RawServer closedAfterRequest(RawScript().Receive(), RawServer::Layer::kTls);
  // The route answers 503 with no body, which gives the listed reason.
  LocalHttpsServer unavailable([](httplib::Server& routes) {
    routes.Get("/",
               [](const httplib::Request&, httplib::Response& response) { response.status = 503; });
  });
  // Over TLS 1.3 the server says so only after the client has finished its handshake.
  LocalHttpsServer refusesClientPair(Hello, LocalHttpsServer::ClientCertificate::kRequired,
                                     LocalHttpsServer::Protocols::kUpToTls13);
  // After the handshake, a status, reset or close is a failure of the page and never "no answer".
  ExpectAnswers(
      {
          {"an error status", unavailable.url(QStringLiteral("/")),
           QStringLiteral("failed: 503 Сервис недоступен")},
          {"reset after the request", resetAfterRequest.url(QStringLiteral("/")),
           QStringLiteral("failed")},
          {"reset right after the handshake", resetAfterHandshake.url(QStringLiteral("/")),
           QStringLiteral("failed")},
          {"closed after the request", closedAfterRequest.url(QStringLiteral("/")),
           QStringLiteral("failed: соединение закрыто до ответа сервера")},
      },
      TestSettings(), 10);
  FetchSettings wrongPair = TestSettings();
  wrongPair.certFile = TestPki::Get().serverCertFile;
  wrongPair.keyFile = TestPki::Get().serverKeyFile;
  // The wrong client pair is refused only after the handshake, so the result is a page failure.
  ExpectAnswers({{"the client certificate refused after the handshake",
                  refusesClientPair.url(QStringLiteral("/")), QStringLiteral("failed")}},
                wrongPair, 10);
}

TEST(PageFetchNoAnswer, SilenceCountsUntilTheConnectionIsSetUp) {
  // Each case waits out the time-out of a second: a few rounds.
  UnansweredPort unanswered;
  // The server accepts the connection but never reads or sends, so the client's handshake gets no
  // reply.
  RawServer silentInHandshake(RawScript().Pause(1min));
  RawServer silentAfterRequest(RawScript().Receive().Pause(1min), RawServer::Layer::kTls);
  // A kept connection has no handshake of its own to wait for.
  RawServer keptThenSilent(
      RawScript().Receive().Send(Ok("kept", "Connection: keep-alive\r\n")).Receive().Pause(1min),
      RawServer::Layer::kTls);
  // Each silent case waits out the one-second limit, so a few rounds keep the test short.
  const int rounds = 3;
  // Order matters within a round: /1 loads and leaves the connection kept, then /2 reuses it.
  // Silence there comes on a set-up connection, so it is a failure, not no answer.
  ExpectAnswers(
      {
          {"silent while connecting",
           QStringLiteral("https://127.0.0.1:%1/").arg(unanswered.port()),
           QStringLiteral("no answer: нет ответа")},
          {"silent during the handshake",
           QStringLiteral("https://127.0.0.1:%1/").arg(silentInHandshake.port()),
           QStringLiteral("no answer: нет ответа")},
          {"silent after the request", silentAfterRequest.url(QStringLiteral("/")),
           QStringLiteral("failed: запрос прерван: сервер не отвечает")},
          {"an answer that keeps its connection", keptThenSilent.url(QStringLiteral("/1")),
           QStringLiteral("loaded")},
          {"silent after a request on the kept connection",
           keptThenSilent.url(QStringLiteral("/2")),
           QStringLiteral("failed: запрос прерван: сервер не отвечает")},
      },
      ShortTimeout(), rounds);
  // There is one connection per round: /2 reuses the connection from /1, and the next round opens
  // a new one after /2 has timed out.
  EXPECT_EQ(keptThenSilent.connectionCount(), rounds);
}

// ---------------------------------------------------------------------------------------------
// Time-out

TEST(PageFetchTimeout, SilenceAbandonsTheRequest) {
  const struct {
    const char* name;
    RawScript script;
    QString scheme;
  } cases[] = {
      {"silent before the status line", RawScript().Receive().Pause(1min), "http"},
      {"silent in the middle of the body",
       RawScript().Receive().Send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nab").Pause(1min),
       "http"},
      {"silent during the TLS handshake", RawScript().Pause(1min), "https"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.script);
    // The same time-out message is expected whatever the scheme and the stage of the silence.
    const QString address = QStringLiteral("%1://127.0.0.1:%2/").arg(c.scheme).arg(server.port());
    EXPECT_EQ(FailureOf(address, ShortTimeout()),
              QStringLiteral("запрос прерван: сервер не отвечает"));
  }
}

TEST(PageFetchTimeout, ATrickleNeverTimesOut) {
  // Each byte comes within the limit, header bytes included, though the whole takes longer.
  RawServer server(RawScript()
                       .Receive()
                       .Send("HTTP/1.0 200 OK\r\nX-Slow: ")
                       .Trickle("ab\r\n\r\n", 500ms)
                       .Trickle("xy", 500ms));
  // With the one-second limit, the six header bytes sent half a second apart take about three
  // seconds in all, yet no gap reaches the limit.
  PageFetcher fetcher(ShortTimeout());
  // The answer has no Content-Length, so the body "xy" ends when the server closes the connection.
  EXPECT_EQ(fetcher.Get(server.url(QStringLiteral("/"))).body, "xy");
}

TEST(PageFetchLimits, APageLongerThanTheCapFailsAndTheNextOneLoads) {
  LocalHttpServer good(Hello);
  const struct {
    const char* name;
    qint64 cap;
    std::string body;
    QString outcome;
  } cases[] = {
      {"endless body, default cap", FetchSettings().maxBodyBytes, std::string(12 << 20, 'x'),
       QStringLiteral("страница больше 8 МБ")},
      {"exactly the cap", 1000, std::string(1000, 'x'), QString(1000, u'x')},
      {"one byte over", 1000, std::string(1001, 'x'), QStringLiteral("страница больше 1000 байт")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No Content-Length: the body runs until the server closes, as an endless one would.
    RawServer server(RawScript().Receive().Send("HTTP/1.0 200 OK\r\n\r\n" + c.body));
    FetchSettings settings = TestSettings();
    settings.maxBodyBytes = c.cap;
    PageFetcher fetcher(settings);
    EXPECT_EQ(FailureOrBody(fetcher, server.url(QStringLiteral("/"))), c.outcome);
    // The next page on the same fetcher still loads, so a failure over the cap leaves the fetcher
    // usable.
    EXPECT_EQ(FailureOrBody(fetcher, good.url(QStringLiteral("/"))), "secure");
  }
}

TEST(PageFetchLimits, ATrickleEndsAtThePageTimeLimit) {
  // A byte every tenth of a second keeps the silence time-out away for good.
  RawServer server(
      RawScript().Receive().Send("HTTP/1.0 200 OK\r\n\r\n").Trickle(std::string(600, 'x'), 100ms));
  FetchSettings settings = TestSettings();
  // The 600 bytes at 100 ms each would take about a minute, so only the one-second page limit ends
  // this transfer.
  settings.pageTimeLimitSeconds = 1;
  EXPECT_EQ(FailureOf(server.url(QStringLiteral("/")), settings),
            QStringLiteral("страница не загрузилась за 1 с"));
}

// ---------------------------------------------------------------------------------------------
// Stop and failing callbacks

// A server that starts an answer and then sends one byte every tenth of a second for a minute.
RawScript EndlessTrickle() {
  // The answer has no length, and 600 bytes follow at 100 ms each, which takes about a minute.
  return RawScript()
      .Receive()
      .Send("HTTP/1.0 200 OK\r\n\r\n")
      .Trickle(std::string(600, 'x'), 100ms);
}

TEST(PageFetchStop, AStopEndsTheRequestUnderWay) {
  RawServer slow(EndlessTrickle());
  LocalHttpServer good(Hello);
  std::atomic<bool> stop{false};
  // Once the callback returns true, the Get under way throws StopRequested instead of waiting for
  // the trickle to end.
  PageFetcher fetcher(TestSettings(), [&] { return stop.load(); });
  std::thread stopper([&] {
    while (slow.requests().empty()) std::this_thread::sleep_for(10ms);
    stop = true;
  });
  EXPECT_THROW(fetcher.Get(slow.url(QStringLiteral("/"))), StopRequested);
  stopper.join();
  // The flag must be cleared before the next Get, or that Get would be stopped as well.
  stop = false;
  // The same fetcher loads the next page, so a stopped transfer leaves it usable.
  EXPECT_EQ(FailureOrBody(fetcher, good.url(QStringLiteral("/"))), "secure");
}

TEST(PageFetchCallbacks, AnExceptionInACallbackEndsOnlyItsTransfer) {
  RawServer slow(EndlessTrickle());
  LocalHttpServer good(Hello);
  std::atomic<bool> failing{true};
  PageFetcher fetcher(TestSettings(), [&]() -> bool {
    // This exception must pass out of Get unchanged, with its own type and text, rather than being
    // wrapped.
    if (failing) throw std::runtime_error("the stop test failed");
    return false;
  });
  try {
    fetcher.Get(slow.url(QStringLiteral("/")));
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "the stop test failed");
  }
  failing = false;
  // After the callback stops throwing, the same fetcher still serves the next request.
  EXPECT_EQ(FailureOrBody(fetcher, good.url(QStringLiteral("/"))), "secure");
}

// ---------------------------------------------------------------------------------------------
// Connections and bodies

TEST(PageFetchConnections, KeptAliveConnectionIsReused) {
  const std::string keepAlive = "Connection: keep-alive\r\n";
  const struct {
    const char* name;
    std::string headers;
    int connections;
  } cases[] = {
      {"server keeps it alive", keepAlive, 1},
      {"server says nothing", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server holds every connection open for a second request.
    RawServer server(
        RawScript().Receive().Send(Ok("one", c.headers)).Receive().Send(Ok("two", c.headers)));
    PageFetcher fetcher(TestSettings());
    const FetchedPage first = fetcher.Get(server.url(QStringLiteral("/1")));
    const FetchedPage second = fetcher.Get(server.url(QStringLiteral("/2")));
    EXPECT_EQ(first.body, "one");
    // When the server does not keep the connection, the second Get opens a new one, and that
    // connection's script answers its first request with "one" again.
    EXPECT_EQ(second.body, c.connections == 1 ? "two" : "one");
    // The second expectation asks the server how many connections the client opened for the two
    // requests.
    EXPECT_EQ(server.connectionCount(), c.connections);
    EXPECT_EQ(server.requests().size(), 2u);
  }
}

TEST(PageFetchConnections, ServerClosingKeptConnectionsNeverFailsARequest) {
  // The test server answers over TLS with HTTP/1.1 and closes a connection after five requests
  // or a second of idleness. Whether it says "Connection: keep-alive" or not, no request may
  // fail on a connection the server has closed.
  for (const bool offersKeepAlive : {false, true}) {
    SCOPED_TRACE(offersKeepAlive ? "keep-alive offered" : "keep-alive not offered");
    LocalHttpsServer server([&](httplib::Server& s) {
      s.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
        if (offersKeepAlive) response.set_header("Connection", "keep-alive");
        response.set_content("ok", "text/html");
      });
    });
    PageFetcher fetcher(TestSettings());
    // Twenty requests cross the server's five-request close several times, and the idle close can
    // fall between them as well.
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(FailureOrBody(fetcher, server.url(QStringLiteral("/%1").arg(i))), "ok") << i;
    }
  }
}

TEST(PageFetchBody, ChunkedTransferIsUndone) {
  RawServer server(RawScript().Receive().Send(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"));
  PageFetcher fetcher(TestSettings());
  EXPECT_EQ(fetcher.Get(server.url(QStringLiteral("/"))).body, "abcde");
}

TEST(PageFetchBody, ContentTypeHasItsAsciiLettersLowered) {
  const struct {
    std::string header;
    QString contentType;
  } cases[] = {
      {"Content-Type: Text/HTML; Charset=UTF-8\r\n", QStringLiteral("text/html; charset=utf-8")},
      {"Content-Type: text/html; x=\xC0\r\n", QStringLiteral(u"text/html; x=\u0410")},
      {"", QString()},
  };
  // Only ASCII letters are lowered; other bytes keep their decoded value, and a missing header
  // gives a null QString.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    RawServer server(RawScript().Receive().Send(Ok("x", c.header)));
    PageFetcher fetcher(TestSettings());
    EXPECT_EQ(fetcher.Get(server.url(QStringLiteral("/"))).contentType, c.contentType);
  }
}

// ---------------------------------------------------------------------------------------------
// TLS

TEST(PageFetchTls, PresentsTheClientCertificateToAServerThatRequiresIt) {
  LocalHttpsServer server(Hello, LocalHttpsServer::ClientCertificate::kRequired);
  PageFetcher fetcher(TestSettings());
  EXPECT_EQ(fetcher.Get(server.url(QStringLiteral("/"))).body, "secure");
  // ipUrl addresses the server by its IP address; the client pair must be presented there too, so
  // the server records two subjects.
  EXPECT_EQ(fetcher.Get(server.ipUrl(QStringLiteral("/"))).body, "secure");
  EXPECT_EQ(server.clientSubjects(), std::vector<QString>(2, TestPki::ClientSubject()));
}

TEST(PageFetchTls, ServerCertificateMustVerify) {
  using ServerPair = LocalHttpsServer::ServerPair;
  FetchSettings systemStore = TestSettings();
  // With the bundle cleared, the client uses the system store, which cannot verify the test
  // server's issuer.
  systemStore.caBundle.clear();
  const struct {
    const char* name;
    ServerPair pair;
    FetchSettings settings;
    QString message;
  } cases[] = {
      {"an issuer the store does not know", ServerPair::kForLocalhost, systemStore,
       QStringLiteral("не удалось установить TLS-соединение: сертификат сервера выдан "
                      "неизвестным центром сертификации")},
      {"self-signed", ServerPair::kSelfSigned, TestSettings(),
       QStringLiteral("не удалось установить TLS-соединение: сертификат сервера "
                      "самоподписанный")},
      {"expired", ServerPair::kExpired, TestSettings(),
       QStringLiteral("не удалось установить TLS-соединение: срок действия сертификата "
                      "сервера истёк")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpsServer server(Hello, LocalHttpsServer::ClientCertificate::kNotAsked,
                            LocalHttpsServer::Protocols::kUpToTls13, c.pair);
    // Each message names the verification problem after the common prefix.
    EXPECT_EQ(FailureOf(server.url(QStringLiteral("/")), c.settings), c.message);
  }
}

TEST(PageFetchTls, ServerCertificateMustBeIssuedForTheHost) {
  LocalHttpsServer server(Hello, LocalHttpsServer::ClientCertificate::kNotAsked,
                          LocalHttpsServer::Protocols::kUpToTls13,
                          LocalHttpsServer::ServerPair::kIssuedForAnotherName);
  // The check fails both by host name and by IP address.
  for (const QString& url : {server.url(QStringLiteral("/")), server.ipUrl(QStringLiteral("/"))}) {
    SCOPED_TRACE(url.toStdString());
    EXPECT_EQ(FailureOf(url), QStringLiteral("не удалось установить TLS-соединение: сертификат "
                                             "выдан для другого сайта"));
  }
}

TEST(PageFetchTls, ServerRejectingTheClientCertificate) {
  // The server pair is no client certificate (its key usage is serverAuth only).
  LocalHttpsServer server(Hello, LocalHttpsServer::ClientCertificate::kRequired,
                          LocalHttpsServer::Protocols::kUpToTls12);
  FetchSettings wrongPair = TestSettings();
  wrongPair.certFile = TestPki::Get().serverCertFile;
  wrongPair.keyFile = TestPki::Get().serverKeyFile;
  // The message quotes the name of the alert that the server sent.
  EXPECT_EQ(FailureOf(server.url(QStringLiteral("/")), wrongPair),
            QStringLiteral("не удалось установить TLS-соединение: сервер прислал сигнал об ошибке "
                           "«unsupported certificate»"));
}

TEST(PageFetchTls, AFailedHandshakeSaysWhy) {
  RawServer alert(RawScript().ReceiveTlsRecord().Send(kHandshakeFailureAlert));
  RawServer closedInHandshake(RawScript().ReceiveTlsRecord());
  // This server answers a ClientHello with plain HTTP text.
  RawServer plainHttp(RawScript().ReceiveTlsRecord().Send("HTTP/1.0 400 Bad Request\r\n\r\n"));
  QTemporaryDir folder;
  FetchSettings noAuthorities = TestSettings();
  // The bundle path names a file that does not exist. The expected problem is the unreadable file,
  // even though the server used here would close the connection.
  noAuthorities.caBundle = folder.filePath(QStringLiteral("missing.pem"));
  const struct {
    const char* name;
    // The cases hold references, which is valid because the servers are declared above and outlive
    // the array.
    const RawServer& server;
    FetchSettings settings;
    QString problem;
  } cases[] = {
      {"an alert from the server", alert, TestSettings(),
       QStringLiteral("сервер прислал сигнал об ошибке «handshake failure»")},
      {"closed after the ClientHello", closedInHandshake, TestSettings(),
       QStringLiteral("соединение закрыто во время согласования")},
      {"a server that speaks plain HTTP", plainHttp, TestSettings(),
       QStringLiteral("сервер ответил не по протоколу TLS")},
      {"the trusted authorities' file missing", closedInHandshake, noAuthorities,
       QStringLiteral("не удалось прочитать доверенные центры сертификации из %1")
           .arg(noAuthorities.caBundle)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailureOf(QStringLiteral("https://127.0.0.1:%1/").arg(c.server.port()), c.settings),
              QStringLiteral("не удалось установить TLS-соединение: ") + c.problem);
  }
}

TEST(PageFetchTls, MissingClientPairFailsHttpsOnlyUntilItAppears) {
  QTemporaryDir folder;
  FetchSettings settings = TestSettings();
  settings.certFile = folder.filePath(QStringLiteral("01cert.pem"));
  settings.keyFile = folder.filePath(QStringLiteral("01key.pem"));
  LocalHttpsServer secure(Hello);
  LocalHttpServer plain(Hello);
  // One fetcher serves all the steps, so the client files must be read again on each https request
  // rather than once at construction.
  PageFetcher fetcher(settings);

  // The key is checked first: with both files missing, the message names the key file.
  EXPECT_EQ(FailureOf(fetcher, secure.url(QStringLiteral("/"))),
            QStringLiteral("ошибка настройки TLS: не удалось прочитать файл клиентского ключа "
                           "%1 (No such file or directory)")
                .arg(settings.keyFile));
  // Plain http needs no client pair, so it loads despite the missing files.
  EXPECT_EQ(fetcher.Get(plain.url(QStringLiteral("/"))).body, "secure");

  // With the key in place, the message moves on to the missing certificate file.
  ASSERT_TRUE(QFile::copy(TestPki::Get().clientKeyFile, settings.keyFile));
  EXPECT_EQ(FailureOf(fetcher, secure.url(QStringLiteral("/"))),
            QStringLiteral("ошибка настройки TLS: не удалось прочитать файл клиентского "
                           "сертификата %1 (No such file or directory)")
                .arg(settings.certFile));

  ASSERT_TRUE(QFile::copy(TestPki::Get().clientCertFile, settings.certFile));
  // Once both files exist, the same fetcher connects without being rebuilt.
  EXPECT_EQ(fetcher.Get(secure.url(QStringLiteral("/"))).body, "secure");
}

TEST(PageFetchTls, EncryptedKeyNeedsItsPassPhrase) {
  const QByteArray passPhrase = "correct horse";
  LocalHttpsServer server(Hello, LocalHttpsServer::ClientCertificate::kRequired);
  FetchSettings settings = TestSettings();
  // The key file is replaced by a version encrypted with passPhrase.
  settings.keyFile = TestPki::Get().EncryptedClientKey(passPhrase);
  const struct {
    QByteArray given;
    QString message;
  } cases[] = {
      {"wrong phrase", QStringLiteral("ошибка настройки TLS: пароль не подходит к файлу "
                                      "клиентского ключа %1")
                           .arg(settings.keyFile)},
      {"", QStringLiteral("ошибка настройки TLS: файл клиентского ключа %1 зашифрован, а "
                          "пароль не задан (PHONE_HARVESTER_KEY_PASSPHRASE)")
               .arg(settings.keyFile)},
      {passPhrase, QStringLiteral("<no error>")},
  };
  // Each case changes only the phrase in settings, and FailureOf builds a new fetcher from the
  // changed settings.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.toStdString());
    settings.keyPassPhrase = c.given;
    EXPECT_EQ(FailureOf(server.url(QStringLiteral("/")), settings), c.message);
  }
}

TEST(PageFetchTls, TlsLibraryWorks) { EXPECT_TRUE(TlsLibraryWorks()); }

// ---------------------------------------------------------------------------------------------
// Proxies

// Sets environment variables for the scope's lifetime and restores what was there.
class ScopedEnvironment {
 public:
  // The earlier value and whether the variable was set are saved before overwriting. The names
  // must outlive the object because only the pointer is kept.
  void Set(const char* name, const QByteArray& value) {
    saved_.emplace_back(name, qEnvironmentVariableIsSet(name), qgetenv(name));
    qputenv(name, value);
  }
  // Restoring in reverse order means that a name set twice ends with the value it had before the
  // first Set.
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      const auto& [name, wasSet, value] = *it;
      if (wasSet) {
        qputenv(name, value);
      } else {
        qunsetenv(name);
      }
    }
  }

 private:
  std::vector<std::tuple<const char*, bool, QByteArray>> saved_;
};

TEST(PageFetchProxies, ProxyVariablesOfTheEnvironmentAreIgnored) {
  // A "proxy" that would answer every request with its own page.
  RawServer proxy(RawScript().Receive().Send(Ok("from the proxy")));
  const QByteArray proxyUrl = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()).toLatin1();
  ScopedEnvironment environment;
  // Both lower-case and upper-case names are set, so a client honouring either spelling would
  // reach the proxy.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
    environment.Set(name, proxyUrl);
  }
  environment.Set("no_proxy", "");
  environment.Set("NO_PROXY", "");
  LocalHttpServer plain(Hello);
  LocalHttpsServer secure(Hello);
  PageFetcher fetcher(TestSettings());
  EXPECT_EQ(FailureOrBody(fetcher, plain.url(QStringLiteral("/"))), "secure");
  EXPECT_EQ(FailureOrBody(fetcher, secure.url(QStringLiteral("/"))), "secure");
  // The proxy never saw a connection, so both pages came straight from their servers.
  EXPECT_EQ(proxy.connectionCount(), 0);
}

}  // namespace
