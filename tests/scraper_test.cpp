// Whole runs against a local server: rows, log lines, progress, the log file, site reuse, stop,
// pause and the three levels of failure.

#include "run/scraper.h"
#include "run/site_scheduler.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "errors.h"
#include "harvest/priority_markers.h"
#include "results_export.h"
#include "run/log_file.h"
#include "support/local_servers.h"
#include "support/qt_print.h"
#include "support/recording_view.h"
#include "support/run_harness.h"
#include "support/rows.h"
#include "text/codepage.h"
#include "time_left.h"

using namespace std::chrono_literals;

namespace {

const QString kFinished = QStringLiteral("Сбор данных завершен");
const QString kPause = QStringLiteral("Включаем паузу");
const QString kResume = QStringLiteral("Отключаем паузу, продолжаем работу");
const QString kStopping = QStringLiteral("Останавливаем работу");

// A site on 127.0.0.1 whose pages are set by the test; counts the requests of each path, keeps
// their order and the most requests it ever had at once. Over TLS it answers as
// https://localhost:PORT, which is what relative links of a page resolve to.
class Site {
 public:
  enum class Scheme { kHttp, kHttps };
  explicit Site(Scheme scheme = Scheme::kHttp) {
    const HttpRoutes routes = [this](httplib::Server& server) {
      server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response);
      });
    };
    if (scheme == Scheme::kHttps) {
      https_ = std::make_unique<LocalHttpsServer>(routes);
    } else {
      http_ = std::make_unique<LocalHttpServer>(routes);
    }
  }

  void Serve(const std::string& path, const std::string& body,
             std::chrono::milliseconds delay = 0ms, int status = 200,
             const std::string& contentType = "text/html; charset=utf-8") {
    std::lock_guard lock(mutex_);
    pages_[path] = Page{body, contentType, status, delay, {}};
  }
  // Answers path with a "302 Found" to location.
  void Redirect(const std::string& path, const std::string& location) {
    std::lock_guard lock(mutex_);
    pages_[path] = Page{"", "text/html", 302, 0ms, location};
  }
  int Hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(requested_.begin(), requested_.end(), path));
  }
  int TotalHits() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(requested_.size());
  }
  std::vector<std::string> Requested() {
    std::lock_guard lock(mutex_);
    return requested_;
  }
  int MostAtOnce() {
    std::lock_guard lock(mutex_);
    return mostAtOnce_;
  }
  // Starts the records afresh, for the next run.
  void ForgetRequests() {
    std::lock_guard lock(mutex_);
    requested_.clear();
    mostAtOnce_ = 0;
  }
  QString url(const QString& path) const { return https_ ? https_->url(path) : http_->url(path); }

  // Called on the server's thread as each request arrives, before it is answered; set before
  // the run starts.
  std::function<void(const std::string& path)> onRequest;

 private:
  struct Page {
    std::string body;
    std::string contentType;
    int status = 200;
    std::chrono::milliseconds delay{0};
    std::string location;
  };

  // Counts the request as in flight until its answer is made (before it is sent, so the next
  // request of a client that waits for this answer never overlaps it).
  void Answer(const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard lock(mutex_);
      mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
    }
    AnswerPage(request, response);
    std::lock_guard lock(mutex_);
    --atOnce_;
  }

  void AnswerPage(const httplib::Request& request, httplib::Response& response) {
    Page page;
    {
      std::lock_guard lock(mutex_);
      requested_.push_back(request.path);
      const auto it = pages_.find(request.path);
      if (it == pages_.end()) {
        response.status = 404;
        return;
      }
      page = it->second;
    }
    if (onRequest) onRequest(request.path);
    if (page.delay.count() > 0) std::this_thread::sleep_for(page.delay);
    response.status = page.status;
    if (!page.location.empty()) response.set_header("Location", page.location);
    response.set_content(page.body, page.contentType);
  }

  std::mutex mutex_;
  int atOnce_ = 0;
  int mostAtOnce_ = 0;
  std::map<std::string, Page> pages_;
  std::vector<std::string> requested_;
  std::unique_ptr<LocalHttpServer> http_;
  std::unique_ptr<LocalHttpsServer> https_;
};

TEST(CrawlRun, RowsLogProgressAndLogFile) {
  Site site;
  site.Serve("/a", "<title>Контакты</title><p>Тел.: +7 (495) 123-45-67</p>");
  site.Serve("/none", "<title>Пусто</title><p>нет номеров</p>");
  RunHarness harness;
  const QString a = site.url("/a");
  const QString none = site.url("/none");
  RecordingView view({a, QString(), QStringLiteral("  \t"),
                      a.toUpper().replace("HTTP://", "http://"), none, none});
  TScraper& run = harness.Run(view);

  EXPECT_TRUE(run.CompletedNormally());
  EXPECT_TRUE(run.Outcome().logFileWritten);
  const QString aUpper = a.toUpper().replace("HTTP://", "http://");
  EXPECT_EQ(OrigUrls(harness.table), QStringList({a, "", "  \t", aUpper, none, none}));
  EXPECT_EQ(UrlsParsed(harness.table), QStringList({a, "", "", aUpper, none, none}));
  EXPECT_EQ(PhoneLists(harness.table),
            QStringList({"+7 (495) 123-45-67", "", "", "+7 (495) 123-45-67", "", ""}));
  EXPECT_EQ(Titles(harness.table),
            QStringList({"Контакты", "", "", "Контакты", "Пусто", "Пусто"}));
  EXPECT_EQ(view.results, PhoneLists(harness.table));
  // A repeated site (also in other letter case) and a "zero" site are loaded once.
  EXPECT_EQ(site.Hits("/a"), 1);
  EXPECT_EQ(site.Hits("/none"), 1);

  const QString logName = harness.LogFileName();
  ASSERT_FALSE(logName.isEmpty());
  EXPECT_EQ(view.UnstampedLog(),
            QStringList({"Начинаем работу.", "Запускаем поиск телефонов по списку ссылок", "",
                         "Загружаем сайт: " + a, "Найден телефон: +7 (495) 123-45-67", "",
                         "Загружаем сайт: " + none, kFinished,
                         "Работа завершена, лог записан в " + logName}));

  // The file holds the run's log up to its "Работа завершена" line, Windows-1251, CR LF.
  QString expectedFile;
  for (const QString& line : view.log) expectedFile += line + "\r\n";
  EXPECT_EQ(harness.LogFileBytes(), codepage::ToCp1251(expectedFile));

  ASSERT_FALSE(view.progress.empty());
  // The bar counts the lines finished, up to all of them, and goes back to 0 at the end.
  EXPECT_EQ(view.progress.front(), std::make_pair(6, 0));
  EXPECT_TRUE(std::is_sorted(view.progress.begin(), view.progress.end() - 1));
  EXPECT_EQ(view.progress.end()[-2], std::make_pair(6, 6));
  EXPECT_EQ(view.progress.back(), std::make_pair(6, 0));
  EXPECT_EQ(view.endCalls, 1);
}

