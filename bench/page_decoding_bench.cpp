// Decoding of a large page body: the home-page rules on a UTF-8 page (charset from the header)
// and on a Windows-1251 page, and the sub-page rules.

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

void BM_SubPage(benchmark::State& state) {
  const QByteArray body = Page(QStringLiteral("<p>Звоните: +7 (495) 123-45-67</p>\n").toUtf8());
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeSubPage(StreamToString(&body, body.size()), "text/html"));
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_SubPage)->Unit(benchmark::kMillisecond);

}  // namespace
