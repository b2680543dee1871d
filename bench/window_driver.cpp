// The window against batch mode: one list of sites crawled by the program in batch mode (a
// child process) and by the window (offscreen, in this process), with the wall time of each
// and the window's time as a multiple of batch mode's.
//
//   bench_window_driver [SITES] [PAGES] [PARALLEL] [LATENCY_MS]
//
// The farm: SITES sites on 64 servers of 127.0.0.1, site k under /sK/ on server k % 64, so that
// the sites loaded at once are on servers of their own (a server gets one request at a time).
// Every answer comes LATENCY_MS after its request. A home page is 20 to 60 KB of Cyrillic text
// written as the web writes it, with the site's numbers in several forms and links to eight
// sub-pages of the site, three of them contact pages. The window runs twice: as it opens, and
// with the log view held at its first line, as a user reading an early line keeps it.
// Both runs must give SITES rows, every row with numbers, and the same results file.
// Defaults: 2000 sites, 4 pages a site, 8 sites at once, 20 ms.

#include <httplib.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "main_window.h"
#include "results_export.h"
#include "run/scraper.h"

namespace {

constexpr int kServerCount = 64;

struct SubPage {
  const char* slug;
  const char* name;
};
// In page order; o-kompanii, kontakty and rekvizity hold default priority markers, so with four
// pages a site those three are the sub-pages loaded.
constexpr SubPage kSubPages[] = {
    {"uslugi", "Услуги"},         {"ceny", "Цены"},         {"dostavka", "Доставка"},
    {"o-kompanii", "О компании"}, {"otzyvy", "Отзывы"},     {"vakansii", "Вакансии"},
    {"kontakty", "Контакты"},     {"rekvizity", "Реквизиты"},
};
constexpr int kSubPageCount = sizeof kSubPages / sizeof kSubPages[0];

const char* const kParagraphs[] = {
    "Наша компания работает на рынке с 2004 года и предлагает полный комплекс услуг по монтажу "
    "и обслуживанию инженерных систем &mdash; от проекта до сдачи объекта под ключ.",
    "Мы&nbsp;работаем с&nbsp;частными клиентами и&nbsp;организациями, заключаем договор, "
    "даём гарантию на&nbsp;все виды работ и&nbsp;используем только сертифицированные материалы.",
    "Выезд специалиста для замера в пределах города бесплатно. Стоимость работ рассчитывается "
    "индивидуально и зависит от объёма, сроков и сложности объекта.",
    "Доставка материалов осуществляется собственным транспортом ежедневно с 9:00 до 21:00, "
    "в выходные дни &ndash; по предварительной договорённости с менеджером.",
    "Оплата наличными, банковской картой или по безналичному расчёту. Для юридических лиц "
    "предоставляем полный пакет закрывающих документов.",
    "Отзывы наших клиентов &laquo;Быстро, аккуратно, в срок&raquo; &mdash; лучшая оценка "
    "нашей работы. Более 3&nbsp;000 выполненных заказов за последние пять лет.",
};
constexpr int kParagraphCount = sizeof kParagraphs / sizeof kParagraphs[0];

// The site's own number, in the parts that its pages write in different forms.
struct SiteNumber {
  int a, b, c;
};
SiteNumber NumberOf(int site) {
  return {100 + site % 900, 10 + site * 37 % 90, 10 + site * 53 % 90};
}

std::string Format(const char* pattern, const SiteNumber& n) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, n.a, n.b, n.c);
  return text;
}

std::string SiteRoot(int port, int site) {
  return "http://127.0.0.1:" + std::to_string(port) + "/s" + std::to_string(site) + "/";
}

