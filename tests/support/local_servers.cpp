/*
 * Provides loopback servers for tests. TestPki makes a throwaway certificate authority once per
 * process with the openssl command-line tool: server, client, wrong-name, expired and self-signed
 * key pairs in a temporary folder. LocalHttpServer runs an httplib server on a free port in its
 * own thread. LocalHttpsServer builds it from TestPki's files and can demand client certificates,
 * logging their subjects. RawServer plays a script of byte-level steps on each accepted
 * connection, the n-th connection getting the n-th script, and stops them all through one eventfd.
 * UnansweredPort gives a port whose one queued connection is never accepted.
 */
#include "support/local_servers.h"

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <cstdint>
#include <stdexcept>

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------------
// TestPki

namespace {

const char kOpensslConfig[] = R"([req]
distinguished_name = dn
[dn]
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
authorityKeyIdentifier = keyid
[other_name_ext]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:elsewhere.invalid
authorityKeyIdentifier = keyid
[client_ext]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = clientAuth
authorityKeyIdentifier = keyid
)";

// This one name feeds both the client certificate's subject and ClientSubject(), so a verified
// client's recorded subject equals ClientSubject().
const char kClientCommonName[] = "phone-harvester test client";

// Openssl runs inside the folder, so relative names such as pki.cnf, ca.pem and ca.key resolve
// there. A timeout after 60 seconds, a crash or a non-zero exit throws with the tool's error
// output. The environment argument lets a caller hand the tool a pass phrase.
void RunOpenssl(const QString& folder, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess openssl;
  openssl.setWorkingDirectory(folder);
  openssl.setProcessEnvironment(environment);
  openssl.start(QStringLiteral("openssl"), arguments);
  if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
      openssl.exitCode() != 0) {
    throw std::runtime_error("openssl " + arguments.join(' ').toStdString() +
                             " failed: " + openssl.readAllStandardError().toStdString());
  }
}

// A P-256 key (fast to make) and a certificate signing request or, with "-x509", a self-signed
// certificate.
QStringList NewKeyRequest(const QString& name, const QString& subject) {
  // Callers append the output option and "-new" or "-x509" with operator<<. The "-nodes" option
  // leaves the new key unencrypted, so later steps read it without a pass phrase.
  return {QStringLiteral("req"),
          QStringLiteral("-config"),
          QStringLiteral("pki.cnf"),
          QStringLiteral("-newkey"),
          QStringLiteral("ec"),
          QStringLiteral("-pkeyopt"),
          QStringLiteral("ec_paramgen_curve:prime256v1"),
          QStringLiteral("-nodes"),
          QStringLiteral("-keyout"),
          name + QStringLiteral(".key"),
          QStringLiteral("-subj"),
          subject};
}

// days -1 makes a certificate that expired the day before it was issued.
void IssueByCa(const QString& folder, const QString& name, const QString& subject,
               const QString& extensions, int serial, int days = 3650) {
  // First a key and request are made, then the CA signs the request. Each issued certificate gets
  // its own serial, 2 to 5 here, under the one CA.
  RunOpenssl(folder, NewKeyRequest(name, subject)
                         << QStringLiteral("-new") << QStringLiteral("-out")
                         << name + QStringLiteral(".csr"));
  RunOpenssl(folder,
             {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
              name + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
              QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-set_serial"),
              QString::number(serial), QStringLiteral("-days"), QString::number(days),
              QStringLiteral("-extfile"), QStringLiteral("pki.cnf"), QStringLiteral("-extensions"),
              extensions, QStringLiteral("-out"), name + QStringLiteral(".pem")});
}

}  // namespace

