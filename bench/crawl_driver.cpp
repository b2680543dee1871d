// The crawl benchmark driver: a whole run over a long list against local HTTP servers, with
// the time taken and the peak memory of the process.
//
//   bench_crawl_driver [LINES] [PAGES] [PARALLEL] [SERVERS] [SLOW_MS] [JOURNAL]
//
// Each line names a distinct site (its query makes the site key unique) on one of SERVERS
// servers of 127.0.0.1 in turn, so every line loads a home page of realistic size and up to
// SERVERS sites are loaded at once (one server never has two requests at once); with PAGES > 1
// each home page links to sub-pages. The first line's site answers after SLOW_MS: a slow site at
// the head of the list, which the lines after it must not make the memory grow behind.
// JOURNAL 0 runs without the run journal, for its cost.
// Defaults: 10000 lines, 1 page, 64 sites at once, 64 servers, no slow site, a journal.

#include <httplib.h>
#include <sys/resource.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "run/scraper.h"

namespace {

// Each line a distinct site on one of the servers in turn; the first line names the slow page.
QStringList ListLines(const std::vector<int>& ports, int lines) {
  QStringList list;
  for (int k = 0; k < lines; ++k) {
    const int port = ports[k % ports.size()];
    list.append(QStringLiteral("http://127.0.0.1:%1/%2?site=%3")
                    .arg(port)
                    .arg(k == 0 ? "slow" : "")
                    .arg(k));
  }
  return list;
}

// Sub-page links are absolute: relative ones resolve to https, which this server does not speak.
std::string HomePage(int port) {
  const std::string site = "http://127.0.0.1:" + std::to_string(port);
  std::string page = "<html><head><title>Компания</title></head><body>";
  for (int i = 0; i < 200; ++i) {
    page += "<p>Текст страницы с описанием услуг компании, номер " + std::to_string(i) + ".</p>";
    if (i % 50 == 0) page += "<p>Тел.: +7 (495) 123-45-" + std::to_string(10 + i / 50) + "</p>";
    if (i % 40 == 0)
      page += "<a href=\"" + site + "/contacts" + std::to_string(i) + "\">Контакты</a>";
  }
  return page + "</body></html>";
}

}  // namespace

double ResidentMiB() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024.0) / 1024.0;
}

// A server of its own port with its home page, its sub-pages and the slow page.
class Site {
 public:
  explicit Site(int slowMs) {
    server_.new_task_queue = [] { return new httplib::ThreadPool(2); };
    server_.Get("/", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(home_, "text/html; charset=utf-8");
    });
    server_.Get("/slow", [this, slowMs](const httplib::Request&, httplib::Response& response) {
      std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
      response.set_content(home_, "text/html; charset=utf-8");
    });
    server_.Get(R"(/contacts\d+)", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<p>Звоните: 8 (916) 123-45-67</p>", "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    home_ = HomePage(port_);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Site() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  std::string home_;
  int port_ = 0;
  std::thread thread_;
};

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int pages = argc > 2 ? std::atoi(argv[2]) : 1;
  const int parallel = argc > 3 ? std::atoi(argv[3]) : 64;
  const int serverCount = std::max(1, argc > 4 ? std::atoi(argv[4]) : 64);
  const int slowMs = argc > 5 ? std::atoi(argv[5]) : 0;
  const bool journal = argc > 6 ? std::atoi(argv[6]) != 0 : true;

  std::vector<std::unique_ptr<Site>> sites;
  std::vector<int> ports;
  for (int i = 0; i < serverCount; ++i) {
    sites.push_back(std::make_unique<Site>(slowMs));
    ports.push_back(sites.back()->port());
  }

  QTemporaryDir folder;
  QDir::setCurrent(folder.path());  // page.html goes to the working directory
  RunRequest request;
  request.lines = ListLines(ports, lines);
  request.pageLimit = pages;
  request.settings.programFolder = folder.path();
  request.settings.parallelSites = parallel;
  request.keepJournal = journal;
  TScraper scraper(std::move(request));
  std::atomic<qsizetype> rowsTold{0};
  qsizetype logLines = 0;
  QObject::connect(
      &scraper, &TScraper::NewsReady, &scraper,
      [&] {
        const RunNews news = scraper.TakeNews();
        rowsTold += news.rows.size();
        logLines += news.logLines.size();
      },
      Qt::DirectConnection);

  // The memory in use as the rows come: what the run holds beside the rows and the log, which
  // grow with the list, stays the same however long the list is.
  std::vector<std::pair<qsizetype, double>> samples;  // (rows, resident MiB)
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout,
                   [&] { samples.emplace_back(rowsTold.load(), ResidentMiB()); });
  sampler.start(100);

  QElapsedTimer timer;
  timer.start();
  QEventLoop loop;
  QObject::connect(&scraper, &QThread::finished, &loop, &QEventLoop::quit);
  scraper.start();
  loop.exec();
  scraper.wait();
  const double seconds = timer.elapsed() / 1000.0;
  sampler.stop();

  sites.clear();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "lines %d, pages per site %d, %d sites at once on %d servers, journal %s: %.2f s, "
      "%.0f lines/s, "
      "rows %lld, log lines %lld, peak RSS %.1f MiB\n",
      lines, pages, parallel, serverCount, journal ? "on" : "off", seconds, lines / seconds,
      static_cast<long long>(scraper.Results().rowCount()), static_cast<long long>(logLines),
      usage.ru_maxrss / 1024.0);
  std::printf("resident MiB by rows committed:");
  for (const int percent : {10, 25, 50, 75, 100}) {
    const qsizetype rows = lines * percent / 100;
    const auto at = std::find_if(samples.begin(), samples.end(),
                                 [rows](const auto& sample) { return sample.first >= rows; });
    if (at != samples.end()) std::printf(" %d%% %.1f", percent, at->second);
  }
  std::printf("\n");
  return scraper.Results().rowCount() == lines ? 0 : 1;
}