TEST(CrawlRun, SiteKeysOfQueriesAndPrefixes) {
  struct Case {
    QString url;
    QString key;
  } cases[] = {
      {"https://a.ru/?x=1&y=2", "https://a.ru/?x!!!equals!!!1&y!!!equals!!!2"},
      {"https://a.ru/", "https://a.ru/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SiteKey(c.url), c.key) << c.url.toStdString();

  Site site;
  site.Serve("/q", "<p>8 (916) 123-45-67</p>");
  RunHarness harness;
  const QString query = site.url("/q?id=1");
  const QString capitals = "HTTP://" + site.url("/q").mid(7);
  RecordingView view({query, query, capitals, "httpfoo"});
  harness.Run(view);
  EXPECT_EQ(site.Hits("/q"), 2);  // the query and the capitals make two site keys
  EXPECT_EQ(PhoneLists(harness.table)[1], "8 (916) 123-45-67");
  // "HTTP://" in capitals is a scheme; a host that merely starts with "http" gets nothing.
  EXPECT_EQ(UrlsParsed(harness.table)[2], capitals);
  EXPECT_EQ(PhoneLists(harness.table)[2], "8 (916) 123-45-67");
  EXPECT_EQ(UrlsParsed(harness.table)[3], "httpfoo");
}

TEST(CrawlRun, FailedSiteIsLoggedOnceAndNotRetried) {
  Site site;
  site.Serve("/ok", "<title>T</title>+7 916 123 45 67");
  RunHarness harness;
  const QString missing = site.url("/missing");
  RecordingView view({missing, site.url("/ok"), missing});
  TScraper& run = harness.Run(view);
  EXPECT_TRUE(run.CompletedNormally());
  EXPECT_EQ(site.Hits("/missing"), 1);
  EXPECT_EQ(PhoneLists(harness.table), QStringList({"", "+7 916 123 45 67", ""}));
  EXPECT_EQ(view.UnstampedLog().filter(QStringLiteral("Ошибка: ")),
            QStringList({"Ошибка: 404 Не найдено"}));
  EXPECT_TRUE(view.UnstampedLog().contains(kFinished));
}

// Presses stop once the server has received `requests` requests, as a user would while the
// last of them loads.
void StopOnceRequested(RunHarness& harness, const RawServer& server, std::size_t requests,
                       QTimer& timer) {
  QObject::connect(&timer, &QTimer::timeout, [&harness, &server, requests] {
    if (server.requests().size() >= requests && harness.Current()) harness.Current()->Control().Stop();
  });
  timer.start(10);
}

// A page that has begun and then trickles a byte every tenth of a second for a minute: neither
// the silence time-out nor the end of the page comes before the stop.
RawScript EndlessPage() {
  return RawScript()
      .Receive()
      .Send("HTTP/1.0 200 OK\r\n\r\n<p>8 (916) 765-43-21</p>")
      .Trickle(std::string(600, ' '), 100ms);
}

TEST(CrawlRun, StopEndsTheRequestUnderWayAsTheCheckpointAfterItWould) {
  const struct {
    const char* name;
    int pageLimit;
    std::vector<RawScript> scripts;  // one per connection, in request order
    std::size_t stopAtRequest;
  } cases[] = {
      {"home page", 1, {EndlessPage()}, 1},
      {"sub-page",
       5,
       {RawScript().Receive().Send(
            "HTTP/1.0 200 OK\r\n\r\n<p>8 (916) 123-45-67</p>"
            "<a href=\"http://127.0.0.1:{port}/about\">О нас</a>"
            "<a href=\"http://127.0.0.1:{port}/price\">Цены</a>"),
        EndlessPage()},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.scripts);
    Site next;
    next.Serve("/next", "<p>8 (916) 111-11-11</p>");
    RunHarness harness;
    harness.settings.parallelSites = 1;  // the next site is not loaded ahead
    RecordingView view({server.url("/"), next.url("/next")}, c.pageLimit);
    QTimer stopper;
    StopOnceRequested(harness, server, c.stopAtRequest, stopper);
    TScraper& run = harness.Run(view);

    EXPECT_FALSE(run.CompletedNormally());
    EXPECT_EQ(server.requests().size(), c.stopAtRequest);
    EXPECT_EQ(next.TotalHits(), 0);
    EXPECT_EQ(harness.table.rowCount(), 0);  // the line being loaded gets no row
    const QStringList log = view.UnstampedLog();
    EXPECT_FALSE(log.contains(kFinished));
    EXPECT_TRUE(log.filter("Ошибка").isEmpty());
    EXPECT_TRUE(log.filter("765-43-21").isEmpty());  // nothing of the page that was loading
    EXPECT_FALSE(harness.LogFileName().isEmpty());
    EXPECT_EQ(view.progress.back(), std::make_pair(2, 0));  // nothing finished
    EXPECT_EQ(view.endCalls, 1);
  }
}

TEST(CrawlRun, ControlCharactersNeverReachTheWire) {
  // A link whose character references make a line break, and a list line holding a NUL.
  RawServer server({RawScript().Receive().Send(
                        "HTTP/1.0 200 OK\r\n\r\n"
                        "<a href=\"http://127.0.0.1:{port}/a&#13;&#10;X-Injected:&#32;yes\">A</a>"),
                    RawScript().Receive().Send("HTTP/1.0 200 OK\r\n\r\nsub-page"),
                    RawScript().Receive().Send("HTTP/1.0 200 OK\r\n\r\nnul")});
  RunHarness harness;
  RecordingView view({server.url("/"), server.url("/b") + QChar(0) + u'c'}, 2);
  harness.Run(view);

  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // A browser drops the line breaks of a link and sends its spaces encoded.
  EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /aX-Injected:%20yes HTTP/1.0");
  EXPECT_EQ(requests[2].substr(0, requests[2].find("\r\n")), "GET /b%00c HTTP/1.0");
  for (const std::string& request : requests) {
    // The request line and the four headers, nothing more.
    EXPECT_EQ(std::count(request.begin(), request.end(), '\n'), 6) << request;
    EXPECT_EQ(request.find("\nX-Injected"), std::string::npos) << request;
  }
  for (const QString& line : view.log) {
    EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n')) << line.toStdString();
  }
  EXPECT_TRUE(view.UnstampedLog().filter("Ошибка").isEmpty());
}

// A list line without a scheme is tried over https first. A server that speaks only http is
// then loaded over http, links and all, and its row says so; where nothing answers either way,
// the https failure is the one logged.
TEST(CrawlRun, ALineWithoutSchemeFallsBackToHttpWhenNoServerAnswersOverHttps) {
  Site site;
  site.Serve("/", "<title>Только http</title><p>8 (916) 123-45-67</p><a href=\"/kontakty\">К</a>");
  site.Serve("/kontakty", "<p>+7 495 765-43-21</p>");
  int closedPort = 0;
  {
    const LocalHttpServer gone([](httplib::Server&) {});
    closedPort = gone.port();
  }
  const QString bare = QStringLiteral("127.0.0.1:%1").arg(QUrl(site.url("/")).port());
  const QString closed = QStringLiteral("127.0.0.1:%1").arg(closedPort);
  RunHarness harness;
  RecordingView view({bare, closed}, 2);
  harness.Run(view);
  EXPECT_EQ(UrlsParsed(harness.table), QStringList({"http://" + bare, "https://" + closed}));
  EXPECT_EQ(PhoneLists(harness.table), QStringList({"8 (916) 123-45-67,+7 495 765-43-21", ""}));
  EXPECT_EQ(Titles(harness.table).first(), "Только http");
  EXPECT_EQ(site.Requested(), std::vector<std::string>({"/", "/kontakty"}));
  EXPECT_EQ(view.UnstampedLog().filter("Ошибка: "),
            QStringList({"Ошибка: сервер отказал в соединении (Error #111)"}));
}

// "127.0.0.1:P/normal" means https, or http when https has no answer; "https://127.0.0.1:P/normal"
// means https alone. On a server that speaks only http the two are different addresses once the
// scheme is settled, so neither line takes the other's outcome: each gets the row it gets alone,
// in either order and however many sites load at once. The fallback says why in the log.
TEST(CrawlRun, ALineTakesAnotherLinesSiteOnlyWhenBothMeanTheSameAddress) {
  Site site;
  site.Serve("/normal", "<title>Обычный</title><p>8 (916) 123-45-67</p>");
  const QString bare = QStringLiteral("127.0.0.1:%1/normal").arg(QUrl(site.url("/")).port());
  const QString explicitHttps = "https://" + bare;
  struct Row {
    QString urlParsed;
    QString phones;
    bool failed;
    bool operator==(const Row&) const = default;
  };
  const auto rowsOf = [](const ResultTable& table) {
    std::vector<Row> rows;
    for (const SiteRecord& row : table.rows) {
      rows.push_back({row.urlParsed, PhoneListText(row), !row.error.isEmpty()});
    }
    return rows;
  };
  const Row bareAlone{"http://" + bare, "8 (916) 123-45-67", false};
  const Row httpsAlone{explicitHttps, "", true};
  for (const bool bareFirst : {true, false}) {
    for (const int parallelSites : {1, 8, 64}) {
      RunHarness harness;
      harness.settings.parallelSites = parallelSites;
      RecordingView view(bareFirst ? QStringList{bare, explicitHttps}
                                   : QStringList{explicitHttps, bare});
      harness.Run(view);
      const std::vector<Row> expected = bareFirst ? std::vector<Row>{bareAlone, httpsAlone}
                                                  : std::vector<Row>{httpsAlone, bareAlone};
      EXPECT_EQ(rowsOf(harness.table), expected)
          << (bareFirst ? "bare first, " : "https first, ") << parallelSites << " at once";
      const QStringList fallback = view.UnstampedLog().filter("https не ответил (");
      ASSERT_EQ(fallback.size(), 1) << parallelSites;
      EXPECT_TRUE(fallback[0].endsWith("), загружаем по http: http://" + bare))
          << fallback[0].toStdString();
    }
  }
}

// Pages larger than the memory the run lets bodies take together wait for it, one always going
// on, and every site is loaded as without the budget.
TEST(CrawlRun, BodiesBeyondTheMemoryBudgetWaitTheirTurn) {
  std::vector<std::unique_ptr<Site>> sites;
  QStringList lines;
  QStringList phones;
  for (int i = 0; i < 6; ++i) {
    sites.push_back(std::make_unique<Site>());
    const std::string number = "8 (916) 000-00-0" + std::to_string(i);
    sites.back()->Serve("/", "<title>Большая</title>" + std::string(300 * 1024, ' ') + "<p>" +
                                 number + "</p>");
    lines << sites.back()->url("/");
    phones << QString::fromStdString(number);
  }
  RunHarness harness;
  harness.settings.parallelSites = 8;
  harness.settings.fetch.bodiesInMemoryBytes = 64 * 1024;
  RecordingView view(lines);
  EXPECT_TRUE(harness.Run(view).CompletedNormally());
  EXPECT_EQ(PhoneLists(harness.table), phones);
}

TEST(CrawlRun, StopWithOnlyKnownSitesLeftStillCompletes) {
  Site site;
  site.Serve("/a", "<p>8 (916) 123-45-67</p>");
  RunHarness harness;
  const QString a = site.url("/a");
  RecordingView view({a, a, "", a});
  view.onLogLine = [&](const QString& line) {
    if (line.contains("Найден телефон")) harness.Current()->Control().Stop();
  };
  TScraper& run = harness.Run(view);
  EXPECT_TRUE(run.CompletedNormally());
  EXPECT_EQ(harness.table.rowCount(), 4);
  EXPECT_TRUE(view.UnstampedLog().contains(kFinished));
}

TEST(CrawlRun, PauseHoldsUntilResumed) {
  Site site;
  site.Serve("/a", "<p>8 (916) 123-45-67</p>");
  site.Serve("/b", "<p>8 (916) 765-43-21</p>");
  RunHarness harness;
  RecordingView view({site.url("/a"), site.url("/b")});
  int hitsWhilePaused = -1;
  view.onLogLine = [&](const QString& line) {
    if (!line.contains("Загружаем сайт: ") || hitsWhilePaused >= 0) return;
    TScraper* worker = harness.Current();
    worker->Control().Pause();
    OnTestThreadAfter(300, [&, worker] {
      hitsWhilePaused = site.TotalHits();
      worker->Control().Resume();
    });
  };
  TScraper& run = harness.Run(view);
  EXPECT_TRUE(run.CompletedNormally());
  // Held at the checkpoint after the first request (however slow the machine): nothing further
  // was loaded while paused.
  EXPECT_GE(hitsWhilePaused, 0);
  EXPECT_LE(hitsWhilePaused, 1);
  EXPECT_EQ(PhoneLists(harness.table), QStringList({"8 (916) 123-45-67", "8 (916) 765-43-21"}));
}

TEST(CrawlRun, StopWhilePausedEndsAtTheHeldCheckpoint) {
  Site site;
  site.Serve("/a", "<p>8 (916) 123-45-67</p>");
  site.Serve("/b", "<p>8 (916) 765-43-21</p>");
  RunHarness harness;
  RecordingView view({site.url("/a"), site.url("/b")});
  view.onLogLine = [&](const QString& line) {
    if (!line.contains("Загружаем сайт: ")) return;
    TScraper* worker = harness.Current();
    worker->Control().Pause();
    OnTestThreadAfter(200, [worker] {
      worker->Control().Stop();  // which also releases the pause
    });
  };
  TScraper& run = harness.Run(view);
  EXPECT_FALSE(run.CompletedNormally());
  EXPECT_EQ(site.Hits("/b"), 0);
  EXPECT_EQ(harness.table.rowCount(), 0);
}

// A site at the head of the list that never answers holds back only its own line: the sites
// behind it are all loaded meanwhile, and a stop commits every one of them and names the line
// left out.
TEST(CrawlRun, ASilentFirstSiteHoldsBackOnlyItsOwnLine) {
  RawServer silent(RawScript().Receive().Pause(60s));
  std::vector<std::unique_ptr<Site>> sites;
  QStringList lines = {silent.url("/")};
  for (int k = 0; k < 6; ++k) {
    sites.push_back(std::make_unique<Site>());
    sites.back()->Serve("/", "<p>8 (916) 100-00-0" + std::to_string(k) + "</p>");
    lines << sites.back()->url("/");
  }
  RunHarness harness;
  harness.settings.parallelSites = 8;
  RecordingView view(lines, 1);
  QTimer stopper;
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    if (view.finishedTold == 6 && harness.Current()) harness.Current()->Control().Stop();
  });
  stopper.start(10);
  const TScraper& run = harness.Run(view);
  EXPECT_FALSE(run.CompletedNormally());
  // The silent line keeps its place with a row of its own, so that row k is line k.
  EXPECT_EQ(view.rowsTold, 7);
  EXPECT_EQ(OrigUrls(harness.table), lines);
  ASSERT_EQ(harness.table.rowCount(), 7);
  EXPECT_EQ(harness.table.rows[0].status, RowStatus::kNotLoaded);
  EXPECT_TRUE(harness.table.rows[0].urlParsed.isEmpty());
  EXPECT_EQ(view.results.first(), "");
  EXPECT_EQ(PhoneLists(harness.table).last(), "8 (916) 100-00-05");
  const QStringList log = view.UnstampedLog();
  EXPECT_EQ(log.filter("Строки без результатов").value(0),
            "Строки без результатов (их сайты не загрузились до остановки): 1");
  EXPECT_EQ(log.filter("Загружаем сайт: ").size(), 7);
}

