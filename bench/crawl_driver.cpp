// The crawl benchmark driver: a whole run over a long list against a local HTTP server, with
// the time taken and the peak memory of the process.
//
//   bench_crawl_driver [LINES] [PAGES]
//
// Each line names a distinct site on 127.0.0.1 (its query makes the site key unique), so every
// line loads a home page of realistic size; with PAGES > 1 each home page links to sub-pages.

#include <httplib.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

#include "run/result_table.h"
#include "run/run_view.h"
#include "run/scraper.h"

namespace {

class CountingView : public RunView {
 public:
  CountingView(int port, int lines, int pageLimit) : port_(port), lines_(lines), pageLimit_(pageLimit) {}
  void ClearLog() override { log_.clear(); }
  void AddLogLine(const QString& line) override { log_.append(line); }
  QString LogText() const override { return log_.join(QLatin1Char('\n')) + QLatin1Char('\n'); }
  qsizetype UrlLineCount() const override { return lines_; }
  QString UrlLine(qsizetype k) const override {
    return QStringLiteral("http://127.0.0.1:%1/?site=%2").arg(port_).arg(k);
  }
  int PageLimit() const override { return pageLimit_; }
  void ClearResults() override { results_ = 0; }
  void AddResultLine(const QString&) override { ++results_; }
  void SetProgress(int, int) override {}
  void SetRunControlsEnabled(bool) override {}
  void RunFinished() override {}
  qsizetype results() const { return results_; }
  qsizetype logLines() const { return log_.size(); }

 private:
  int port_;
  int lines_;
  int pageLimit_;
  QStringList log_;
  qsizetype results_ = 0;
};

// Sub-page links are absolute: relative ones resolve to https, which this server does not speak.
std::string HomePage(int port) {
  const std::string site = "http://127.0.0.1:" + std::to_string(port);
  std::string page = "<html><head><title>Компания</title></head><body>";
  for (int i = 0; i < 200; ++i) {
    page += "<p>Текст страницы с описанием услуг компании, номер " + std::to_string(i) + ".</p>";
    if (i % 50 == 0) page += "<p>Тел.: +7 (495) 123-45-" + std::to_string(10 + i / 50) + "</p>";
    if (i % 40 == 0) page += "<a href=\"" + site + "/contacts" + std::to_string(i) + "\">Контакты</a>";
  }
  return page + "</body></html>";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int pages = argc > 2 ? std::atoi(argv[2]) : 1;

  httplib::Server server;
  std::string home;
  server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(home, "text/html; charset=utf-8");
  });
  server.Get(R"(/contacts\d+)", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<p>Звоните: 8 (916) 123-45-67</p>", "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  home = HomePage(port);
  std::thread serverThread([&] { server.listen_after_bind(); });

  QTemporaryDir folder;
  QDir::setCurrent(folder.path());  // page.html goes to the working directory
  CountingView view(port, lines, pages);
  ResultTable table;
  ScraperSettings settings;
  settings.programFolder = folder.path();
  TScraper scraper(&view, &table, settings);

  QElapsedTimer timer;
  timer.start();
  QEventLoop loop;
  QObject::connect(&scraper, &QThread::finished, &loop, &QEventLoop::quit);
  scraper.start();
  loop.exec();
  scraper.wait();
  const double seconds = timer.elapsed() / 1000.0;

  server.stop();
  serverThread.join();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("lines %d, pages per site %d: %.2f s, %.0f lines/s, rows %lld, log lines %lld, "
              "peak RSS %.1f MiB\n",
              lines, pages, seconds, lines / seconds, static_cast<long long>(table.rowCount()),
              static_cast<long long>(view.logLines()), usage.ru_maxrss / 1024.0);
  return table.rowCount() == lines ? 0 : 1;
}
