// FindPhones over one page of 250000 characters: cleaning, conversion, page.html and the four
// patterns. Bytes processed are page characters.
//
// The search for every written form beside the page's decoding, on a realistic page of 60 KB
// and one of 2 MB: the option is worth its cost while it costs less than the decoding; the
// visible-text pass and the wide search together, at most twice the home page's decoding.

#include <benchmark/benchmark.h>

#include <QStringList>
#include <random>

#include "fetch/page_decoding.h"
#include "harvest/area_codes.h"
#include "harvest/phone_matcher.h"
#include "harvest/phone_numbers.h"
#include "harvest/phone_search.h"
#include "harvest/visible_text.h"
#include "text/codepage.h"

namespace {

constexpr qsizetype kPageSize = 250000;

QString Repeated(const QString& piece) {
  QString page;
  page.reserve(kPageSize + piece.size());
  while (page.size() < kPageSize) page += piece;
  page.truncate(kPageSize);
  return page;
}

// A shop's page of the given length: head with styles and scripts, navigation, Russian text
// with prices, dates and article numbers, forms, comments, and a few telephone numbers in the
// text and in links.
QString RealisticPage(qsizetype characters = kPageSize) {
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
  QString head = QStringLiteral(
      "<!DOCTYPE html>\r\n<html lang=\"ru\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
      "<title>ООО «Ромашка» — оборудование и доставка</title>\r\n"
      "<link rel=\"stylesheet\" href=\"/css/main.css?v=3\">\r\n<style>\r\n"
      "body{font-family:Arial,sans-serif;margin:0;padding:0}\r\n.header{height:80px}\r\n"
      ".menu li{display:inline-block;padding:0 12px}\r\n</style>\r\n"
      "<script type=\"text/javascript\">\r\n(function(w,d){var s=d.createElement('script');"
      "s.src='https://mc.example.ru/metrika/tag.js';d.head.appendChild(s);})(window,document);"
      "\r\n</script>\r\n</head>\r\n<body>\r\n<div class=\"header\"><a href=\"/\">"
      "<img src=\"/img/logo.png\" alt=\"Ромашка\"></a> <span class=\"phone\">"
      "+7 (495) 123-45-67</span></div>\r\n");
  QString page = head;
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
    page += u"<p>Обновлено "_qs + number(2) + u"."_qs + number(2) + u".2023</p>\r\n"_qs;
    if (block % 3 == 0) {
      page +=
          u"<form action=\"/search\"><input type=\"text\" name=\"q\" value=\"\">"
          u"<input type=\"submit\" value=\"Найти\"></form>\r\n"_qs;
    }
    if (block % 4 == 0) {
      page +=
          u"<script>dataLayer.push({'event':'view','id':"_qs + number(6) + u"});</script>\r\n"_qs;
    }
    if (block % 5 == 0) page += u"<!-- блок "_qs + number(3) + u" -->\r\n"_qs;
    if (block % 8 == 0) {
      page += u"<p>Звоните: 8 (800) "_qs + number(3) + u"-"_qs + number(2) + u"-"_qs + number(2) +
              u", <a href=\"tel:+7495"_qs + number(7) + u"\">позвонить</a></p>\r\n"_qs;
    }
    page += u"</div>\r\n"_qs;
  }
  page.truncate(characters);
  return page;
}

// The realistic page as a server sends it, cut to the given size of UTF-8 at a character's end,
// with a footer of contacts and requisites as firms' sites close their pages.
QByteArray RealisticBody(qsizetype bytes) {
  const QByteArray footer =
      QStringLiteral(
          "<footer><p>ООО «Ромашка», 420111, г. Казань, ул. Баумана, д. 7, офис 12</p>"
          "<p>Тел.: 8-843-215-48-88, +7 (8452) 532-472, 8 800 555 35-35</p>"
          "<p>ИНН 7707083893 КПП 773601001 ОГРН 1027700132195 Р/с 40702810938000012345 "
          "БИК 044525225</p><p>© 2010–2024. Пн–Пт 09:00–18:00</p></footer></body></html>")
          .toUtf8();
  QByteArray body = RealisticPage(bytes).toUtf8();  // a character takes a byte or more
  qsizetype end = bytes - footer.size();
  while (end > 0 && (uchar(body[end]) & 0xC0) == 0x80) --end;
  body.truncate(end);
  return body + footer;
}