// A pause at the start of a line, then a stop: the line is neither loaded nor given a row.
TEST(CrawlRun, StopWhilePausedAtTheStartOfALine) {
  Site site;
  site.Serve("/a", "<p>8 (916) 123-45-67</p>");
  site.Serve("/b", "<p>8 (916) 765-43-21</p>");
  RunHarness harness;
  harness.settings.parallelSites = 1;
  RecordingView view({site.url("/a"), site.url("/b")});
  view.onLogLine = [&](const QString& line) {
    if (!line.endsWith("Найден телефон: 8 (916) 123-45-67")) return;
    TScraper* run = harness.Current();
    run->Control().Pause();  // the site's last step: the commit holds before the next line
    OnTestThreadAfter(200, [run] { run->Control().Stop(); });
  };
  const TScraper& run = harness.Run(view);
  EXPECT_FALSE(run.CompletedNormally());
  EXPECT_EQ(PhoneLists(harness.table), QStringList({"8 (916) 123-45-67"}));
  EXPECT_EQ(site.Hits("/b"), 0);
  const QStringList log = view.UnstampedLog();
  EXPECT_LT(log.indexOf(kPause), log.indexOf(kStopping));
  EXPECT_TRUE(log.filter("Загружаем сайт: " + site.url("/b")).isEmpty());
}