// The head and the menu that every page of a site shares: a script and a style block, a menu
// of absolute links to the site's pages (relative ones would resolve to https, which this farm
// does not speak) and of links the harvest drops, tags back to back.
std::string PageHead(const std::string& root, int site, const std::string& pageName) {
  const SiteNumber n = NumberOf(site);
  std::string page =
      "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width, initial-scale=1\"><title>" +
      pageName + " &mdash; ООО &laquo;Компания №" + std::to_string(site) +
      "&raquo; &amp; партнёры</title><link rel=\"stylesheet\" href=\"/css/style.css?v=3\">"
      "<script>window.dataLayer=window.dataLayer||[];function gtag(){dataLayer.push(arguments);}"
      "var banner='<a href=\"/promo\">Акция</a>';gtag('js',new Date());</script>"
      "<style>body{font-family:Arial,sans-serif}.menu a{padding:0 8px}</style></head><body>"
      "<header><a href=\"/\"><img src=\"/images/logo.png\" alt=\"Логотип\"></a>"
      "<a class=\"phone\" href=\"tel:" +
      Format("+7495%d%02d%02d", n) + "\">" + Format("+7 (495) %d-%02d-%02d", n) +
      "</a></header><nav class=\"menu\"><a href=\"" + root + "\">Главная</a>";
  for (int i = 0; i < kSubPageCount - 1; ++i) {
    page += "<a href=\"" + root + kSubPages[i].slug + ".html\">" + kSubPages[i].name + "</a>";
  }
  page +=
      "<a href=\"/news/\">Новости</a><a href=\"/login\">Вход</a><a href=\"#top\">Наверх</a>"
      "<a href=\"https://vk.com/club" +
      std::to_string(100000 + site) + "\">ВКонтакте</a></nav>";
  return page;
}

std::string PageFoot(const std::string& root, int site) {
  const SiteNumber n = NumberOf(site);
  return "<footer><p>&copy; 2024 ООО &laquo;Компания №" + std::to_string(site) +
         "&raquo;</p><p>Тел.: " + Format("8 (495) %d-%02d-%02d", n) +
         ", бесплатно по России: " + Format("8-800-%d-%02d-%02d", n) +
         "</p><p><a href=\"mailto:info@example.ru\">info@example.ru</a> <a href=\"" + root +
         kSubPages[kSubPageCount - 1].slug + ".html\">" + kSubPages[kSubPageCount - 1].name +
         "</a> <a href=\"https://сайт-партнёра.рф/\">Партнёры</a></p></footer></body></html>";
}

// 20 to 60 KB, a few with a byte-order mark.
std::string HomePage(const std::string& root, int site) {
  const SiteNumber n = NumberOf(site);
  std::string page = site % 5 == 0 ? "\xEF\xBB\xBF" : "";
  page += PageHead(root, site, "Главная");
  const size_t size = (20 + site * 7919 % 41) * 1024;
  page += "<main><h1>Компания №" + std::to_string(site) + "</h1>";
  for (int i = 0; page.size() < size; ++i) {
    page += "<p>";
    page += kParagraphs[(site + i) % kParagraphCount];
    page += "</p>";
    if (i % 9 == 4) {
      page += "<table><tr><td>Монтаж</td><td>от 1&nbsp;500&nbsp;₽</td></tr><tr><td>Выезд</td>"
              "<td>бесплатно</td></tr></table>";
    }
    if (i == 20) page += "<p>Звоните: " + Format("8 495 %d %02d %02d", n) + "</p>";
  }
  return page + "</main>" + PageFoot(root, site);
}

std::string SubPageText(const std::string& root, int site, const SubPage& sub) {
  const SiteNumber n = NumberOf(site);
  std::string page = PageHead(root, site, sub.name) + "<main><h1>" + sub.name + "</h1>";
  for (int i = 0; i < 12; ++i) {
    page += "<p>";
    page += kParagraphs[(site + i) % kParagraphCount];
    page += "</p>";
  }
  if (std::string(sub.slug) == "kontakty") {
    page += "<p>Офис: " + Format("+7 (812) %d-%02d-%02d", n) + "</p><p>Отдел продаж: " +
            Format("8(495)%d%02d%02d", n) + "</p>";
  }
  return page + "</main>" + PageFoot(root, site);
}

