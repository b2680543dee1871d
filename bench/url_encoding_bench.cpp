// Encoding of request addresses: a typical Cyrillic address, and labels that stress the
// Punycode loop (many distinct code points, and a long label of one repeated letter).

#include <benchmark/benchmark.h>

#include <QString>

#include "text/url_encoding.h"

namespace {

void BM_EncodeCyrillicAddress(benchmark::State& state) {
  const QString address = QStringLiteral("https://пример-магазина.рф/каталог/телефоны?page=2");
  for (auto _ : state) benchmark::DoNotOptimize(EncodeUrlForRequest(address));
}
BENCHMARK(BM_EncodeCyrillicAddress);

void BM_EncodeAsciiAddress(benchmark::State& state) {
  const QString address = QStringLiteral("https://www.example.com/contacts/index.php?id=12");
  for (auto _ : state) benchmark::DoNotOptimize(EncodeUrlForRequest(address));
}
BENCHMARK(BM_EncodeAsciiAddress);

// Every unit distinct up to the BMP's size: the case a per-code-point rescan makes quadratic.
void BM_PunycodeDistinctUnits(benchmark::State& state) {
  QString label;
  for (int i = 0; i < state.range(0); ++i) label += QChar(char16_t(0x80 + i % (0x10000 - 0x80)));
  for (auto _ : state) benchmark::DoNotOptimize(PunycodeEncodeLabel(label));
}
BENCHMARK(BM_PunycodeDistinctUnits)
    ->Arg(64)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_PunycodeRepeatedLetter(benchmark::State& state) {
  const QString label(state.range(0), QChar(u'я'));
  for (auto _ : state) benchmark::DoNotOptimize(PunycodeEncodeLabel(label));
}
BENCHMARK(BM_PunycodeRepeatedLetter)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