// The function-local static is made once even with concurrent callers. If the lambda throws, the
// static stays unmade and the next call tries again.
const TestPki& TestPki::Get() {
  static const TestPki pki = [] {
    // This is static inside the lambda, so the folder outlives it and every path stored below
    // stays valid until the process ends.
    static QTemporaryDir folder;  // removed when the process ends
    if (!folder.isValid()) throw std::runtime_error("no temporary folder for the test PKI");
    const QString path = folder.path();
    QFile config(path + QStringLiteral("/pki.cnf"));
    if (!config.open(QIODevice::WriteOnly) || config.write(kOpensslConfig) < 0) {
      throw std::runtime_error("can't write the openssl configuration");
    }
    config.close();

    // The CA is made first because every IssueByCa step reads ca.pem and ca.key.
    RunOpenssl(path,
               NewKeyRequest(QStringLiteral("ca"), QStringLiteral("/CN=phone-harvester test CA"))
                   << QStringLiteral("-x509") << QStringLiteral("-extensions")
                   << QStringLiteral("ca_ext") << QStringLiteral("-days") << QStringLiteral("3650")
                   << QStringLiteral("-out") << QStringLiteral("ca.pem"));
    IssueByCa(path, QStringLiteral("server"), QStringLiteral("/CN=localhost"),
              QStringLiteral("server_ext"), 2);
    IssueByCa(path, QStringLiteral("client"), QStringLiteral("/CN=") + kClientCommonName,
              QStringLiteral("client_ext"), 3);
    IssueByCa(path, QStringLiteral("other-name"), QStringLiteral("/CN=elsewhere.invalid"),
              QStringLiteral("other_name_ext"), 4);
    // The days value -1 makes this pair fail only on its dates; its name and issuer match the
    // valid server pair.
    IssueByCa(path, QStringLiteral("expired"), QStringLiteral("/CN=localhost"),
              QStringLiteral("server_ext"), 5, -1);
    // This has the same name and server extensions as the valid pair but is signed by its own key,
    // so only the issuer check fails against caFile.
    RunOpenssl(path, NewKeyRequest(QStringLiteral("self-signed"), QStringLiteral("/CN=localhost"))
                         << QStringLiteral("-x509") << QStringLiteral("-extensions")
                         << QStringLiteral("server_ext") << QStringLiteral("-days")
                         << QStringLiteral("3650") << QStringLiteral("-out")
                         << QStringLiteral("self-signed.pem"));

    TestPki made;
    made.folder_ = path;
    made.caFile = path + QStringLiteral("/ca.pem");
    made.serverCertFile = path + QStringLiteral("/server.pem");
    made.serverKeyFile = path + QStringLiteral("/server.key");
    made.otherNameCertFile = path + QStringLiteral("/other-name.pem");
    made.otherNameKeyFile = path + QStringLiteral("/other-name.key");
    made.expiredCertFile = path + QStringLiteral("/expired.pem");
    made.expiredKeyFile = path + QStringLiteral("/expired.key");
    made.selfSignedCertFile = path + QStringLiteral("/self-signed.pem");
    made.selfSignedKeyFile = path + QStringLiteral("/self-signed.key");
    made.clientCertFile = path + QStringLiteral("/client.pem");
    made.clientKeyFile = path + QStringLiteral("/client.key");
    return made;
  }();
  return pki;
}

// Each call writes a new file, named by a process-wide counter: the first is
// client-encrypted-0.key, the next client-encrypted-1.key. Concurrent calls therefore never write
// the same file. The files stay until the folder is removed, and the full path is returned.
QString TestPki::EncryptedClientKey(const QByteArray& passPhrase) const {
  static std::atomic<int> made{0};
  const QString name = QStringLiteral("client-encrypted-%1.key").arg(made++);
  // The pass phrase goes through the environment, not the command line.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The pass phrase bytes are read as UTF-8 and handed to openssl through -passout
  // env:TEST_PKI_PASS.
  environment.insert(QStringLiteral("TEST_PKI_PASS"), QString::fromUtf8(passPhrase));
  RunOpenssl(folder_,
             {QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("client.key"),
              QStringLiteral("-aes256"), QStringLiteral("-passout"),
              QStringLiteral("env:TEST_PKI_PASS"), QStringLiteral("-out"), name},
             environment);
  return folder_ + QLatin1Char('/') + name;
}

