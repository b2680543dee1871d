// Whole crawls over sites written the way firms write them and served the way a plain static
// server serves them: pages in UTF-8 or Windows-1251 declared in today's forms (or not at all),
// sent as "text/html" with no charset, relative links, Cyrillic paths and domains, http and
// https. Made-up domains reach 127.0.0.1 through the client's resolve list, so no name is ever
// looked up outside the machine.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringEncoder>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/local_servers.h"
#include "support/qt_print.h"
#include "support/recording_view.h"
#include "support/run_harness.h"
#include "support/rows.h"
#include "text/codepage.h"

namespace {

// Several sites on one server, told apart by the name in the Host header as name-based virtual
// hosts are. A page is a file of bytes sent with the content type given ("text/html" as a
// plain static server sends it); a page that is not there is a 404. Every request is recorded.
class StaticSites {
 public:
  enum class Scheme { kHttp, kHttps };
  explicit StaticSites(Scheme scheme = Scheme::kHttp) {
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

  int port() const { return https_ ? https_->port() : http_->port(); }

  // host: the name as the Host header carries it (request-encoded), without the port.
  void Page(const std::string& host, const QString& path, const QByteArray& body,
            const std::string& contentType = "text/html") {
    std::lock_guard lock(mutex_);
    pages_[{host, path.toStdString()}] = {body.toStdString(), contentType};
  }

  // The paths requested of a host, percent-escapes decoded, in order.
  QStringList Requested(const std::string& host) {
    std::lock_guard lock(mutex_);
    QStringList paths;
    for (const auto& [name, path] : requested_) {
      if (name == host) paths << QString::fromStdString(path);
    }
    return paths;
  }

  // "name:port:127.0.0.1", the resolve entry that sends a name to this server.
  QString ResolveEntry(const QString& encodedName) const {
    return QStringLiteral("%1:%2:127.0.0.1").arg(encodedName).arg(port());
  }

 private:
  struct File {
    std::string body;
    std::string contentType;
  };

  void Answer(const httplib::Request& request, httplib::Response& response) {
    std::string host = request.get_header_value("Host");
    host = host.substr(0, host.rfind(':'));
    std::lock_guard lock(mutex_);
    requested_.emplace_back(host, request.path);
    const auto it = pages_.find({host, request.path});
    if (it == pages_.end()) {
      response.status = 404;
      return;
    }
    response.set_content(it->second.body, it->second.contentType);
  }

  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, File> pages_;
  std::vector<std::pair<std::string, std::string>> requested_;
  std::unique_ptr<LocalHttpServer> http_;
  std::unique_ptr<LocalHttpsServer> https_;
};

QByteArray Utf8(const QString& text) { return text.toUtf8(); }
QByteArray Cp1251(const QString& text) { return codepage::ToCp1251(text); }
const QByteArray kBom = "\xEF\xBB\xBF";

// A firm's home page: the head given (its declaration, with the title straight after it), a
// menu of relative links, one of them a Cyrillic path, and the office phone in the header.
QString HomePage(const QString& head, const QString& title) {
  return u"<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n"_qs + head + u"<title>"_qs + title +
         u"</title>\n<link rel=\"stylesheet\" href=\"/css/style.css\">\n</head>\n<body>\n"
         u"<div class=\"top\"><a href=\"/\"><img src=\"/images/logo.png\" alt=\"\"></a>"
         u"<ul class=\"menu\"><li><a href=\"/\">Главная</a></li>"
         u"<li><a href=\"/o-kompanii/\">О компании</a></li>"
         u"<li><a href=\"/контакты\">Контакты</a></li></ul>"
         u"<div class=\"phone\">Звоните: <b>+7 (495) 123-45-67</b></div></div>\n"
         u"<p>Работаем с 2005 года.</p>\n</body>\n</html>\n"_qs;
}

const QString kTitle = u"Окна ПВХ в Москве — «Оконный двор»"_qs;
const QString kMetaUtf8 =
    u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"_qs;
const QString kMeta1251 =
    u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\" />"_qs;

// The phone list's numbers hold five digits or more each.
void ExpectOnlyNumbers(const QStringList& phoneColumn) {
  static const QRegularExpression kFiveDigits(u"(\\d\\D*){5}"_qs);
  for (const QString& phones : phoneColumn) {
    if (phones.isEmpty()) continue;
    for (const QString& phone : phones.split(u',')) {
      EXPECT_TRUE(kFiveDigits.match(phone).hasMatch()) << phone.toStdString();
    }
  }
}

QStringList ErrorLines(const RecordingView& view) {
  return view.UnstampedLog().filter(QRegularExpression(u"^Ошибка"_qs));
}

// Each home page through a crawl with sub-pages: the title, the numbers of the home page and
// of its Cyrillic sub-page, and the sub-pages requested over http.
TEST(RealSites, HomePagesDeclaredInTodaysFormsAreReadInTheirEncoding) {
  struct Case {
    const char* host;
    QByteArray home;
    std::string contentType;
    QByteArray contacts;  // the sub-page "/контакты"
    QString contactsNumber;
  };
  const QByteArray utf8Contacts = Utf8(u"<p>Отдел продаж: 8 (800) 555-35-35</p>"_qs);
  const Case cases[] = {
      {"meta-then-title.ru", Utf8(HomePage(kMetaUtf8, kTitle)), "text/html", utf8Contacts,
       u"8 (800) 555-35-35"_qs},
      {"meta-then-comment.ru", Utf8(HomePage(kMetaUtf8 + u"<!-- Yandex.Metrika -->"_qs, kTitle)),
       "text/html", utf8Contacts, u"8 (800) 555-35-35"_qs},
      {"meta-then-meta.ru",
       Utf8(HomePage(kMetaUtf8 + u"<meta name=\"description\" content=\"Окна\">"_qs, kTitle)),
       "text/html", utf8Contacts, u"8 (800) 555-35-35"_qs},
      {"html5-meta.ru", Utf8(HomePage(u"<meta charset=\"utf-8\">"_qs, kTitle)), "text/html",
       utf8Contacts, u"8 (800) 555-35-35"_qs},
      {"html5-meta-and-header.ru", Utf8(HomePage(u"<meta charset=\"UTF-8\" />"_qs, kTitle)),
       "text/html; charset=UTF-8", utf8Contacts, u"8 (800) 555-35-35"_qs},
      {"quoted-header.ru", Utf8(HomePage({}, kTitle)), "text/html; charset=\"utf-8\"", utf8Contacts,
       u"8 (800) 555-35-35"_qs},
      {"byte-order-mark.ru", kBom + Utf8(HomePage({}, kTitle)), "text/html", utf8Contacts,
       u"8 (800) 555-35-35"_qs},
      {"undeclared-utf8.ru", Utf8(HomePage({}, kTitle)), "text/html", utf8Contacts,
       u"8 (800) 555-35-35"_qs},
      {"undeclared-1251.ru", Cp1251(HomePage({}, kTitle)), "text/html",
       Cp1251(u"<p>Отдел продаж: 8 (800) 555-35-35</p>"_qs), u"8 (800) 555-35-35"_qs},
      // The sub-page's groups are parted by no-break spaces, which survive only when it is
      // read in Windows-1251, as it declares.
      {"windows-1251.ru", Cp1251(HomePage(kMeta1251, kTitle)), "text/html",
       Cp1251(kMeta1251 + u"<p>Отдел продаж:\u00A0+7\u00A0916\u00A0123\u00A045\u00A067</p>"_qs),
       u"+7 916 123 45 67"_qs},
  };

  StaticSites sites;
  RunHarness harness;
  QStringList urls;
  for (const Case& c : cases) {
    sites.Page(c.host, u"/"_qs, c.home, c.contentType);
    sites.Page(c.host, u"/контакты"_qs, c.contacts);
    harness.settings.fetch.resolve << sites.ResolveEntry(QString::fromLatin1(c.host));
    urls << QStringLiteral("http://%1:%2/").arg(QString::fromLatin1(c.host)).arg(sites.port());
  }
  RecordingView view(urls, 5);
  harness.Run(view);

  ASSERT_EQ(Titles(harness.table).size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(Titles(harness.table)[i], kTitle) << c.host;
    EXPECT_EQ(PhoneLists(harness.table)[i], u"+7 (495) 123-45-67,"_qs + c.contactsNumber) << c.host;
    EXPECT_EQ(sites.Requested(c.host), QStringList({"/", "/o-kompanii/", "/контакты"})) << c.host;
  }
  // The missing "/o-kompanii/" pages are the only failures.
  EXPECT_EQ(ErrorLines(view).size(), qsizetype(std::size(cases)));
  EXPECT_EQ(ErrorLines(view).filter(u"404 Не найдено"_qs).size(), qsizetype(std::size(cases)));
}

// The text in a charset of Qt's converters, every character of it there.
QByteArray Encoded(const char* charset, const QString& text) {
  QStringEncoder encoder(charset);
  const QByteArray bytes = encoder.encode(text);
  EXPECT_TRUE(encoder.isValid() && !encoder.hasError()) << charset;
  return bytes;
}

// A firm's home page with its head as given (declaration and title tag), the menu with the
// Cyrillic contacts link, the office phone and what more the body holds, tags back to back.
QString FirmHome(const QString& head, const QString& body = {}) {
  return u"<!DOCTYPE html><html lang=\"ru\"><head>"_qs + head +
         u"<link rel=\"stylesheet\" href=\"/css/style.css\"></head><body><ul class=\"menu\">"
         u"<li><a href=\"/\">Главная</a></li><li><a href=\"/o-kompanii/\">О компании</a></li>"
         u"<li><a href=\"/контакты\">Контакты</a></li></ul><div class=\"phone\">Звоните: "
         u"<b>+7 (495) 123-45-67</b></div>"_qs +
         body + u"</body></html>"_qs;
}

// Pages in the older Cyrillic charsets, declared in every form, and titles written with
// character references and attributes: each site's title, and the numbers of its home page and
// of its contacts page, found through a link that only a right reading of the page gives.
TEST(RealSites, EveryDeclaredCharsetGivesTitleAndNumbers) {
  struct Case {
    const char* host;
    QByteArray home;
    std::string homeType;
    QByteArray contacts;  // "/контакты"
    std::string contactsType;
    QString title;
    QString phones;
  };
  const QString references =
      u"<title>Окна ПВХ в Москве &mdash; &laquo;Оконный двор&raquo;</title>"_qs;
  const QString contacts =
      u"<h1>Контакты</h1><p>Отдел продаж:\u00A08\u00A0(800)\u00A0555-35-35</p>"_qs;
  const QString withFax = u"+7 (495) 123-45-67,8 (800) 555-35-35"_qs;
  const Case cases[] = {
      {"koi8-r.ru",
       Encoded("KOI8-R", FirmHome(u"<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                  u"charset=koi8-r\">"_qs +
                                  references)),
       "text/html", Encoded("KOI8-R", u"<meta charset=\"koi8-r\">"_qs + contacts), "text/html",
       kTitle, withFax},
      {"iso-8859-5.ru",
       Encoded("ISO-8859-5", FirmHome(u"<meta charset=\"ISO-8859-5\">"_qs + references)),
       "text/html", Encoded("ISO-8859-5", contacts), "text/html; charset=iso-8859-5", kTitle,
       withFax},
      // Declared by the header alone; a number between box-drawing characters, which
      // Windows-1251 lacks.
      {"ibm866.ru", Encoded("IBM866", FirmHome(references)), "text/html; charset=cp866",
       Encoded("IBM866", u"<pre>╔═══╗\n║Тел.: 8 (800) 555-35-35║\n╚═══╝</pre>"_qs),
       "text/html; charset=IBM866", kTitle, withFax},
      {"single-quotes.ru",
       Utf8(FirmHome(u"<meta http-equiv='Content-Type' content='text/html; charset=utf-8' "
                     u"id=\"m\"><title id=\"t\" lang=\"ru\">Онлайн Бюро &#8212; Актуальные "
                     u"решения</title>"_qs)),
       "text/html", Utf8(contacts), "text/html", u"Онлайн Бюро — Актуальные решения"_qs, withFax},
      {"unknown-name-utf8.ru",
       Utf8(FirmHome(u"<meta charset=\"x-cyrillic-win\"><TITLE lang=ru>Окна &amp; двери "
                     u"&quot;Север&quot;</TITLE>"_qs)),
       "text/html", Utf8(contacts), "text/html", u"Окна & двери \"Север\""_qs, withFax},
      {"unknown-name-1251.ru",
       Cp1251(FirmHome(u"<meta charset=\"x-cyrillic-win\"><title>Окна в Москве</title>"_qs)),
       "text/html", Cp1251(u"<meta charset=\"windows-1251\">"_qs + contacts), "text/html",
       u"Окна в Москве"_qs, withFax},
      // A number longer than the patterns reach in a telephone link: no head of it is listed.
      {"long-number.by",
       Utf8(FirmHome(u"<meta charset=\"utf-8\"><title>Окна в Минске</title>"_qs,
                     u"<a href=\"tel:+375291739617\">+375 29 173-96-17</a>"_qs)),
       "text/html", Utf8(u"<p>Тел.: +375291739617, 8916123456789</p>"_qs), "text/html",
       u"Окна в Минске"_qs, u"+7 (495) 123-45-67,8916123456789"_qs},
  };

  StaticSites sites;
  RunHarness harness;
  QStringList urls;
  for (const Case& c : cases) {
    sites.Page(c.host, u"/"_qs, c.home, c.homeType);
    sites.Page(c.host, u"/контакты"_qs, c.contacts, c.contactsType);
    harness.settings.fetch.resolve << sites.ResolveEntry(QString::fromLatin1(c.host));
    urls << QStringLiteral("http://%1:%2/").arg(QString::fromLatin1(c.host)).arg(sites.port());
  }
  RecordingView view(urls, 5);
  harness.Run(view);

  ASSERT_EQ(Titles(harness.table).size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(Titles(harness.table)[i], c.title) << c.host;
    EXPECT_EQ(PhoneLists(harness.table)[i], c.phones) << c.host;
    EXPECT_TRUE(sites.Requested(c.host).contains(u"/контакты"_qs)) << c.host;
  }
  EXPECT_FALSE(view.UnstampedLog().join(u'\n').contains(u"+37529173961"_qs));
  ExpectOnlyNumbers(PhoneLists(harness.table));
}

// A site on a Cyrillic domain gets its sub-pages, linked relatively or absolutely in either
// form of the domain, and every request carries the encoded name.
TEST(RealSites, CyrillicDomainGetsItsSubPages) {
  const std::string encoded = "xn----7sbbh1bcnfhf7a.xn--p1ai";  // окна-москва.рф
  StaticSites sites;
  const QString port = QString::number(sites.port());
  const QString home =
      u"<html><head><meta charset=\"utf-8\"><title>Окна Москва</title></head><body>"
      u"<a href=\"/контакты\">Контакты</a> <a href=\"http://окна-москва.рф:"_qs +
      port + u"/цены.html\">Цены</a> <a href=\"http://"_qs + QString::fromStdString(encoded) +
      u":"_qs + port +
      u"/dostavka\">Доставка</a> <a href=\"http://другие-окна.рф/\">Партнёр</a>"
      u"</body></html>"_qs;
  sites.Page(encoded, u"/"_qs, Utf8(home));
  sites.Page(encoded, u"/контакты"_qs, Utf8(u"<p>Тел. +7 (495) 765-43-21</p>"_qs));
  sites.Page(encoded, u"/цены.html"_qs, Utf8(u"<p>Прайс: 8 (926) 111-22-33</p>"_qs));
  sites.Page(encoded, u"/dostavka"_qs, Utf8(u"<p>Доставка</p>"_qs));

  RunHarness harness;
  harness.settings.fetch.resolve << sites.ResolveEntry(QString::fromStdString(encoded));
  RecordingView view({u"http://окна-москва.рф:"_qs + port}, 5);
  harness.Run(view);

  EXPECT_EQ(Titles(harness.table), QStringList{u"Окна Москва"_qs});
  EXPECT_EQ(PhoneLists(harness.table), QStringList{u"+7 (495) 765-43-21,8 (926) 111-22-33"_qs});
  EXPECT_EQ(sites.Requested(encoded), QStringList({"/", "/контакты", "/цены.html", "/dostavka"}));
  EXPECT_EQ(ErrorLines(view), QStringList());
}

// A list of firms' sites as a user pastes it: http sites in both encodings, an https site, a
// Cyrillic domain and a "www." site linking to its bare name, each with relative links. Every
// title comes out right, the http sites' sub-pages are requested over http (a plain server
// answers nothing else), and the phone column holds numbers only.
TEST(RealSites, ListOfFirmsSitesGivesTitlesSubPagesAndNumbersOnly) {
  StaticSites http;
  StaticSites https(StaticSites::Scheme::kHttps);
  const QString p = QString::number(http.port());
  const QString ps = QString::number(https.port());
  RunHarness harness;
  for (const char* name : {"okna-msk.ru", "stroy-dom.ru", "xn--90ahbyb4h.xn--p1ai",
                           "www.mebel-kazan.ru", "mebel-kazan.ru"}) {
    harness.settings.fetch.resolve << http.ResolveEntry(QString::fromLatin1(name));
  }

  // An older site in Windows-1251 that says so, its sub-pages too.
  http.Page(
      "okna-msk.ru", u"/"_qs,
      Cp1251(HomePage(kMeta1251, u"Окна в Москве"_qs) + u"<a href=\"price.php?id=2\">Цены</a>"_qs));
  http.Page("okna-msk.ru", u"/o-kompanii/"_qs,
            Cp1251(kMeta1251 + u"<p>Директор:\u00A08\u00A0(916)\u00A0200-30-40</p>"_qs));
  http.Page("okna-msk.ru", u"/контакты"_qs, Cp1251(kMeta1251 + u"<p>Факс (495) 123-45-68</p>"_qs));
  http.Page("okna-msk.ru", u"/price.php"_qs, Cp1251(kMeta1251 + u"<p>Прайс</p>"_qs));
  // UTF-8 declared in a meta tag that the title follows; a tel: link written with parentheses.
  http.Page("stroy-dom.ru", u"/"_qs,
            Utf8(HomePage(kMetaUtf8, u"Строительство домов «СтройДом»"_qs) +
                 u"<a href=\"tel:+7 (967) 388-88-89\">+7 (967) 388-88-89</a>"_qs));
  http.Page("stroy-dom.ru", u"/o-kompanii/"_qs, Utf8(u"<p>О нас</p>"_qs));
  http.Page("stroy-dom.ru", u"/контакты"_qs, Utf8(u"<p>Тел.\u00A0(812) 600-70-80</p>"_qs));
  // HTML5 over https.
  https.Page("localhost", u"/"_qs,
             Utf8(HomePage(u"<meta charset=\"utf-8\">"_qs, u"Натяжные потолки"_qs)));
  https.Page("localhost", u"/o-kompanii/"_qs, Utf8(u"<p>+7 800 200-00-01</p>"_qs));
  https.Page("localhost", u"/контакты"_qs, Utf8(u"<p>Звоните</p>"_qs));
  // A Cyrillic domain with no declaration at all.
  http.Page("xn--90ahbyb4h.xn--p1ai", u"/"_qs, Utf8(HomePage({}, u"Мебель на заказ"_qs)));
  http.Page("xn--90ahbyb4h.xn--p1ai", u"/o-kompanii/"_qs, Utf8(u"<p>О фабрике</p>"_qs));
  http.Page("xn--90ahbyb4h.xn--p1ai", u"/контакты"_qs,
            Utf8(u"<p>Менеджер: +7 (843) 210-20-30</p>"_qs));
  // A byte-order mark, and a link to the bare name of a "www." site.
  http.Page("www.mebel-kazan.ru", u"/"_qs,
            kBom + Utf8(u"<title>Мебель Казань</title><a href=\"http://mebel-kazan.ru:"_qs + p +
                        u"/kontakty\">Контакты</a>"_qs));
  http.Page("mebel-kazan.ru", u"/kontakty"_qs, Utf8(u"<p>+7 (843) 555-66-77</p>"_qs));

  RecordingView view(
      {u"http://okna-msk.ru:"_qs + p, u"http://stroy-dom.ru:"_qs + p + u"/"_qs,
       u"localhost:"_qs + ps, u"http://мебель.рф:"_qs + p, u"http://www.mebel-kazan.ru:"_qs + p},
      5);
  harness.Run(view);

  EXPECT_EQ(Titles(harness.table),
            QStringList({u"Окна в Москве"_qs, u"Строительство домов «СтройДом»"_qs,
                         u"Натяжные потолки"_qs, u"Мебель на заказ"_qs, u"Мебель Казань"_qs}));
  EXPECT_EQ(PhoneLists(harness.table),
            QStringList({u"+7 (495) 123-45-67,8 (916) 200-30-40,(495) 123-45-68"_qs,
                         u"+7 (495) 123-45-67,+7 (967) 388-88-89,(812) 600-70-80"_qs,
                         u"+7 (495) 123-45-67,+7 800 200-00-01"_qs,
                         u"+7 (495) 123-45-67,+7 (843) 210-20-30"_qs, u"+7 (843) 555-66-77"_qs}));
  ExpectOnlyNumbers(PhoneLists(harness.table));
  EXPECT_EQ(http.Requested("okna-msk.ru"),
            QStringList({"/", "/o-kompanii/", "/контакты", "/price.php"}));
  EXPECT_EQ(http.Requested("stroy-dom.ru"), QStringList({"/", "/o-kompanii/", "/контакты"}));
  EXPECT_EQ(https.Requested("localhost"), QStringList({"/", "/o-kompanii/", "/контакты"}));
  EXPECT_EQ(http.Requested("xn--90ahbyb4h.xn--p1ai"),
            QStringList({"/", "/o-kompanii/", "/контакты"}));
  EXPECT_EQ(http.Requested("www.mebel-kazan.ru"), QStringList({"/"}));
  EXPECT_EQ(http.Requested("mebel-kazan.ru"), QStringList({"/kontakty"}));
  EXPECT_EQ(ErrorLines(view), QStringList());
}

// A crawl with the search for every form, over a firm's site as such sites are made: an SVG logo
// and icons, a map widget and its script, a Skype link, numbers split by markup and by
// no-break spaces written as references, a contacts page in Windows-1251. The list holds the
// numbers a reader sees, each once, and nothing of the drawings, the map or the addresses.
TEST(RealSites, EveryFormSearchReadsWhatAReaderSees) {
  const QString home =
      u"<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Ромашка</title>"
      u"<script>window.dataLayer=[];</script></head><body><header><a class=\"logo\" href=\"/\">"
      u"<svg viewBox=\"0 0 60 60\"><path d=\"M42.427-42.426c-3.905 3.905-10.237 3.905-14.142 0"
      u"A91 0 0 1 317-56\"/></svg></a><div class=\"phone\"><a href=\"tel:+78126665577\">"
      u"<svg class=\"icon\"><use xlink:href=\"#phone\"></use></svg> 8&nbsp;(812)&nbsp;666-55-77"
      u"</a></div><a href=\"skype:ooo.romashka?call\">Skype</a></header><ul class=\"menu\">"
      u"<li><a href=\"/\">Главная</a></li><li><a href=\"/kontakty/\">Контакты</a></li></ul>"
      u"<p>Работаем с 2005 года.</p><footer>Офис: <span class=\"code\">(3532)</span> 44-15-12"
      u"</footer></body></html>"_qs;
  const QString contacts =
      kMeta1251 +
      u"<h1>Контакты</h1><p>Отдел продаж: <b>+7</b> 912 345 67 89</p><iframe src=\"https://"
      u"yandex.ru/map-widget/v1/?ll=47.597-13.342&amp;z=16&amp;pt=42.427-42.426\" width=\"100%\""
      u" height=\"400\"></iframe><script>ymaps.ready(function(){new ymaps.Map('map',{center:"
      u"[47.597-13.342]})});</script>"_qs;
  StaticSites sites;
  sites.Page("romashka.ru", u"/"_qs, Utf8(home));
  sites.Page("romashka.ru", u"/kontakty/"_qs, Cp1251(contacts));
  RunHarness harness;
  harness.settings.numberSearch = NumberSearch::kAllForms;
  harness.settings.fetch.resolve << sites.ResolveEntry(u"romashka.ru"_qs);
  RecordingView view({QStringLiteral("http://romashka.ru:%1/").arg(sites.port())}, 5);
  harness.Run(view);

  EXPECT_EQ(PhoneLists(harness.table),
            QStringList{u"+78126665577,(3532) 44-15-12,+7 912 345 67 89"_qs});
  const QString log = view.UnstampedLog().join(u'\n');
  for (const QString& drawn : {u"42.427"_qs, u"47.597"_qs, u"317-56"_qs}) {
    EXPECT_FALSE(log.contains(drawn)) << drawn.toStdString();
  }
  EXPECT_EQ(ErrorLines(view), QStringList());
}

}  // namespace