// A server of the farm: the home pages and sub-pages of its sites, each answer after the latency.
class FarmServer {
 public:
  FarmServer(int latencyMs, std::atomic<long>& requests) {
    // Two threads: the run never sends one server two requests at once.
    server_.new_task_queue = [] { return new httplib::ThreadPool(2); };
    const auto wait = [latencyMs, &requests] {
      ++requests;
      std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs));
    };
    server_.Get(R"(/s(\d+)/)", [this, wait](const httplib::Request& request,
                                            httplib::Response& response) {
      wait();
      const int site = std::stoi(request.matches[1]);
      response.set_content(HomePage(SiteRoot(port_, site), site), "text/html");
    });
    server_.Get(R"(/s(\d+)/([a-z-]+)\.html)", [this, wait](const httplib::Request& request,
                                                           httplib::Response& response) {
      wait();
      const int site = std::stoi(request.matches[1]);
      for (const SubPage& sub : kSubPages) {
        if (request.matches[2] == sub.slug) {
          response.set_content(SubPageText(SiteRoot(port_, site), site, sub), "text/html");
          return;
        }
      }
      response.status = 404;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FarmServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

QString ListText(const std::vector<int>& ports, int sites) {
  QString list;
  for (int k = 0; k < sites; ++k) {
    list += QString::fromStdString(SiteRoot(ports[k % ports.size()], k)) + u'\n';
  }
  return list;
}

double LoadAverage() {
  double load = 0;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = 0;
    std::fclose(file);
  }
  return load;
}

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Measured {
  double seconds = 0;
  QByteArray csv;     // the results file, or the window's rows written as one
  qsizetype rows = 0;
  qsizetype rowsWithoutNumbers = 0;
  long requests = 0;
  double uiCpuSeconds = 0;  // the window's: the time its UI thread was busy
  qsizetype logLines = 0;
  bool ok = true;
};

// The build's program copied into a folder of its own, which is then its program folder: its
// log file and client pair go there and nowhere else.
Measured RunBatchMode(const QString& list, int pages, int parallel, std::atomic<long>& requests) {
  QTemporaryDir folder;
  const QString program = folder.filePath(QStringLiteral("phone-harvester"));
  QFile::copy(QStringLiteral(PHONE_HARVESTER_EXE), program);
  QFile::setPermissions(program, QFile::permissions(QStringLiteral(PHONE_HARVESTER_EXE)));
  QFile listFile(folder.filePath(QStringLiteral("list.txt")));
  listFile.open(QIODevice::WriteOnly);
  listFile.write(list.toUtf8());
  listFile.close();
  const QString csvPath = folder.filePath(QStringLiteral("out.csv"));

  QProcess process;
  process.setWorkingDirectory(folder.path());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  const long requestsBefore = requests;
  QElapsedTimer timer;
  timer.start();
  process.start(program, {QStringLiteral("--batch"), listFile.fileName(), QStringLiteral("--pages"),
                          QString::number(pages), QStringLiteral("--parallel"),
                          QString::number(parallel), QStringLiteral("--export"), csvPath,
                          QStringLiteral("-q")});
  process.waitForFinished(-1);
  Measured run;
  run.seconds = timer.elapsed() / 1000.0;
  run.requests = requests - requestsBefore;
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    std::fprintf(stderr, "batch mode ended with status %d\n", process.exitCode());
    run.ok = false;
  }
  QFile csv(csvPath);
  if (csv.open(QIODevice::ReadOnly)) run.csv = csv.readAll();
  // The header line, then one line per row; no value holds a line break.
  run.rows = std::max<qsizetype>(0, run.csv.count("\r\n") - 1);
  run.rowsWithoutNumbers = run.csv.count(";\"\";");  // the numbers column, empty
  return run;
}