const QByteArray& Body(qsizetype bytes) {
  static const QByteArray small = RealisticBody(60 * 1024);
  static const QByteArray large = RealisticBody(2 * 1024 * 1024);
  return bytes == 60 * 1024 ? small : large;
}

// The realistic page, three pages that are hard on the cleaning (blocks, input tags, script tags
// that never close), and one that is hard on the first pattern itself: a "(" every few
// characters among digits and spaces, so that a match is attempted, and fails only after some
// backtracking, at nearly every parenthesis.
const QString& Page(int kind) {
  static const QString pages[] = {
      RealisticPage(),
      Repeated(u"<script>var a = 1;</script>\r\n"_qs),
      Repeated(u"<input type=\"text\" name=\"q\" value=\"8 916 123-45-67\">"_qs),
      Repeated(u"<script src=\"/js/app.js\"> текст "_qs),
      Repeated(u"(1) (22) "_qs),
  };
  return pages[kind];
}

void BM_FindPhones(benchmark::State& state, int kind) {
  const QString& page = Page(kind);
  qsizetype found = 0;
  for (auto _ : state) {
    const PhoneList numbers = FindPhones(page, {}, [](const QString&) {});
    found = numbers.size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * page.size());
  state.counters["numbers"] = double(found);
}

BENCHMARK_CAPTURE(BM_FindPhones, realistic, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindPhones, scripts, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindPhones, inputs, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindPhones, unterminated_scripts, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindPhones, parentheses, 4)->Unit(benchmark::kMicrosecond);