TEST(CrawlRun, UnreadableMarkerFileEndsTheRunCleanly) {
  Site site;
  site.Serve("/a", "<p>8 (916) 123-45-67</p>");
  RunHarness harness;
  ASSERT_TRUE(QDir(harness.folder()).mkdir("prioritymarkers.txt"));
  RecordingView view({site.url("/a")});
  TScraper& run = harness.Run(view);
  EXPECT_FALSE(run.CompletedNormally());
  EXPECT_EQ(site.TotalHits(), 0);
  EXPECT_EQ(view.UnstampedLog().filter("Ошибка: ERROR_").size(), 1);
  EXPECT_EQ(view.endCalls, 1);
  EXPECT_FALSE(harness.LogFileName().isEmpty());
}

TEST(CrawlRun, UnwritableProgramFolderStillHandsTheWindowBack) {
  Site site;
  site.Serve("/a", "<p>8 (916) 123-45-67</p>");
  RunHarness harness;
  harness.settings.programFolder = harness.folder() + "/missing-folder";
  RecordingView view({site.url("/a")});
  const TScraper& run = harness.Run(view);
  EXPECT_FALSE(run.Outcome().logFileWritten);
  EXPECT_EQ(view.endCalls, 1);
  // The closing line tells where the log could not be written and why, and claims no file.
  const QStringList log = view.UnstampedLog();
  ASSERT_GE(log.size(), 3);
  const QString closing = log.last();
  const QString prefix = "Работа завершена, лог не записан в " + harness.settings.programFolder + "/log-";
  EXPECT_TRUE(closing.startsWith(prefix)) << closing.toStdString();
  EXPECT_TRUE(closing.endsWith(".txt: No such file or directory")) << closing.toStdString();
  EXPECT_TRUE(log.filter("лог записан в").isEmpty()) << log.join(u'\n').toStdString();
}

// A home page linking to four pages of its own site (one of them twice, in other letter case),
// one of another site and one image.
const char kHomeWithLinks[] =
    "<title>Фирма</title><p>8 (916) 111-11-11</p>"
    "<a href=\"/about\">О нас</a>"
    "<a href=\"/price.html\">Цены</a>"
    "<a href=\"https://elsewhere.example/x\">Чужой</a>"
    "<a href=\"/logo.png\">Лого</a>"
    "<a href=\"/kontakty\">Контакты</a>"
    "<a href=\"/ABOUT\">О нас ещё раз</a>"
    "<a href=\"/missing\">Нет такой</a>";

void ServeSiteWithSubPages(Site& site) {
  site.Serve("/", kHomeWithLinks);
  site.Serve("/about", "<p>8 (916) 222-22-22</p>");
  site.Serve("/price.html", "<p>8 (916) 333-33-33</p>");
  site.Serve("/kontakty", "<p>8 (916) 444-44-44</p>");
}

TEST(SubPageCrawl, LoadsQueuedPagesUpToTheLimitInQueueOrder) {
  struct Case {
    int pageLimit;
    std::vector<std::string> requested;
    QString phones;
  } cases[] = {
      {1, {"/"}, "8 (916) 111-11-11"},
      {3, {"/", "/about", "/price.html"}, "8 (916) 111-11-11,8 (916) 222-22-22,8 (916) 333-33-33"},
      // A failing sub-page costs only itself; the queue ends before the limit does.
      {99,
       {"/", "/about", "/price.html", "/kontakty", "/missing"},
       "8 (916) 111-11-11,8 (916) 222-22-22,8 (916) 333-33-33,8 (916) 444-44-44"},
  };
  for (const Case& c : cases) {
    Site site(Site::Scheme::kHttps);
    ServeSiteWithSubPages(site);
    RunHarness harness;
    harness.WriteMarkers("");  // page order
    const QString home = site.url("/");
    RecordingView view({home, home}, c.pageLimit);
    harness.Run(view);
    EXPECT_EQ(site.Requested(), c.requested) << "limit " << c.pageLimit;
    EXPECT_EQ(PhoneLists(harness.table), QStringList({c.phones, c.phones})) << "limit " << c.pageLimit;
    EXPECT_EQ(Titles(harness.table).first(), "Фирма");
    const QStringList subPageLines = view.UnstampedLog().filter("и страницу: ");
    EXPECT_EQ(subPageLines.size(), qsizetype(c.requested.size() - 1));
    if (c.pageLimit == 99) {
      EXPECT_EQ(subPageLines.first(), "и страницу: " + site.url("/about"));
      EXPECT_EQ(view.UnstampedLog().filter("Ошибка: "), QStringList({"Ошибка: 404 Не найдено"}));
    }
  }
}

TEST(SubPageCrawl, PriorityMarkersPutTheirPagesFirst) {
  Site site(Site::Scheme::kHttps);
  ServeSiteWithSubPages(site);
  RunHarness harness;
  harness.WriteMarkers("\xEF\xBB\xBFkontakt\r\nprice\r\n");
  RecordingView view({site.url("/")}, 3);
  harness.Run(view);
  EXPECT_EQ(site.Requested(), std::vector<std::string>({"/", "/price.html", "/kontakty"}));
}

// A firm's home page as such sites are made: the menu names the home page again as
// "/index.html" and puts the contacts page seventh, under a Cyrillic name.
TEST(SubPageCrawl, DefaultMarkersPutTheContactsPageFirstUntilTheUserEmptiesThem) {
  const std::string contacts = "/Контакты.htm";
  Site site(Site::Scheme::kHttps);
  site.Serve("/",
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>ООО Ромашка</title>"
             "</head><body><nav><a href=\"/index.html\">Главная</a><a href=\"/uslugi\">Услуги</a>"
             "<a href=\"/price.html\">Цены</a><a href=\"/portfolio\">Работы</a>"
             "<a href=\"/otzyvy\">Отзывы</a><a href=\"/dostavka\">Доставка</a>"
             "<a href=\"" + contacts + "\">Контакты</a></nav><p>Звоните!</p></body></html>",
             0ms, 200, "text/html");
  site.Serve("/index.html", "<p>8 (916) 000-00-00</p>");
  site.Serve(contacts, "<p>Тел.: 8-843-215-48-88, +7 (916) 123-45-67</p>");
  site.Serve("/uslugi", "<p>Услуги</p>");
  site.Serve("/price.html", "<p>Цены</p>");
  RunHarness harness;
  RecordingView view({site.url("/")}, 3);
  harness.Run(view);
  EXPECT_EQ(site.Requested(), std::vector<std::string>({"/", contacts, "/uslugi"}));
  EXPECT_EQ(PhoneLists(harness.table), QStringList({"+7 (916) 123-45-67"}));
  EXPECT_EQ(LoadPriorityMarkers(harness.folder()), DefaultPriorityMarkers());

  // Emptied, the file turns the order off and is kept as it is.
  harness.WriteMarkers("");
  site.ForgetRequests();
  RecordingView again({site.url("/")}, 3);
  harness.Run(again);
  EXPECT_EQ(site.Requested(), std::vector<std::string>({"/", "/uslugi", "/price.html"}));
  EXPECT_EQ(QFileInfo(harness.folder() + "/prioritymarkers.txt").size(), 0);
}

