// The contacts search (e-mail addresses, profiles) beside the page's decoding, on a firm's page
// of 60 KB and one of 2 MB: the visible-text pass, the wide number search and the contacts
// search together must cost no more than twice the page's decoding as a home page. Then the
// contacts page of a home page, and hostile pages (millions of "@", unclosed tags, links).

#include <benchmark/benchmark.h>

#include <QStringList>
#include <random>

#include "fetch/page_decoding.h"
#include "harvest/contact_text.h"
#include "harvest/contacts.h"
#include "harvest/phone_numbers.h"
#include "harvest/visible_text.h"

namespace {

// A firm's page of about the given length in characters: a head with styles and scripts, a
// header with messengers behind SVG icons, a menu with its contacts page, blocks of Russian
// text with prices and links, share buttons, a hidden form and addresses here and there.
QString FirmPage(qsizetype characters) {
  std::mt19937 rng(42);
  const QStringList words =
      QStringLiteral(
          "компания доставка товары каталог цена скидка заказ оплата магазин москва услуги "
          "контакты гарантия качество склад производство оборудование продукция клиенты новости "
          "работы сервис проект условия акция звоните пишите адрес офис время")
          .split(u' ');
  const auto word = [&] { return words[rng() % words.size()]; };
  const auto number = [&](int digits) {
    QString s;
    for (int i = 0; i < digits; ++i) s += QChar(char16_t(u'0' + rng() % 10));
    return s;
  };
  QString page = QStringLiteral(
      "<!DOCTYPE html>\r\n<html lang=\"ru\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
      "<title>ООО «Ромашка» — оборудование и доставка</title>\r\n"
      "<link rel=\"stylesheet\" href=\"/css/main.css?v=3\">\r\n<style>\r\n"
      "body{font-family:Arial,sans-serif;margin:0}\r\n.logo{background:url(/i/logo@2x.png)}"
      "\r\n</style>\r\n<script type=\"text/javascript\">\r\n(function(w,d){var s=d."
      "createElement('script');s.src='https://mc.example.ru/tag.js';d.head.appendChild(s);})"
      "(window,document);\r\n</script>\r\n</head>\r\n<body>\r\n<header><a href=\"/\">"
      "<img src=\"/img/logo.png\" alt=\"Ромашка\"></a><span class=\"phone\">+7 (495) "
      "123-45-67</span><a href=\"https://wa.me/74951234567\"><svg viewBox=\"0 0 24 24\"><path "
      "d=\"M12 0C5.373 0 0 5.373 0 12c0 2.123.555 4.116 1.528 5.845L.057 24l6.305-1.654\"/>"
      "</svg></a><a href=\"https://t.me/romashka_ru\"><svg><use xlink:href=\"#tg\"></use></svg>"
      "</a><a href=\"mailto:info@romashka.ru\">info@romashka.ru</a></header>\r\n"
      "<ul class=\"nav\"><li><a href=\"/\">Главная</a></li><li><a href=\"/catalog/\">Каталог"
      "</a></li><li><a href=\"/dostavka/\">Доставка</a></li><li><a href=\"/kontakty/\">"
      "Контакты</a></li></ul>\r\n");
  page.reserve(characters + 4096);
  int block = 0;
  while (page.size() < characters) {
    ++block;
    page += u"<ul class=\"menu\">"_qs;
    for (int i = 0; i < 6; ++i) {
      page += u"<li><a href=\"/catalog/"_qs + number(4) + u"/\">"_qs + word() + u"</a></li>"_qs;
    }
    page += u"</ul>\r\n<div class=\"content\">\r\n"_qs;
    for (int p = 0; p < 4; ++p) {
      page += u"<p>"_qs;
      for (int w = 0; w < 40; ++w) {
        page += word();
        if (w % 13 == 7) page += u" от "_qs + number(4) + u" руб."_qs;
        if (w % 17 == 11) page += u" (арт. "_qs + number(6) + u")"_qs;
        page += w % 9 == 8 ? u", "_qs : u" "_qs;
      }
      page += u"</p>\r\n"_qs;
    }
    if (block % 3 == 0) {
      page +=
          u"<div class=\"share\">Поделиться: <a href=\"https://vk.com/share.php?url=https%3A%2F"
          u"%2Fromashka.ru%2F\"><svg><use xlink:href=\"#vk\"></use></svg></a><a href=\""
          u"https://connect.ok.ru/offer?url=https%3A%2F%2Fromashka.ru\">OK</a><a href=\""
          u"https://t.me/share/url?url=https%3A%2F%2Fromashka.ru\">Telegram</a></div>\r\n"_qs;
    }
    if (block % 4 == 0) {
      page += u"<script>dataLayer.push({'event':'view','id':"_qs + number(6) +
              u",'mail':'shop@romashka.ru'});</script>\r\n"_qs;
    }
    if (block % 5 == 0) {
      page +=
          u"<div class=\"popup\" style=\"display:none\"><form action=\"/send\"><input "
          u"type=\"email\" placeholder=\"name@email.ru\"></form>trap@romashka.ru</div>"
          u"\r\n"_qs;
    }
    if (block % 8 == 0) {
      page += u"<p>Вопросы по заказу "_qs + number(5) +
              u": zakaz [at] romashka [dot] ru, "
              u"<a href=\"mailto:sales@romashka.ru?subject=Заказ\">отдел продаж</a>, тел. "
              u"8 (800) "_qs +
              number(3) + u"-"_qs + number(2) + u"-"_qs + number(2) + u"</p>\r\n"_qs;
    }
    page += u"</div>\r\n"_qs;
  }
  return page;
}

const QString kFooter =
    u"<footer><div class=\"social\"><a href=\"https://vk.com/romashka\"><img src=\"/i/vk.svg\" "
    u"alt=\"VK\"></a><a href=\"https://ok.ru/group/54321\">OK</a><a href=\"https://www.youtube"
    u".com/@romashka\">YouTube</a></div><p>ООО «Ромашка», 420111, г. Казань, ул. Баумана, д. 7"
    u"</p><p>Тел.: 8-843-215-48-88, buh@romashka.ru</p><!-- Rating@Mail.ru counter --><script "
    u"type=\"text/javascript\">var _tmr = window._tmr || (window._tmr = []);_tmr.push({id: "
    u"\"123\", type: \"pageView\"});</script><a href=\"https://top.mail.ru/jump?from=123\">"
    u"<img src=\"https://top-fwz1.mail.ru/counter?id=123\" alt=\"Рейтинг@Mail.ru\"></a><p>© "
    u"2010–2024. Разработка сайта — <a href=\"https://web-studio.ru\">Студия</a>, "
    u"hello@web-studio.ru</p></footer></body></html>"_qs;

// The firm's page as a server sends it, of the given size of UTF-8: its blocks cut at a
// character's end, then the footer.
QByteArray FirmBody(qsizetype bytes) {
  const QByteArray footer = kFooter.toUtf8();
  QByteArray body = FirmPage(bytes).toUtf8();  // a character takes a byte or more
  qsizetype end = bytes - footer.size();
  while (end > 0 && (uchar(body[end]) & 0xC0) == 0x80) --end;
  body.truncate(end);
  return body + footer;
}

const QByteArray& Body(qsizetype bytes) {
  static const QByteArray small = FirmBody(60 * 1024);
  static const QByteArray large = FirmBody(2 * 1024 * 1024);
  return bytes == 60 * 1024 ? small : large;
}

const QString& PageText(qsizetype bytes) {
  static const QString small = DecodeSubPageBody(Body(60 * 1024), "text/html");
  static const QString large = DecodeSubPageBody(Body(2 * 1024 * 1024), "text/html");
  return bytes == 60 * 1024 ? small : large;
}

const QString kPageUrl = u"https://romashka.ru/"_qs;

// The yardstick: the page's decoding as a home page, from the text read one character per
// byte, as the crawl calls it.
void BM_DecodeHomePage(benchmark::State& state) {
  const QByteArray& body = Body(state.range(0));
  const QString bodyText = StreamToString(&body, body.size());
  for (auto _ : state) benchmark::DoNotOptimize(DecodeHomePage(bodyText, u"text/html"_qs));
  state.SetBytesProcessed(state.iterations() * body.size());
  state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_DecodeHomePage)->Arg(60 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// The contacts search alone.
void BM_FindContacts(benchmark::State& state) {
  const QString& page = PageText(state.range(0));
  qsizetype found = 0;
  for (auto _ : state) {
    SiteContacts contacts;
    FindContacts(page, kPageUrl, contacts);
    found = contacts.emails.size() + contacts.profiles.size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * Body(state.range(0)).size());
  state.counters["found"] = double(found);
}
BENCHMARK(BM_FindContacts)->Arg(60 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// The two passes over the markup alone: the visible text of the number search, and the
// contacts search's own reading (the text without hidden parts, its joints and its links).
void BM_VisibleTextPass(benchmark::State& state) {
  const QString& page = PageText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(visible_text::Read(page));
  state.SetBytesProcessed(state.iterations() * Body(state.range(0)).size());
}
BENCHMARK(BM_VisibleTextPass)->Arg(60 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

void BM_ContactTextPass(benchmark::State& state) {
  const QString& page = PageText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(contact_text::Read(page));
  state.SetBytesProcessed(state.iterations() * Body(state.range(0)).size());
}
BENCHMARK(BM_ContactTextPass)->Arg(60 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// The visible-text pass and the wide number search, without and with the contacts search, on a
// later page of the site (its numbers known to the thread) and on its first (all new).
enum class Numbers { kNew, kKnown };

void VisibleTextAndWideSearch(const QString& page) {
  const visible_text::VisibleText visible = visible_text::Read(page);
  size_t found = phone_numbers::FindWrittenNumbers(visible.text).size();
  for (const QString& link : visible.telephoneLinks) {
    found += phone_numbers::FindWrittenNumbers(link).size();
  }
  benchmark::DoNotOptimize(found);
}

void BM_PageSearch(benchmark::State& state, Numbers numbers, bool contactsToo) {
  const QString& page = PageText(state.range(0));
  for (auto _ : state) {
    if (numbers == Numbers::kNew) {
      state.PauseTiming();
      phone_numbers::ForgetNumbersMet();
      state.ResumeTiming();
    }
    VisibleTextAndWideSearch(page);
    if (contactsToo) {
      SiteContacts contacts;
      FindContacts(page, kPageUrl, contacts);
      benchmark::DoNotOptimize(contacts);
    }
  }
  state.SetBytesProcessed(state.iterations() * Body(state.range(0)).size());
}
BENCHMARK_CAPTURE(BM_PageSearch, known_numbers, Numbers::kKnown, false)
    ->Arg(60 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PageSearch, known_numbers_and_contacts, Numbers::kKnown, true)
    ->Arg(60 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PageSearch, new_numbers_and_contacts, Numbers::kNew, true)
    ->Arg(60 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->Unit(benchmark::kMicrosecond);

// The contacts page of a home page, once per site.
void BM_ContactPageOf(benchmark::State& state) {
  const QString& page = PageText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ContactPageOf(page, kPageUrl));
  state.SetBytesProcessed(state.iterations() * Body(state.range(0)).size());
}
BENCHMARK(BM_ContactPageOf)->Arg(60 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// Pages of 2 million characters that are hard on the search: "@" after "@", local parts that
// never end, "[at]" after "[at]", spelled-out words, tags that never close, hidden elements
// nested deep, links without end.
QString Hostile(int kind) {
  constexpr qsizetype kSize = 2'000'000;
  const auto repeated = [](const QString& piece) {
    QString page = piece.repeated(kSize / piece.size() + 1);
    page.truncate(kSize);
    return page;
  };
  switch (kind) {
    case 0:
      return QString(kSize, u'@');
    case 1:
      return repeated(u"a@"_qs);
    case 2:
      return QString(kSize / 2, u'a') + u'@' + QString(kSize / 2, u'b');
    case 3:
      return repeated(u"a [at] "_qs);
    case 4:
      return repeated(u"E-mail: a at b dot "_qs);
    case 5:
      return repeated(u"<a href=\"x"_qs);
    case 6:
      return repeated(u"<div style=\"display:none\">"_qs);
    case 7:
      return repeated(u"<a href=\"https://vk.com/firma\">"_qs);
    default:
      return repeated(u"info@firma.ru "_qs);
  }
}

void BM_FindContactsHostile(benchmark::State& state) {
  const QString page = Hostile(int(state.range(0)));
  for (auto _ : state) {
    SiteContacts contacts;
    FindContacts(page, kPageUrl, contacts);
    benchmark::DoNotOptimize(contacts);
  }
  state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_FindContactsHostile)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

}  // namespace