QString TestPki::ClientSubject() { return QStringLiteral("CN=") + kClientCommonName; }

// ---------------------------------------------------------------------------------------------
// LocalHttpServer and LocalHttpsServer

LocalHttpServer::LocalHttpServer(const HttpRoutes& routes)
    : LocalHttpServer(std::make_unique<httplib::Server>(), routes) {}

// An SSLServer whose context callback returned false reports itself invalid, so a failed TLS setup
// throws here before any port is bound.
LocalHttpServer::LocalHttpServer(std::unique_ptr<httplib::Server> server, const HttpRoutes& routes)
    : server_(std::move(server)) {
  if (!server_->is_valid()) throw std::runtime_error("the test server could not be set up");
  // Short limits keep the destructor from waiting long on an idle kept-alive connection.
  server_->set_keep_alive_timeout(1);
  server_->set_read_timeout(2);
  server_->set_write_timeout(2);
  // Routes are installed before binding and listening, so no request can arrive at a server
  // without its handlers.
  routes(*server_);
  // Binding asks for any free port on loopback; httplib gives a non-positive value when that
  // fails.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test server could not bind 127.0.0.1");
  // The server says it runs before it starts the threads that answer; the constructor waits
  // for those too, so that no thread of it is still being made when a test forks a process
  // (ThreadSanitizer's books of threads break when the two meet).
  auto poolMade = std::make_shared<std::promise<void>>();
  std::future<void> poolReady = poolMade->get_future();
  // httplib calls this factory from listen_after_bind to make its pool of answering threads. The
  // wrapper fulfils the promise once the pool exists. The shared_ptr keeps the promise alive
  // inside the stored function after the constructor returns.
  server_->new_task_queue = [makePool = server_->new_task_queue, poolMade] {
    httplib::TaskQueue* const pool = makePool();
    poolMade->set_value();
    return pool;
  };
  // The raw pointer is enough because server_ outlives the thread: Stop joins the thread before
  // server_ can go.
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  // The wait's result is ignored, so if no pool appears within five seconds the constructor simply
  // goes on.
  poolReady.wait_for(5s);
  // stop() does nothing until the server runs, so a destructor must not come before that.
  for (int waited = 0; !server_->is_running() && waited < 5000; ++waited) {
    std::this_thread::sleep_for(1ms);
  }
}

LocalHttpServer::~LocalHttpServer() { Stop(); }

// Stop can be called repeatedly, since a joined thread is no longer joinable. stop() makes
// listen_after_bind return, and the join waits for that.
void LocalHttpServer::Stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

QString LocalHttpServer::url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1").arg(port_) + path;
}