TEST(SubPageCrawl, AMarkerFileThatCannotBeWrittenIsOneLogLine) {
  Site site;
  site.Serve("/", "<p>8 (916) 123-45-67</p><a href=\"/kontakty\">Контакты</a>");
  RunHarness harness;
  harness.settings.programFolder = harness.folder() + "/missing-folder";
  RecordingView view({site.url("/")}, 2);
  harness.Run(view);
  const QStringList errors = view.UnstampedLog().filter("prioritymarkers.txt");
  ASSERT_EQ(errors.size(), 1) << view.UnstampedLog().join(u'\n').toStdString();
  EXPECT_TRUE(errors.first().startsWith("Ошибка: файл prioritymarkers.txt не создан: "));
  EXPECT_EQ(PhoneLists(harness.table), QStringList({"8 (916) 123-45-67"}));
}

// Each number keeps the address of the page it was first found on; a line that reuses a site
// takes its pages, and a failed site's message goes with every line of it. A sub-page that fails
// is no failure of the site.
TEST(SubPageCrawl, NumbersKeepTheirPagesAndAFailedSiteItsMessage) {
  const std::string contacts = "/Контакты.htm";
  Site site(Site::Scheme::kHttps);
  site.Serve("/",
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>ООО &laquo;Ромашка&raquo;"
             "</title></head><body><nav><a href=\"/o-nas\">О нас</a><a href=\"/missing\">Цены</a>"
             "<a href=\"" + contacts + "\">Контакты</a></nav><p>Тел.: 8 (916) 111-11-11</p>"
             "</body></html>",
             0ms, 200, "text/html");
  // The home page's number again in another form and in the same one, and a new number.
  site.Serve("/o-nas", "<p>+7 916 111-11-11, 8 (916) 111-11-11</p>");
  site.Serve(contacts, "<p>Звоните: 8-916-222-22-22</p><a href=\"tel:+79162222222\">звонок</a>");
  RunHarness harness;
  harness.WriteMarkers("");  // page order
  const QString home = site.url("/");
  const QString missing = site.url("/missing-site");
  RecordingView view({home, missing, "", home, missing}, 4);
  harness.Run(view);

  const QString homePhones =
      "8 (916) 111-11-11,+7 916 111-11-11,8-916-222-22-22,+79162222222";
  EXPECT_EQ(PhoneLists(harness.table), QStringList({homePhones, "", "", homePhones, ""}));
  // The address as the run loaded it, and as the log line of the page shows it.
  const QString contactsPage = site.url(QUrl::toPercentEncoding(QString::fromStdString(contacts), "/"));
  EXPECT_TRUE(view.UnstampedLog().contains("и страницу: " + contactsPage));
  const QStringList homePages = {home, site.url("/o-nas"), contactsPage, contactsPage};
  EXPECT_EQ(NumberPages(harness.table),
            QList<QStringList>({homePages, {}, {}, homePages, {}}));
  EXPECT_EQ(Errors(harness.table), QStringList({"", "404 Не найдено", "", "", "404 Не найдено"}));
  EXPECT_EQ(
      view.UnstampedLog().filter("Ошибка: "),
      QStringList({"Ошибка: 404 Не найдено", "Ошибка: 404 Не найдено"}));  // the sub-page, the site
}

TEST(SubPageCrawl, PageLimitChangedDuringTheRunCountsFromTheNextSite) {
  Site first(Site::Scheme::kHttps);
  Site second(Site::Scheme::kHttps);
  ServeSiteWithSubPages(first);
  ServeSiteWithSubPages(second);
  RunHarness harness;
  harness.WriteMarkers("");  // page order
  // One site at a time: with more, the second site starts loading before the change.
  harness.settings.parallelSites = 1;
  RecordingView view({first.url("/"), second.url("/")}, 1);
  view.onLogLine = [&](const QString& line) {
    if (line.contains("Найден телефон")) harness.Current()->Control().SetPageLimit(2);
  };
  harness.Run(view);
  EXPECT_EQ(first.Requested(), std::vector<std::string>({"/"}));
  EXPECT_EQ(second.Requested(), std::vector<std::string>({"/", "/about"}));
}

// ---------------------------------------------------------------------------------------------
// Several sites at once: whatever the number, the outputs equal those of the one-at-a-time run.

// What a run leaves for the user, time stamps and the log file's name set aside.
struct RunOutputs {
  QStringList log;
  QStringList logFile;
  QStringList results;
  ResultTable table;
  QByteArray csv;
  QByteArray pageDump;
  bool completed = false;
};

bool operator==(const RunOutputs& a, const RunOutputs& b) {
  return a.log == b.log && a.logFile == b.logFile && a.results == b.results &&
         a.table == b.table && a.csv == b.csv && a.pageDump == b.pageDump &&
         a.completed == b.completed;
}

void PrintTo(const RunOutputs& outputs, std::ostream* os) {
  *os << "completed " << outputs.completed << ", log:\n"
      << outputs.log.join('\n').toStdString() << "\nresults:\n"
      << outputs.results.join('\n').toStdString()
      << "\npage.html: " << outputs.pageDump.left(80).toStdString();
}

QStringList WithoutLogFileName(QStringList lines) {
  static const QRegularExpression name(QStringLiteral("log--?\\d+\\.txt"));
  for (QString& line : lines) line.replace(name, QStringLiteral("log-N.txt"));
  return Unstamped(lines);
}

// A stop pressed when the log shows a line (on the UI thread, so at a fixed point of what the
// run has committed); an empty text presses none.
RunOutputs Crawl(const QStringList& lines, int pageLimit, int parallelSites,
                 const QString& stopAtLine = {}) {
  RunHarness harness;
  harness.settings.parallelSites = parallelSites;
  RecordingView view(lines, pageLimit);
  view.onLogLine = [&](const QString& line) {
    if (!stopAtLine.isEmpty() && Unstamped({line}).first() == stopAtLine) {
      harness.Current()->Control().Stop();
    }
  };
  const TScraper& run = harness.Run(view);
  RunOutputs outputs;
  outputs.log = WithoutLogFileName(view.log);
  outputs.logFile = WithoutLogFileName(
      codepage::FromCp1251(harness.LogFileBytes()).split(QStringLiteral("\r\n")));
  outputs.results = view.results;
  outputs.table = harness.table;
  outputs.csv = ResultsCsv(harness.table);
  QFile dump(harness.folder() + "/page.html");
  if (dump.open(QIODevice::ReadOnly)) outputs.pageDump = dump.readAll();
  outputs.completed = run.CompletedNormally();
  return outputs;
}