// The page's decoding, as the crawl decodes a sub-page straight from its bytes.
void BM_DecodePage(benchmark::State& state) {
  const QByteArray& body = Body(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(DecodeSubPageBody(body, "text/html"));
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_DecodePage)->Arg(60 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// The whole search of the decoded page, with the patterns alone and with every written form:
// the difference is what the option adds to a page. The wide search reads each number once per
// thread: on a site's first page every number is new, on its later pages the header's and the
// footer's are known (here, all of them).
enum class Numbers { kNew, kKnown };

void BM_FindPhonesOfPage(benchmark::State& state, NumberSearch search, Numbers numbers) {
  const QString page = DecodeSubPageBody(Body(state.range(0)), "text/html");
  qsizetype found = 0;
  for (auto _ : state) {
    if (numbers == Numbers::kNew) {
      state.PauseTiming();
      phone_numbers::ForgetNumbersMet();
      state.ResumeTiming();
    }
    found = FindPhones(
                page, {}, [](const QString&) {}, search)
                .size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * Body(state.range(0)).size());
  state.counters["numbers"] = double(found);
}
BENCHMARK_CAPTURE(BM_FindPhonesOfPage, patterns, NumberSearch::kPatterns, Numbers::kNew)
    ->Arg(60 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindPhonesOfPage, all_forms_new_numbers, NumberSearch::kAllForms,
                  Numbers::kNew)
    ->Arg(60 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindPhonesOfPage, all_forms_known_numbers, NumberSearch::kAllForms,
                  Numbers::kKnown)
    ->Arg(60 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->Unit(benchmark::kMicrosecond);

// The cost goal of the search for every form: the visible-text pass and the wide search over
// its text and telephone links together cost no more than twice the page's decoding as a home
// page (DecodeHomePage, from the text read one character per byte, as the crawl calls it).
void BM_DecodeHomePage(benchmark::State& state) {
  const QByteArray& body = Body(state.range(0));
  const QString bodyText = StreamToString(&body, body.size());
  for (auto _ : state) benchmark::DoNotOptimize(DecodeHomePage(bodyText, u"text/html"_qs));
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_DecodeHomePage)->Arg(60 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// The visible-text pass alone.
void BM_VisibleText(benchmark::State& state) {
  const QString page = DecodeSubPageBody(Body(state.range(0)), "text/html");
  qsizetype length = 0;
  for (auto _ : state) {
    length = visible_text::Read(page).text.size();
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(state.iterations() * Body(state.range(0)).size());
  state.counters["characters"] = double(length);
}
BENCHMARK(BM_VisibleText)->Arg(60 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// The visible-text pass and the wide search together (the numbers of every form, the local
// numbers among them), with the numbers new to the thread (a site's first page) or known (its
// later pages).
void BM_VisibleTextAndWideSearch(benchmark::State& state, Numbers numbers) {
  const QString page = DecodeSubPageBody(Body(state.range(0)), "text/html");
  size_t found = 0;
  for (auto _ : state) {
    if (numbers == Numbers::kNew) {
      state.PauseTiming();
      phone_numbers::ForgetNumbersMet();
      state.ResumeTiming();
    }
    const visible_text::VisibleText visible = visible_text::Read(page);
    const std::vector<phone_numbers::WrittenNumber> written =
        phone_numbers::FindWrittenNumbers(visible.text);
    found = written.size() + FindLocalNumbers(visible.text, written).size();
    for (const QString& link : visible.telephoneLinks) {
      found += phone_numbers::FindWrittenNumbers(link).size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * Body(state.range(0)).size());
  state.counters["numbers"] = double(found);
}
BENCHMARK_CAPTURE(BM_VisibleTextAndWideSearch, new_numbers, Numbers::kNew)
    ->Arg(60 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_VisibleTextAndWideSearch, known_numbers, Numbers::kKnown)
    ->Arg(60 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->Unit(benchmark::kMicrosecond);

// The scan for local numbers alone, over the visible text with its numbers already read: one
// pass that stops at digits.
void BM_FindLocalNumbers(benchmark::State& state) {
  const QString page = DecodeSubPageBody(Body(state.range(0)), "text/html");
  const QString text = visible_text::Read(page).text;
  const std::vector<phone_numbers::WrittenNumber> written = phone_numbers::FindWrittenNumbers(text);
  size_t found = 0;
  for (auto _ : state) {
    found = FindLocalNumbers(text, written).size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * Body(state.range(0)).size());
  state.counters["numbers"] = double(found);
}
BENCHMARK(BM_FindLocalNumbers)->Arg(60 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// One number read anew: what a page pays for each number the site has not shown before.
void BM_ReadOneNumber(benchmark::State& state) {
  const QString text = u"<p>Тел.: 8 (916) 123-45-67</p>"_qs;
  for (auto _ : state) {
    state.PauseTiming();
    phone_numbers::ForgetNumbersMet();
    state.ResumeTiming();
    benchmark::DoNotOptimize(phone_numbers::FindWrittenNumbers(text));
  }
}
BENCHMARK(BM_ReadOneNumber)->Unit(benchmark::kMicrosecond);

// One pattern over the realistic page's subject: the plain scan, which tries every byte of the
// pattern's start set, against the scan from anchors that FindPhones uses.
void BM_PatternScan(benchmark::State& state, bool fromAnchors) {
  const QByteArray subject = codepage::ToCp1251(PrepareTextForSearch(Page(0)));
  const int i = int(state.range(0));
  const phone_matcher::Pattern& pattern = phone_matcher::PhonePattern(i);
  int matches = 0;
  const auto count = [&matches](phone_matcher::MatchRange) { ++matches; };
  for (auto _ : state) {
    matches = 0;
    if (fromAnchors) {
      phone_matcher::ScanFromAnchors(pattern, subject, phone_matcher::PhoneStartRule(i), count);
    } else {
      phone_matcher::Scan(pattern, subject, count);
    }
    benchmark::DoNotOptimize(matches);
  }
  state.SetBytesProcessed(state.iterations() * subject.size());
  state.counters["matches"] = matches;
}

BENCHMARK_CAPTURE(BM_PatternScan, plain, false)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PatternScan, from_anchors, true)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