// The subjects of the client certificates that a LocalHttpsServer verified.
class ClientSubjectLog {
 public:
  // The mutex is needed because handshakes add subjects on the server's threads while a test reads
  // them on its own.
  void Add(const QString& subject) {
    std::lock_guard lock(mutex_);
    subjects_.push_back(subject);
  }
  // A copy is returned, so the caller can look through it while later handshakes keep adding.
  std::vector<QString> subjects() const {
    std::lock_guard lock(mutex_);
    return subjects_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<QString> subjects_;
};

namespace {

// The name is printed into a memory BIO in the RFC 2253 form, for example "CN=localhost". The
// BIO's data is not NUL-terminated, so its length is passed along. It is copied into a QString
// before the BIO is freed, because text points into the BIO's memory.
QString Subject(X509* certificate) {
  BIO* out = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(out, X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253);
  char* text = nullptr;
  const long size = BIO_get_mem_data(out, &text);
  QString subject = QString::fromUtf8(text, size);
  BIO_free(out);
  return subject;
}

// The server's verify callback: the log sits in the context's application data.
int RecordClientCertificate(int preverifyOk, X509_STORE_CTX* store) {
  // Only a check that passed at depth 0, the client's own certificate rather than its issuer, is
  // recorded. The SSL object comes from the store's ex data, then its context, then the log that
  // MakeTlsServer stored as the context's app data. Returning preverifyOk leaves OpenSSL's verdict
  // unchanged.
  if (preverifyOk == 1 && X509_STORE_CTX_get_error_depth(store) == 0) {
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* log = static_cast<ClientSubjectLog*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    log->Add(Subject(X509_STORE_CTX_get_current_cert(store)));
  }
  return preverifyOk;
}

// The same for a server that takes any certificate. OpenSSL calls back once for each fault it
// finds (a self-signed certificate is one) and once more at the end with preverifyOk set, which
// is where the certificate is recorded.
int RecordAnyClientCertificate(int preverifyOk, X509_STORE_CTX* store) {
  RecordClientCertificate(preverifyOk, store);
  return 1;
}

// The localhost pair is the default, and ServerPair swaps in one of TestPki's other pairs.
std::unique_ptr<httplib::Server> MakeTlsServer(ClientSubjectLog* log,
                                               LocalHttpsServer::ClientCertificate client,
                                               bool upToTls12,
                                               LocalHttpsServer::ServerPair serverPair) {
  using ClientCertificate = LocalHttpsServer::ClientCertificate;
  using ServerPair = LocalHttpsServer::ServerPair;
  const TestPki& pki = TestPki::Get();
  QByteArray certFile = pki.serverCertFile.toLocal8Bit();
  QByteArray keyFile = pki.serverKeyFile.toLocal8Bit();
  switch (serverPair) {
    case ServerPair::kForLocalhost:
      break;
    case ServerPair::kIssuedForAnotherName:
      certFile = pki.otherNameCertFile.toLocal8Bit();
      keyFile = pki.otherNameKeyFile.toLocal8Bit();
      break;
    case ServerPair::kExpired:
      certFile = pki.expiredCertFile.toLocal8Bit();
      keyFile = pki.expiredKeyFile.toLocal8Bit();
      break;
    case ServerPair::kSelfSigned:
      certFile = pki.selfSignedCertFile.toLocal8Bit();
      keyFile = pki.selfSignedKeyFile.toLocal8Bit();
      break;
  }
  // httplib runs this callback inside the SSLServer constructor, before MakeTlsServer returns, so
  // capturing the local byte arrays by reference is enough.
  return std::make_unique<httplib::SSLServer>([&](SSL_CTX& context) {
    // Returning false makes the server invalid, and LocalHttpServer's constructor then throws.
    if (upToTls12 && SSL_CTX_set_max_proto_version(&context, TLS1_2_VERSION) != 1) return false;
    if (SSL_CTX_use_certificate_chain_file(&context, certFile) != 1 ||
        SSL_CTX_use_PrivateKey_file(&context, keyFile, SSL_FILETYPE_PEM) != 1) {
      return false;
    }
    // With kRequired, only the test CA is trusted, its name is sent in the certificate request,
    // and a client without a certificate fails the handshake. With kRequiredAnyIssuer, no trust
    // store is loaded, so every client certificate fails verification and
    // RecordAnyClientCertificate accepts it anyway. Any other value asks for no client
    // certificate.
    if (client == ClientCertificate::kRequired) {
      const QByteArray ca = pki.caFile.toLocal8Bit();
      if (SSL_CTX_load_verify_locations(&context, ca, nullptr) != 1) return false;
      SSL_CTX_set_client_CA_list(&context, SSL_load_client_CA_file(ca));
      SSL_CTX_set_app_data(&context, log);
      SSL_CTX_set_verify(&context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                         RecordClientCertificate);
    } else if (client == ClientCertificate::kRequiredAnyIssuer) {
      SSL_CTX_set_app_data(&context, log);
      SSL_CTX_set_verify(&context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                         RecordAnyClientCertificate);
    }
    return true;
  });
}

}  // namespace

LocalHttpsServer::LocalHttpsServer(const HttpRoutes& routes, ClientCertificate clientCertificate,
                                   Protocols protocols, ServerPair serverPair)
    : LocalHttpsServer(std::make_shared<ClientSubjectLog>(), routes, clientCertificate, protocols,
                       serverPair) {}

// The base is built before log_, so the log handed to MakeTlsServer is kept alive by the parameter
// until it is moved into log_.
LocalHttpsServer::LocalHttpsServer(std::shared_ptr<ClientSubjectLog> log, const HttpRoutes& routes,
                                   ClientCertificate clientCertificate, Protocols protocols,
                                   ServerPair serverPair)
    : LocalHttpServer(MakeTlsServer(log.get(), clientCertificate,
                                    protocols == Protocols::kUpToTls12, serverPair),
                      routes),
      log_(std::move(log)) {}

// The handshakes write to the log: stop them before the log goes.
LocalHttpsServer::~LocalHttpsServer() { Stop(); }

// The name localhost makes a client check the certificate's DNS name, while ipUrl makes it check
// the IP address entry.
QString LocalHttpsServer::url(const QString& path) const {
  return QStringLiteral("https://localhost:%1").arg(port()) + path;
}

QString LocalHttpsServer::ipUrl(const QString& path) const {
  return QStringLiteral("https://127.0.0.1:%1").arg(port()) + path;
}

std::vector<QString> LocalHttpsServer::clientSubjects() const { return log_->subjects(); }

// ---------------------------------------------------------------------------------------------
// RawScript and RawServer

RawScript& RawScript::Receive() {
  // Steps run in the order they are added; each builder returns the script so that calls chain.
  steps_.push_back({Step::Kind::kReceive, {}, {}});
  return *this;
}

RawScript& RawScript::ReceiveTlsRecord() {
  steps_.push_back({Step::Kind::kReceiveTlsRecord, {}, {}});
  return *this;
}

RawScript& RawScript::Reset() {
  steps_.push_back({Step::Kind::kReset, {}, {}});
  return *this;
}

RawScript& RawScript::Send(std::string bytes) {
  steps_.push_back({Step::Kind::kSend, std::move(bytes), {}});
  return *this;
}

RawScript& RawScript::Pause(std::chrono::milliseconds duration) {
  steps_.push_back({Step::Kind::kPause, {}, duration});
  return *this;
}

// Each byte gets its own Send and a Pause, the last byte included. For example, "ab" becomes four
// steps: send a, pause, send b, pause.
RawScript& RawScript::Trickle(const std::string& bytes, std::chrono::milliseconds every) {
  for (char byte : bytes) Send(std::string(1, byte)).Pause(every);
  return *this;
}

namespace {
// Connections beyond this count are closed without a script, which also bounds the number of
// threads the destructor joins.
constexpr int kMaxConnections = 64;
// The longest a Receive waits for bytes: a bound for a client that neither sends nor closes.
constexpr auto kReceiveLimit = 30s;
}  // namespace

// An empty script list gets one empty script, so Play's index into scripts_ is always valid. An
// empty script accepts the connection and then closes it.
RawServer::RawServer(std::vector<RawScript> scripts, Layer layer) : scripts_(std::move(scripts)) {
  if (scripts_.empty()) scripts_.emplace_back();
  if (layer == Layer::kTls) {
    const TestPki& pki = TestPki::Get();
    tls_.reset(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!tls_ ||
        SSL_CTX_use_certificate_chain_file(tls_.get(), pki.serverCertFile.toLocal8Bit()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_.get(), pki.serverKeyFile.toLocal8Bit(),
                                    SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("the raw test server could not set up TLS");
    }
  }
  // Binding to port 0 lets the kernel choose the port, which getsockname then reads back into
  // address.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the raw test server could not listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // The destructor writes to this once and nobody reads it, so it stays readable. Every poll on
  // it, in Accept, WaitReadable and Sleep, then wakes at once.
  stopEvent_ = eventfd(0, EFD_CLOEXEC);
  // The acceptor starts last, after every member it reads has been set.
  acceptor_ = std::thread(&RawServer::Accept, this);
}

// If the stop signal cannot be written, no thread would ever wake, so the joins would hang. The
// acceptor is joined first, so connections_ no longer grows while it is walked. The descriptors
// are closed only after every thread is done with them.
RawServer::~RawServer() {
  const std::uint64_t one = 1;
  if (write(stopEvent_, &one, sizeof one) != sizeof one) std::terminate();
  acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  close(listener_);
  close(stopEvent_);
}

QString RawServer::url(const QString& path) const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? "https" : "http").arg(port_) + path;
}