// Four servers and a broken one: sites with sub-pages (slow, failing, redirecting), several
// sites and a sub-page of another site on one server, repeated lines and blank ones. The first
// sites are the slowest, so that later ones are done first.
class SitesAtOnceTest : public testing::Test {
 protected:
  SitesAtOnceTest() {
    withSubPages_.Serve("/", kHomeWithLinks);
    withSubPages_.Serve("/about", "<p>8 (916) 222-22-22</p>", 150ms);
    withSubPages_.Serve("/price.html", "<p>8 (916) 333-33-33</p>", 0ms, 503);
    withSubPages_.Redirect("/kontakty", "/kontakty-new");
    withSubPages_.Serve("/kontakty-new", "<p>8 (916) 444-44-44</p>");

    shared_.Serve("/slow", "<title>Медленно</title><p>+7 (495) 111-22-33</p>", 300ms);
    shared_.Serve("/b", "<title>Б</title><p>+7 (495) 222-33-44</p>");
    shared_.Redirect("/moved", "/b2");
    shared_.Serve("/b2", "<title>Переехал</title><p>+7 495 333 44 55</p>");  // the last page
    // A sub-page of crossLinked_'s home: its address holds that site's host, so it is queued.
    const QString crossHost = crossLinked_.url("").mid(7);
    crossPath_ = "/" + crossHost.toStdString() + "/c";
    shared_.Serve(crossPath_, "<p>8 (916) 555-55-55</p>", 50ms);

    crossLinked_.Serve("/",
                       "<title>В</title><p>8 (916) 666-66-66</p>"
                       "<a href=\"" +
                           crossLinked_.url("/c1").toStdString() +
                           "\">1</a>"
                           "<a href=\"" +
                           shared_.url(QString::fromStdString(crossPath_)).toStdString() +
                           "\">2</a>"
                           "<a href=\"" +
                           crossLinked_.url("/c3").toStdString() + "\">3</a>");
    crossLinked_.Serve("/c1", "<p>8 (916) 777-77-77</p>", 100ms);
    crossLinked_.Serve("/c3", "<p>8 (916) 888-88-88</p>");

    noPhones_.Serve("/", "<title>Пусто</title><p>нет номеров</p>");

    // A home page that leads to the shared server while that server is loading a page of an
    // earlier line: the redirect's hop waits for it as any request does.
    redirecting_.Redirect("/", shared_.url("/b3").toStdString());
    shared_.Serve("/b3", "<title>Перенаправлен</title><p>+7 (495) 999-88-77</p>");

    lines_ = {withSubPages_.url("/"),
              shared_.url("/slow"),
              "",
              crossLinked_.url("/"),
              redirecting_.url("/"),
              shared_.url("/b"),
              shared_.url("/missing"),
              noPhones_.url("/"),
              shared_.url("/slow").toUpper().replace("HTTP://", "http://"),
              broken_.url("/"),
              shared_.url("/moved"),
              "   ",
              noPhones_.url("/"),
              withSubPages_.url("/")};
  }

  // The servers never had two requests at once in the last run, and the sites of the shared
  // server were loaded in list order (the requests that other sites' pages make there, a
  // sub-page and a redirect's hop, come whenever those sites get to them).
  void ExpectServersSpared() {
    for (Site* site : {&withSubPages_, &shared_, &crossLinked_, &noPhones_, &redirecting_}) {
      EXPECT_EQ(site->MostAtOnce(), 1) << site->url("/").toStdString();
    }
    std::vector<std::string> ownPages = shared_.Requested();
    const auto othersPage = [&](const std::string& path) {
      return path == crossPath_ || path == "/b3";
    };
    EXPECT_EQ(std::count_if(ownPages.begin(), ownPages.end(), othersPage), 2);
    ownPages.erase(std::remove_if(ownPages.begin(), ownPages.end(), othersPage), ownPages.end());
    EXPECT_EQ(ownPages, std::vector<std::string>({"/slow", "/b", "/missing", "/moved", "/b2"}));
    for (Site* site : {&withSubPages_, &shared_, &crossLinked_, &noPhones_, &redirecting_}) {
      site->ForgetRequests();
    }
  }

  Site withSubPages_{Site::Scheme::kHttps};
  Site shared_;
  Site crossLinked_;
  Site noPhones_;
  Site redirecting_;
  RawServer broken_{RawScript().Receive()};
  std::string crossPath_;
  QStringList lines_;
};

TEST_F(SitesAtOnceTest, EveryNumberOfSitesGivesTheOneAtATimeOutputs) {
  const RunOutputs oneAtATime = Crawl(lines_, 4, 1);
  ASSERT_TRUE(oneAtATime.completed) << testing::PrintToString(oneAtATime);
  // The outputs hold what the sites give: numbers of sub-pages, of a redirect, failures.
  EXPECT_EQ(
      PhoneLists(oneAtATime.table),
      QStringList({"8 (916) 111-11-11,8 (916) 222-22-22,8 (916) 444-44-44", "+7 (495) 111-22-33",
                   "", "8 (916) 666-66-66,8 (916) 777-77-77,8 (916) 555-55-55,8 (916) 888-88-88",
                   "+7 (495) 999-88-77", "+7 (495) 222-33-44", "", "", "+7 (495) 111-22-33", "", "+7 495 333 44 55", "",
                   "", "8 (916) 111-11-11,8 (916) 222-22-22,8 (916) 444-44-44"}));
  EXPECT_EQ(oneAtATime.log.filter("Ошибка: ").size(), 3);
  EXPECT_EQ(oneAtATime.pageDump,
            QStringLiteral("<title>Переехал</title><p>+7 495 333 44 55</p>").toUtf8());
  ExpectServersSpared();

  for (const int parallelSites : {8, 64}) {
    EXPECT_EQ(Crawl(lines_, 4, parallelSites), oneAtATime) << parallelSites << " at once";
    ExpectServersSpared();
  }
}

// Whether row k of part is row k of whole, or the row of line k that a stop left out.
bool RowsAreWholesOrLeftOut(const ResultTable& part, const ResultTable& whole) {
  if (part.rowCount() > whole.rowCount()) return false;
  for (qsizetype k = 0; k < part.rowCount(); ++k) {
    const SiteRecord& row = part.rows[k];
    const bool leftOut = row.status == RowStatus::kNotLoaded &&
                         row.origUrl == whole.rows[k].origUrl && row.urlParsed.isEmpty() &&
                         row.numbers.isEmpty() && row.title.isEmpty();
    if (!leftOut && row != whole.rows[k]) return false;
  }
  return true;
}

