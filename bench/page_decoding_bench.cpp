// Decoding of a large page body: the home-page rules on a UTF-8 page (charset from the header,
// from a <meta charset> tag, or from its bytes alone) and on a Windows-1251 page (undeclared,
// which reads the whole body to rule UTF-8 out), and the sub-page rules on UTF-8 (from its text
// and from its bytes) and on a Windows-1251 page that says so; both rules on a KOI8-R page that
// says so, read through Qt's converter.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include "fetch/page_decoding.h"

namespace {

QByteArray Page(const QByteArray& paragraph) {
  QByteArray body = "<html><head><title>t</title></head><body>";
  while (body.size() < 2 * 1024 * 1024) body += paragraph;
  return body + "</body></html>";
}

void BM_HomePageUtf8FromHeader(benchmark::State& state) {
  const QByteArray body = Page(QStringLiteral("<p>Звоните: +7 (495) 123-45-67</p>\n").toUtf8());
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        DecodeHomePage(StreamToString(&body, body.size()), "text/html; charset=utf-8"));
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_HomePageUtf8FromHeader)->Unit(benchmark::kMillisecond);

void BM_HomePageWindows1251(benchmark::State& state) {
  const QByteArray body = Page("<p>\xC7\xE2\xEE\xED\xE8\xF2\xE5: +7 (495) 123-45-67</p>\n");
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeHomePage(StreamToString(&body, body.size()), "text/html"));
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_HomePageWindows1251)->Unit(benchmark::kMillisecond);

void BM_HomePageUtf8Html5Meta(benchmark::State& state) {
  const QByteArray body =
      "<meta charset=\"utf-8\">" +
      Page(QStringLiteral("<p>Звоните: +7 (495) 123-45-67</p>\n").toUtf8());
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeHomePage(StreamToString(&body, body.size()), "text/html"));
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_HomePageUtf8Html5Meta)->Unit(benchmark::kMillisecond);

void BM_HomePageUtf8Undeclared(benchmark::State& state) {
  const QByteArray body = Page(QStringLiteral("<p>Звоните: +7 (495) 123-45-67</p>\n").toUtf8());
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeHomePage(StreamToString(&body, body.size()), "text/html"));
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_HomePageUtf8Undeclared)->Unit(benchmark::kMillisecond);

void BM_SubPageWindows1251Declared(benchmark::State& state) {
  const QByteArray body = Page("<p>\xC7\xE2\xEE\xED\xE8\xF2\xE5: +7 (495) 123-45-67</p>\n");
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeSubPage(StreamToString(&body, body.size()),
                                           "text/html; charset=windows-1251"));
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_SubPageWindows1251Declared)->Unit(benchmark::kMillisecond);

void BM_SubPage(benchmark::State& state) {
  const QByteArray body = Page(QStringLiteral("<p>Звоните: +7 (495) 123-45-67</p>\n").toUtf8());
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeSubPage(StreamToString(&body, body.size()), "text/html"));
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_SubPage)->Unit(benchmark::kMillisecond);

// The same page as the crawl decodes it, straight from the bytes.
void BM_SubPageBody(benchmark::State& state) {
  const QByteArray body = Page(QStringLiteral("<p>Звоните: +7 (495) 123-45-67</p>\n").toUtf8());
  for (auto _ : state) benchmark::DoNotOptimize(DecodeSubPageBody(body, "text/html"));
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_SubPageBody)->Unit(benchmark::kMillisecond);

// "Звоните" in KOI8-R.
const QByteArray kKoi8rParagraph = "<p>\xFA\xD7\xCF\xCE\xC9\xD4\xC5: +7 (495) 123-45-67</p>\n";
const QByteArray kKoi8rDeclaration =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">";

void BM_HomePageKoi8rDeclared(benchmark::State& state) {
  const QByteArray body = kKoi8rDeclaration + Page(kKoi8rParagraph);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeHomePage(StreamToString(&body, body.size()), "text/html"));
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_HomePageKoi8rDeclared)->Unit(benchmark::kMillisecond);

void BM_SubPageBodyKoi8rDeclared(benchmark::State& state) {
  const QByteArray body = kKoi8rDeclaration + Page(kKoi8rParagraph);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeSubPageBody(body, "text/html"));
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_SubPageBodyKoi8rDeclared)->Unit(benchmark::kMillisecond);

}  // namespace