// The window as a user drives it: the list typed in, the two numbers set, the start button.
Measured RunWindow(const QString& list, int pages, int parallel, bool readingEarlyLine,
                   std::atomic<long>& requests) {
  QTemporaryDir folder;
  QDir::setCurrent(folder.path());  // page.html goes to the working directory
  TMainForm form(folder.path());
  form.show();
  form.UrlsMemo->setPlainText(list);
  form.ScanPagesLimitEdit->setValue(pages);
  form.ParallelSitesEdit->setValue(parallel);

  // The user scrolls the log back to its first line as soon as it has more than it shows, and
  // stays there. Queued: the lines that made it grow have moved the view to the end already.
  QScrollBar* logBar = form.LogsMemo->verticalScrollBar();
  bool scrolledUp = false;
  if (readingEarlyLine) {
    QObject::connect(logBar, &QScrollBar::rangeChanged, logBar, [&](int, int maximum) {
      if (maximum == 0 || scrolledUp) return;
      scrolledUp = true;
      QTimer::singleShot(0, logBar, [logBar] { logBar->setValue(0); });
    });
  }

  const long requestsBefore = requests;
  const double cpuBefore = ThreadCpuSeconds();
  QElapsedTimer timer;
  timer.start();
  form.StartButtonClick();
  QPointer<TScraper> scraper = form.ActiveScraper();
  // The window lets the run go once it has shown its last news.
  QTimer poll;
  QEventLoop loop;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!form.ActiveScraper()) loop.quit();
  });
  poll.start(10);
  loop.exec();
  Measured run;
  run.seconds = timer.elapsed() / 1000.0;
  run.uiCpuSeconds = ThreadCpuSeconds() - cpuBefore;
  run.requests = requests - requestsBefore;
  run.ok = form.ActiveScraper() == nullptr;
  QCoreApplication::processEvents();
  if (readingEarlyLine && !(scrolledUp && logBar->value() == 0)) {
    std::fprintf(stderr, "the log view did not stay at its first line\n");
    run.ok = false;
  }
  if (scraper) scraper->wait();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  const ResultTable& table = form.Results();
  run.rows = table.rowCount();
  run.rowsWithoutNumbers = std::count_if(table.rows.begin(), table.rows.end(),
                                         [](const SiteRecord& row) { return row.numbers.isEmpty(); });
  run.csv = ResultsCsv(table);
  run.logLines = form.LogsMemo->document()->blockCount();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int sites = std::max(1, argc > 1 ? std::atoi(argv[1]) : 2000);
  const int pages = std::clamp(argc > 2 ? std::atoi(argv[2]) : 4, 1, 99);
  const int parallel = std::clamp(argc > 3 ? std::atoi(argv[3]) : 8, 1, kMaxParallelSites);
  const int latencyMs = std::max(0, argc > 4 ? std::atoi(argv[4]) : 20);

  // The window's remembered choices stay in a folder of this run.
  QTemporaryDir configFolder;
  qputenv("XDG_CONFIG_HOME", configFolder.path().toUtf8());
  qputenv("XDG_RUNTIME_DIR", configFolder.path().toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);

  std::atomic<long> requests{0};
  std::vector<std::unique_ptr<FarmServer>> servers;
  std::vector<int> ports;
  for (int i = 0; i < kServerCount; ++i) {
    servers.push_back(std::make_unique<FarmServer>(latencyMs, requests));
    ports.push_back(servers.back()->port());
  }
  const QString list = ListText(ports, sites);
  const long expectedRequests = long(sites) * std::min(pages, 1 + kSubPageCount);

  std::printf("%d sites, %d pages a site, %d at once, %d ms before every answer, %d servers; "
              "load average %.2f\n",
              sites, pages, parallel, latencyMs, kServerCount, LoadAverage());
  std::fflush(stdout);

  bool ok = true;
  const auto check = [&](const char* mode, const Measured& run, const Measured* batch) {
    if (!run.ok || run.rows != sites || run.rowsWithoutNumbers != 0 ||
        run.requests != expectedRequests || (batch && run.csv != batch->csv)) {
      std::fprintf(stderr,
                   "%s: %lld rows (%lld without numbers), %ld requests (%ld expected)%s\n", mode,
                   static_cast<long long>(run.rows), static_cast<long long>(run.rowsWithoutNumbers),
                   run.requests, expectedRequests,
                   batch && run.csv != batch->csv ? ", results differ from batch mode's" : "");
      ok = false;
    }
  };

  const Measured batch = RunBatchMode(list, pages, parallel, requests);
  check("batch mode", batch, nullptr);
  std::printf("batch mode:                     %6.2f s, %lld rows\n", batch.seconds,
              static_cast<long long>(batch.rows));
  std::fflush(stdout);

  for (const bool readingEarlyLine : {false, true}) {
    const char* mode = readingEarlyLine ? "window, log at its first line:" : "window:";
    const Measured window = RunWindow(list, pages, parallel, readingEarlyLine, requests);
    check(mode, window, &batch);
    std::printf("%-31s %6.2f s, %lld rows, %lld log lines, UI thread busy %.2f s: %.2fx batch "
                "mode\n",
                mode, window.seconds, static_cast<long long>(window.rows),
                static_cast<long long>(window.logLines), window.uiCpuSeconds,
                window.seconds / batch.seconds);
    std::fflush(stdout);
  }
  std::printf("load average %.2f at the end\n", LoadAverage());
  return ok ? 0 : 1;
}