// A stop ends the one-at-a-time run where it stands. With more sites at once it ends at the
// same line, and every site finished behind that line is committed as well: what the stopped
// run committed is the start of the whole run, followed by rows of the whole run.
TEST_F(SitesAtOnceTest, AStopKeepsTheCommittedLinesAndEveryFinishedSite) {
  const QString stopAt[] = {
      // before a site's first request: it gets no row
      "Загружаем сайт: " + noPhones_.url("/"),
      // between two sub-pages of a site
      "и страницу: " + crossLinked_.url("/c3"),
      // after a site's last checkpoint: it is finished, and so are the lines that need no new
      // site after it
      "Найден телефон: +7 (495) 222-33-44",
  };
  const RunOutputs whole = Crawl(lines_, 4, 1);
  for (const QString& line : stopAt) {
    SCOPED_TRACE(line.toStdString());
    const RunOutputs oneAtATime = Crawl(lines_, 4, 1, line);
    EXPECT_FALSE(oneAtATime.completed);
    const qsizetype rows = oneAtATime.table.rowCount();
    EXPECT_LT(rows, whole.table.rowCount());
    EXPECT_EQ(PhoneLists(oneAtATime.table), PhoneLists(whole.table).first(rows));
    EXPECT_EQ(oneAtATime.results, whole.results.first(rows));
    QStringList log = oneAtATime.log;
    EXPECT_EQ(log.removeAll(kStopping), 1);
    const qsizetype logLines = log.size() - 1;  // the closing line
    EXPECT_EQ(log.first(logLines), whole.log.first(logLines));
    EXPECT_EQ(log.at(logLines - 1), line);

    for (const int parallelSites : {8, 64}) {
      SCOPED_TRACE(parallelSites);
      const RunOutputs atOnce = Crawl(lines_, 4, parallelSites, line);
      // Every line after the stop may already be known (its site done ahead, or done earlier
      // in the list): then there is nothing left to stop and the run completes.
      if (atOnce.completed) {
        EXPECT_EQ(PhoneLists(atOnce.table), PhoneLists(whole.table));
        EXPECT_TRUE(atOnce.log.filter("Строки без результатов").isEmpty());
        EXPECT_TRUE(Unstamped(atOnce.log).contains(kFinished));
        continue;
      }
      ASSERT_GE(atOnce.table.rowCount(), rows);
      EXPECT_EQ(PhoneLists(atOnce.table).first(rows), PhoneLists(oneAtATime.table));
      EXPECT_TRUE(RowsAreWholesOrLeftOut(atOnce.table, whole.table));
      EXPECT_EQ(OrigUrls(atOnce.table), lines_.first(atOnce.table.rowCount()));
      EXPECT_EQ(atOnce.results, PhoneLists(atOnce.table));
      // The log runs as the one-at-a-time run's up to the stop; a line left out between rows
      // is named.
      QStringList atOnceLog = atOnce.log;
      EXPECT_EQ(atOnceLog.removeAll(kStopping), 1);
      EXPECT_EQ(atOnceLog.first(logLines), log.first(logLines));
      const bool holes = atOnce.table.rowCount() > rows;
      EXPECT_EQ(atOnceLog.filter("Строки без результатов").size(), holes ? 1 : 0)
          << atOnceLog.join(u'\n').toStdString();
    }
  }
}

// A run stopped with sites finished behind the line in progress leaves holes; going on from its
// journal fills them, and the rows are the whole run's, byte for byte in the results file.
TEST_F(SitesAtOnceTest, GoingOnFromAStoppedRunGivesTheWholeRunsRows) {
  const RunOutputs whole = Crawl(lines_, 4, 1);
  RunHarness harness;
  harness.settings.parallelSites = 8;
  RecordingView stopped(lines_, 4);
  const QString stopAt = "и страницу: " + crossLinked_.url("/c3");
  stopped.onLogLine = [&](const QString& line) {
    if (Unstamped({line}).first() == stopAt) harness.Current()->Control().Stop();
  };
  harness.Run(stopped);
  const qsizetype notLoaded =
      std::count_if(harness.table.rows.begin(), harness.table.rows.end(),
                    [](const SiteRecord& row) { return row.status == RowStatus::kNotLoaded; });
  ASSERT_LT(harness.table.rowCount() - notLoaded, whole.table.rowCount());

  harness.resumeFrom = FindUnfinishedJournal(
      harness.folder(), IdentityOf(lines_, 4, NumberSearch::kPatterns, QString()));
  ASSERT_TRUE(harness.resumeFrom);
  EXPECT_EQ(harness.resumeFrom->end, JournalEnd::kStopped);
  // The lines left out are no commits: the resumed run loads them.
  EXPECT_EQ(harness.resumeFrom->CommittedLines(), harness.table.rowCount() - notLoaded);
  RecordingView resumed(lines_, 4);
  EXPECT_TRUE(harness.Run(resumed).CompletedNormally());
  EXPECT_EQ(ResultsCsv(harness.table), whole.csv);
  EXPECT_EQ(NumberPages(harness.table), NumberPages(whole.table));
  EXPECT_EQ(resumed.results, whole.results);
  // The stopped run's log as it was, up to its closing lines, then the new part's.
  const QStringList first = stopped.log.first(stopped.log.size() - 1);
  EXPECT_EQ(resumed.log.first(first.size()), first);
  EXPECT_EQ(Unstamped(resumed.log).count(QStringLiteral("Начинаем работу.")), 2);
}

TEST(CrawlRun, UnwritablePageDumpIsOneLineAndCostsNoNumbers) {
  Site first;
  Site second;
  first.Serve("/", "<p>8 (916) 123-45-67</p>");
  second.Serve("/", "<p>8 (916) 765-43-21</p>");
  for (const int parallelSites : {1, 8}) {
    RunHarness harness;
    harness.settings.parallelSites = parallelSites;
    ASSERT_TRUE(QDir(harness.folder()).mkdir("page.html"));  // a folder cannot be written as a file
    RecordingView view({first.url("/"), second.url("/")});
    EXPECT_TRUE(harness.Run(view).CompletedNormally());
    EXPECT_EQ(PhoneLists(harness.table), QStringList({"8 (916) 123-45-67", "8 (916) 765-43-21"}));
    // Once, where a site's page is first written: the first site's when one site loads at a
    // time. With more, a site done behind another keeps the only page the file will hold.
    const QStringList log = view.UnstampedLog();
    const QStringList failures = log.filter("Ошибка: ");
    ASSERT_EQ(failures.size(), 1) << parallelSites;
    EXPECT_TRUE(failures[0].startsWith("Ошибка: Не удалось записать файл page.html: "));
    if (parallelSites == 1) {
      EXPECT_EQ(log.indexOf(failures[0]),
                log.lastIndexOf("Найден телефон: 8 (916) 123-45-67") + 1);
    }
  }
}

TEST_F(SitesAtOnceTest, PauseHoldsTheCommitWhateverIsLoadedMeanwhile) {
  const RunOutputs oneAtATime = Crawl(lines_, 4, 1);
  for (const int parallelSites : {1, 8}) {
    RunHarness harness;
    harness.settings.parallelSites = parallelSites;
    RecordingView view(lines_, 4);
    // Paused as the crawl begins to load the third site: the site's next step is a checkpoint,
    // so nothing more may be committed until the pause ends.
    const QString pauseAt = "Загружаем сайт: " + crossLinked_.url("/");
    qsizetype logWhenPaused = -1;
    qsizetype logWhenResumed = -1;
    qsizetype rowsWhenResumed = -1;
    view.onLogLine = [&](const QString& line) {
      if (Unstamped({line}).first() != pauseAt) return;
      TScraper* run = harness.Current();
      run->Control().Pause();
      logWhenPaused = view.logLinesTold;
      OnTestThreadAfter(400, [&, run] {
        logWhenResumed = view.logLinesTold;
        rowsWhenResumed = view.rowsTold;
        run->Control().Resume();
      });
    };
    harness.Run(view);
    EXPECT_EQ(logWhenResumed, logWhenPaused + 1) << parallelSites;  // "Включаем паузу" alone
    EXPECT_EQ(rowsWhenResumed, 3) << parallelSites;  // the lines before the site
    QStringList log = WithoutLogFileName(view.log);
    EXPECT_EQ(log.removeAll(kPause) + log.removeAll(kResume), 2);
    EXPECT_EQ(log, oneAtATime.log) << parallelSites;
  }
}

TEST(LogFile, NameCarriesTheSignedTickCount) {
  EXPECT_EQ(log_file::FileName(123456), "log-123456.txt");
  EXPECT_EQ(log_file::FileName(qint32(quint32(0x80000005u))), "log--2147483643.txt");
}

