// The program in batch mode against hostile local servers: what a page that never ends costs,
// and how long a stop takes while a slow page is loading.
//
//   bench_hostile_driver endless   a body sent at full speed for ever, then an ordinary page:
//                                  the time of the run, its peak memory, its exit status
//   bench_hostile_driver stop      a page that sends one byte a second; SIGINT once the request
//                                  has arrived: the time from the signal to the program's end
//   bench_hostile_driver bigpages SITES [SECONDS]
//                                  SITES sites, each on a server of its own, whose every page is
//                                  8 MiB of links, loaded SITES at once with 5 pages a site;
//                                  SIGINT after SECONDS (3 by default): the time from the signal
//                                  to the program's end, and the peak memory of the run
//
// The program is a copy of the build's executable in a temporary folder of its own, run as a
// child process, so that the figures are those of the real program.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A server on 127.0.0.1 that answers every connection with `answer` (on its own thread).
class HostileServer {
 public:
  using Answer = void (*)(int socket, const std::atomic<bool>& stopping);

  explicit HostileServer(Answer answer) : answer_(answer) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
    listen(listener_, 16);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~HostileServer() {
    stopping_ = true;
    acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    close(listener_);
  }
  int port() const { return port_; }
  int requests() const { return requests_; }

 private:
  void Accept() {
    while (!stopping_) {
      pollfd wait{listener_, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket < 0) continue;
      connections_.emplace_back([this, socket] {
        char request[4096];
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
          const ssize_t received = recv(socket, request, sizeof request, 0);
          if (received <= 0) break;
          head.append(request, received);
        }
        ++requests_;
        answer_(socket, stopping_);
        close(socket);
      });
    }
  }

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

bool SendAll(int socket, const std::string& bytes) {
  return send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

void EndlessBody(int socket, const std::atomic<bool>& stopping) {
  if (!SendAll(socket, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>x</title>"))
    return;
  const std::string chunk(64 * 1024, 'x');
  while (!stopping && SendAll(socket, chunk)) {
  }
}

void OneBytePerSecond(int socket, const std::atomic<bool>& stopping) {
  if (!SendAll(socket, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n")) return;
  for (int i = 0; i < 600 && !stopping; ++i) {
    if (!SendAll(socket, " ")) return;
    for (int tenth = 0; tenth < 10 && !stopping; ++tenth) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

// 8 MiB of same-site links, as a catalogue page that lists everything might be.
void PageOfLinks(int socket, const std::atomic<bool>& stopping) {
  static const std::string page = [] {
    std::string body = "<title>Каталог</title><p>8 (916) 123-45-67</p>";
    for (int i = 0; body.size() < 8 * 1024 * 1024 - 64; ++i) {
      body += "<a href=\"/catalog/item-" + std::to_string(i) + ".html\">Товар</a>\n";
    }
    return body;
  }();
  if (!SendAll(socket, "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n")) {
    return;
  }
  constexpr size_t kChunk = 256 * 1024;
  for (size_t at = 0; at < page.size() && !stopping; at += kChunk) {
    if (!SendAll(socket, page.substr(at, kChunk))) return;
  }
}

void OrdinaryPage(int socket, const std::atomic<bool>&) {
  SendAll(socket, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>8 (916) 123-45-67</p>");
}

struct ChildRun {
  double seconds = 0;  // from the start, or from the signal when one was sent
  double peakMiB = 0;
  int exitStatus = -1;
};

// Runs the copied program in batch mode over the list; `whileRunning` may act on the child.
template <typename Act>
ChildRun RunBatch(const QString& folder, const QByteArray& list, Act whileRunning,
                  const char* pages = "1", const char* parallel = "8") {
  QFile listFile(folder + QStringLiteral("/list.txt"));
  listFile.open(QIODevice::WriteOnly);
  listFile.write(list);
  listFile.close();
  const QByteArray exe = (folder + QStringLiteral("/phone-harvester")).toLocal8Bit();
  const QByteArray listPath = listFile.fileName().toLocal8Bit();
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.toLocal8Bit().constData()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execl(exe.constData(), exe.constData(), "--batch", listPath.constData(), "--pages", pages,
          "--parallel", parallel, static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto measuredFrom = whileRunning(child).value_or(start);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  ChildRun run;
  run.seconds = std::chrono::duration<double>(Clock::now() - measuredFrom).count();
  run.peakMiB = usage.ru_maxrss / 1024.0;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "endless" && mode != "stop" && mode != "bigpages") {
    std::fprintf(stderr, "usage: bench_hostile_driver endless|stop|bigpages SITES [SECONDS]\n");
    return 2;
  }
  QTemporaryDir folder;
  QFile::copy(QStringLiteral(PHONE_HARVESTER_EXE),
              folder.filePath(QStringLiteral("phone-harvester")));
  QFile::setPermissions(folder.filePath(QStringLiteral("phone-harvester")),
                        QFile::permissions(QStringLiteral(PHONE_HARVESTER_EXE)));
  HostileServer ordinary(OrdinaryPage);
  const QByteArray ordinaryLine =
      QStringLiteral("http://127.0.0.1:%1/\n").arg(ordinary.port()).toLatin1();

  if (mode == "endless") {
    HostileServer endless(EndlessBody);
    const QByteArray list =
        QStringLiteral("http://127.0.0.1:%1/\n").arg(endless.port()).toLatin1() + ordinaryLine;
    const ChildRun run =
        RunBatch(folder.path(), list, [](pid_t) { return std::optional<Clock::time_point>(); });
    std::printf(
        "endless body then an ordinary page: %.2f s, peak RSS %.1f MiB, exit %d, "
        "ordinary page loaded: %s\n",
        run.seconds, run.peakMiB, run.exitStatus, ordinary.requests() == 1 ? "yes" : "no");
    return 0;
  }

  if (mode == "bigpages") {
    const int sites = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
    std::vector<std::unique_ptr<HostileServer>> servers;
    QByteArray list;
    for (int i = 0; i < sites; ++i) {
      servers.push_back(std::make_unique<HostileServer>(PageOfLinks));
      list += QStringLiteral("http://127.0.0.1:%1/\n").arg(servers.back()->port()).toLatin1();
    }
    const QByteArray parallel = QByteArray::number(std::min(sites, 64));
    const ChildRun run = RunBatch(
        folder.path(), list,
        [&](pid_t child) {
          std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
          const auto signalled = Clock::now();
          kill(child, SIGINT);
          return std::optional<Clock::time_point>(signalled);
        },
        "5", parallel.constData());
    int requests = 0;
    for (const auto& server : servers) requests += server->requests();
    std::printf(
        "%d sites of 8 MiB pages of links, %s at once: SIGINT after %.1f s (%d pages "
        "requested), %.3f s from SIGINT to the end, peak RSS %.1f MiB, exit %d\n",
        sites, parallel.constData(), seconds, requests, run.seconds, run.peakMiB, run.exitStatus);
    return 0;
  }

  HostileServer slow(OneBytePerSecond);
  const QByteArray list =
      QStringLiteral("http://127.0.0.1:%1/\n").arg(slow.port()).toLatin1() + ordinaryLine;
  const ChildRun run = RunBatch(folder.path(), list, [&](pid_t child) {
    while (slow.requests() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // well into the slow page
    const auto signalled = Clock::now();
    kill(child, SIGINT);
    return std::optional<Clock::time_point>(signalled);
  });
  std::printf(
      "stop while a slow page loads: %.3f s from SIGINT to the end, exit %d, "
      "next line loaded: %s\n",
      run.seconds, run.exitStatus, ordinary.requests() > 0 ? "yes" : "no");
  return 0;
}