std::vector<std::string> RawServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int RawServer::connectionCount() const {
  std::lock_guard lock(mutex_);
  return connectionCount_;
}

// A stop signal ends the loop even when a connection is waiting, and a failed poll ends it too.
void RawServer::Accept() {
  for (;;) {
    pollfd waits[2] = {{listener_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN) != 0) return;
    const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    // A send to a client that stopped reading gives up instead of holding the destructor.
    const timeval sendLimit{5, 0};
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    // So does a TLS handshake with a client that stops in the middle of it.
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &sendLimit, sizeof sendLimit);
    // connectionCount_ counts accepted connections and gives each its index: 0, 1, 2 and so on.
    std::lock_guard lock(mutex_);
    if (connectionCount_ == kMaxConnections) {
      close(socket);
      continue;
    }
    // The new thread owns the socket and closes it when its script ends.
    connections_.emplace_back(&RawServer::Play, this, connectionCount_++, socket);
  }
}

// This returns true when the socket has something to report and the server is not stopping. A
// hang-up counts, and the read that follows then returns 0.
bool RawServer::WaitReadable(int socket, std::chrono::milliseconds timeout) const {
  pollfd waits[2] = {{socket, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
  const int ready = poll(waits, 2, static_cast<int>(timeout.count()));
  return ready > 0 && (waits[1].revents & POLLIN) == 0;
}

// This returns true when the whole duration passed, and false as soon as the server stops.
bool RawServer::Sleep(std::chrono::milliseconds duration) const {
  pollfd stop = {stopEvent_, POLLIN, 0};
  return poll(&stop, 1, static_cast<int>(duration.count())) == 0;
}

void RawServer::Play(int connection, int socket) {
  // Connections past the end reuse the last script: with two scripts, the third connection (index
  // 2) plays script 1.
  const RawScript& script = scripts_[std::min<std::size_t>(connection, scripts_.size() - 1)];
  std::unique_ptr<SSL, decltype(&SSL_free)> tls(nullptr, SSL_free);
  if (tls_) {
    // OpenSSL writes with write(), which raises SIGPIPE on a connection the client closed: held
    // blocked in this thread, the signal ends with it.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    tls.reset(SSL_new(tls_.get()));
    // A failed handshake, or one cut off by the five-second receive limit set in Accept, closes
    // the socket without playing the script.
    if (!tls || SSL_set_fd(tls.get(), socket) != 1 || SSL_accept(tls.get()) != 1) {
      close(socket);
      return;
    }
  }
  // Bytes in and out, through TLS on a kTls server.
  const auto receiveSome = [&](char* buffer, int size) -> ssize_t {
    if (!tls) return recv(socket, buffer, size, 0);
    return SSL_read(tls.get(), buffer, size);
  };
  const auto sendSome = [&](const char* bytes, std::size_t size) -> ssize_t {
    if (!tls) return send(socket, bytes, size, MSG_NOSIGNAL);
    // Each SSL_write takes at most 16 KiB, the largest plaintext of one TLS record, and the send
    // loop passes on the rest.
    return SSL_write(tls.get(), bytes, static_cast<int>(std::min<std::size_t>(size, 1 << 14)));
  };
  std::string unread;  // received bytes that are not part of a recorded request yet
  // Reads more bytes into unread; false when the client closed, the read failed or the server
  // stops.
  const auto receiveMore = [&] {
    // Bytes OpenSSL has already decrypted no longer show on the socket, so they are checked first;
    // otherwise poll could wait although data is ready.
    if (!(tls && SSL_pending(tls.get()) > 0) && !WaitReadable(socket, kReceiveLimit)) {
      return false;
    }
    char buffer[4096];
    const ssize_t received = receiveSome(buffer, sizeof buffer);
    if (received <= 0) return false;
    unread.append(buffer, received);
    return true;
  };
  bool reset = false;
  const auto playStep = [&](const RawScript::Step& step) {
    switch (step.kind) {
      // Only the header block is recorded, up to and including the blank line, and no body is
      // read. For example, "GET / HTTP/1.1\r\nHost: x\r\n\r\nXY" finds the end at 23, records 27
      // bytes and leaves "XY" unread for the next step.
      case RawScript::Step::Kind::kReceive: {
        std::size_t end;
        while ((end = unread.find("\r\n\r\n")) == std::string::npos) {
          if (!receiveMore()) return false;
        }
        std::lock_guard lock(mutex_);
        requests_.push_back(unread.substr(0, end + 4));
        unread.erase(0, end + 4);
        return true;
      }
      case RawScript::Step::Kind::kReceiveTlsRecord: {
        // A record is a 5-byte header, whose last two bytes give the length of what follows.
        const auto recordSize = [&] {
          return unread.size() < 5
                     ? std::size_t(5)
                     : 5 + (std::size_t(std::uint8_t(unread[3])) << 8 | std::uint8_t(unread[4]));
        };
        while (unread.size() < recordSize()) {
          if (!receiveMore()) return false;
        }
        unread.erase(0, recordSize());
        return true;
      }
      case RawScript::Step::Kind::kSend: {
        std::string bytes = step.bytes;
        // Every "{port}" placeholder, six characters long, becomes the server's port. The port
        // itself never contains the placeholder, so the loop ends.
        for (std::size_t at; (at = bytes.find("{port}")) != std::string::npos;) {
          bytes.replace(at, 6, std::to_string(port_));
        }
        for (std::size_t sent = 0; sent < bytes.size();) {
          const ssize_t n = sendSome(bytes.data() + sent, bytes.size() - sent);
          // A send that fails or times out after the five-second limit ends the script.
          if (n <= 0) return false;
          sent += n;
        }
        return true;
      }
      case RawScript::Step::Kind::kPause:
        return Sleep(step.pause);
      // A reset step ends the script here and marks the socket for an abortive close.
      case RawScript::Step::Kind::kReset:
        reset = true;
        return false;
    }
    return false;
  };
  // The first step that fails ends the script, and the remaining steps are skipped.
  for (const RawScript::Step& step : script.steps()) {
    if (!playStep(step)) break;
  }
  // Linger on with a zero time makes close send a reset instead of a normal end, so the client
  // sees the connection reset. Otherwise TLS sends its close notice and the write side is shut
  // down before close.
  if (reset) {
    const linger abort{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else {
    if (tls) SSL_shutdown(tls.get());
    shutdown(socket, SHUT_WR);
  }
  close(socket);
}

// ---------------------------------------------------------------------------------------------
// UnansweredPort

UnansweredPort::UnansweredPort() {
  // queued_ is a client socket that connects to this same listener, so the listener's queue is
  // already full when a test connects.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  queued_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // A backlog of 0 holds one connection that nobody accepts; Linux drops the SYNs after it.
  if (listener_ < 0 || queued_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 0) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      connect(queued_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    throw std::runtime_error("the unanswered port could not be set up on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // The listener is readable once the connection sits in its queue.
  pollfd queued = {listener_, POLLIN, 0};
  // The constructor waits at most five seconds for the queued connection and throws if it never
  // appears.
  if (poll(&queued, 1, 5000) != 1) throw std::runtime_error("the unanswered port's queue is empty");
}

UnansweredPort::~UnansweredPort() {
  close(queued_);
  close(listener_);
}