// Runs that start in the same millisecond, or a log kept from before the last restart, share
// the tick count: the log takes the next count without a file, past the largest one too.
TEST(LogFile, ANameAlreadyTakenIsNeverWrittenOver) {
  QTemporaryDir folder;
  const QStringList taken = {"log-2147483646.txt", "log-2147483647.txt"};
  for (const QString& name : taken) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("an earlier run's log\r\n");
  }
  log_file::Writer writer(folder.path(), 2147483646);
  writer.Append({"01.01.2026 10:00:00: Начинаем работу.", "", "two\nlines"});
  const log_file::Saved saved = writer.Close();
  ASSERT_TRUE(saved.written);

  for (const QString& name : taken) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "an earlier run's log\r\n") << name.toStdString();
  }
  EXPECT_EQ(saved.closingText, "Работа завершена, лог записан в log--2147483648.txt");
  QFile written(folder.filePath("log--2147483648.txt"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QString text = codepage::FromCp1251(written.readAll());
  EXPECT_TRUE(text.startsWith("01.01.2026 10:00:00: Начинаем работу.\r\n\r\ntwo\r\nlines\r\n"));
  EXPECT_TRUE(text.endsWith("log--2147483648.txt\r\n"));
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 3);
}


// With contacts asked for, each site's e-mail addresses, profiles and contacts page reach its row
// and the log, each address and profile with the page it was first found on; a line that repeats
// the site takes them with its numbers. Without, a run looks for none.
TEST(CrawlRun, ContactsReachTheRowsAndTheLogOnlyWhenAskedFor) {
  Site site;
  site.Serve("/",
             "<html><head><meta charset=\"utf-8\"><title>Фирма</title></head><body>"
             "<nav><a href=\"/\">Главная</a><a href=\"page3.html\">Контакты</a></nav>"
             "<p>Пишите: <a href=\"mailto:Info@Firma.ru?subject=Заказ\">Info@Firma.ru</a></p>"
             "<a href=\"https://t.me/firma_shop\">Telegram</a></body></html>",
             0ms, 200, "text/html");
  site.Serve("/page3.html",
             "<title>Контакты</title><p>Отдел продаж: sales@firma.ru</p>"
             "<p>Почта для писем: info@firma.ru</p>");
  const QString home = site.url("/");
  const QString contactsPage = site.url("/page3.html");
  const QStringList lines = {home, home};

  RunHarness harness;
  harness.settings.findContacts = true;
  RecordingView view(lines, 3);
  ASSERT_TRUE(harness.Run(view).CompletedNormally());
  ASSERT_EQ(harness.table.rowCount(), 2);
  const SiteContacts expected{
      {{"info@firma.ru", home}, {"sales@firma.ru", contactsPage}},
      {{"telegram", "https://t.me/firma_shop", home}},
      contactsPage};
  EXPECT_EQ(harness.table.rows[0].contacts, expected);
  EXPECT_EQ(harness.table.rows[1].contacts, expected);
  const QStringList log = view.UnstampedLog();
  EXPECT_EQ(log.count("Найдена почта: info@firma.ru"), 1) << log.join('\n').toStdString();
  EXPECT_EQ(log.count("Найдена почта: sales@firma.ru"), 1);
  EXPECT_EQ(log.count("Найден профиль: telegram https://t.me/firma_shop"), 1);

  RunHarness without;
  RecordingView plain(lines, 3);
  ASSERT_TRUE(without.Run(plain).CompletedNormally());
  for (const SiteRecord& row : without.table.rows) EXPECT_EQ(row.contacts, SiteContacts());
  EXPECT_FALSE(plain.UnstampedLog().join('\n').contains("Найдена почта"));
}

// What is left of a run's time, as the window's bar and the batch progress line tell it, goes by
// the sites still to load: lines that repeat an earlier site and the lines a resumed run took
// from its journal cost nothing. Each site here takes the same time, so the time a run really
// took after a tenth of its sites checks the estimate told at that point.
class TimeLeftOfARun : public testing::Test {
 protected:
  static constexpr int kSites = 30;
  static constexpr auto kSiteTime = 100ms;

  TimeLeftOfARun() {
    for (int i = 0; i < kSites; ++i) {
      site_.Serve("/s" + std::to_string(i), "<title>С</title><p>8 (916) 123-45-67</p>", kSiteTime);
    }
  }
  QString SiteLine(int i) const { return site_.url(QStringLiteral("/s%1").arg(i)); }

  struct Told {
    int sitesToLoad = -1;
    std::optional<qint64> estimateMs;  // told once a tenth of the sites had loaded
    qint64 estimatedAtMs = 0;
    qint64 endedAtMs = 0;
  };
  // Runs view in harness, feeding its progress to the estimate as the front ends do.
  Told Run(RunHarness& harness, RecordingView& view) {
    Told told;
    TimeLeft timeLeft;
    view.onProgress = [&](const RunProgress& progress) {
      const qint64 now = SteadyClockMs();
      timeLeft.Note(progress.sitesLoaded, progress.sitesToLoad, now);
      // The count comes with the first progress after the first visits start, then stays.
      if (told.sitesToLoad <= 0) {
        told.sitesToLoad = progress.sitesToLoad;
      } else {
        EXPECT_EQ(progress.sitesToLoad, told.sitesToLoad);
      }
      if (!told.estimateMs && progress.sitesToLoad > 0 &&
          progress.sitesLoaded * 10 >= progress.sitesToLoad) {
        told.estimateMs = timeLeft.LeftMs(now);
        told.estimatedAtMs = now;
      }
    };
    timeLeft.Start(SteadyClockMs());
    harness.Run(view);
    told.endedAtMs = SteadyClockMs();
    return told;
  }
  static void ExpectWithinAFactorOfOneAndAHalf(const Told& told) {
    ASSERT_TRUE(told.estimateMs);
    const double actual = double(told.endedAtMs - told.estimatedAtMs);
    EXPECT_GE(double(*told.estimateMs), actual / 1.5) << *told.estimateMs << " ms told, "
                                                      << actual << " ms taken";
    EXPECT_LE(double(*told.estimateMs), actual * 1.5) << *told.estimateMs << " ms told, "
                                                      << actual << " ms taken";
  }

  Site site_;
};

TEST_F(TimeLeftOfARun, AListOfMostlyRepeatedLinesCountsItsSitesOnly) {
  // Each site's line comes ten times, and blank lines between: 330 lines, 30 sites.
  QStringList lines;
  for (int repeat = 0; repeat < 10; ++repeat) {
    for (int i = 0; i < kSites; ++i) lines << SiteLine(i);
    lines << "";
  }
  RunHarness harness;
  RecordingView view(lines, 1);
  const Told told = Run(harness, view);
  EXPECT_EQ(told.sitesToLoad, kSites);
  ExpectWithinAFactorOfOneAndAHalf(told);
}

TEST_F(TimeLeftOfARun, AResumedRunCountsTheLinesStillToLoad) {
  QStringList lines;
  for (int i = 0; i < kSites; ++i) lines << SiteLine(i) << SiteLine(i);
  RunHarness harness;
  RecordingView stopped(lines, 1);
  const QString stopAt = "Загружаем сайт: " + SiteLine(kSites / 2);
  stopped.onLogLine = [&](const QString& line) {
    if (Unstamped({line}).first() == stopAt) harness.Current()->Control().Stop();
  };
  harness.Run(stopped);
  harness.resumeFrom = FindUnfinishedJournal(
      harness.folder(), IdentityOf(lines, 1, NumberSearch::kPatterns, QString()));
  ASSERT_TRUE(harness.resumeFrom);
  // Each site's two lines are committed one after the other.
  const qsizetype sitesDone = (harness.resumeFrom->CommittedLines() + 1) / 2;
  ASSERT_GT(sitesDone, 5);

  RecordingView resumed(lines, 1);
  const Told told = Run(harness, resumed);
  EXPECT_TRUE(harness.Current()->CompletedNormally());
  EXPECT_EQ(told.sitesToLoad, kSites - sitesDone);
  ExpectWithinAFactorOfOneAndAHalf(told);
}

}  // namespace
