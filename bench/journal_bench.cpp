// The run journal: the cost a commit pays to append a site to the journal (the sync thread
// running beside it, as in a run), and the time to read back the journal of a list of 100,000
// sites. A commit should cost well under 15 µs: the farm commits about 700 sites a second at 64
// sites at once, and the journal should take well under 1 % of that.

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "run/run_journal.h"

namespace {

constexpr int kJournalSites = 100000;

// A site as a run commits it: its line, the address loaded, five numbers, a title, and the six
// log lines before its row.
struct Site {
  SiteRecord record;
  QStringList logLines;
};

Site RealisticSite(int n) {
  const QString url = QStringLiteral("https://www.stroy-market-%1.ru/").arg(n);
  const QString stamp = QStringLiteral("14.12.2026 18:02:%1: ").arg(n % 60, 2, 10, QChar(u'0'));
  Site site;
  site.record.origUrl = QStringLiteral("stroy-market-%1.ru").arg(n);
  site.record.urlParsed = url;
  const QString contacts = url + QStringLiteral("kontakty/");
  site.record.numbers = {
      {QStringLiteral("+7 (495) 123-45-67"), QStringLiteral("+74951234567"), QString(), url},
      {QStringLiteral("8 800 555-35-35"), QStringLiteral("+78005553535"), QString(), url},
      {QStringLiteral("+7 (812) 640-12-12"), QStringLiteral("+78126401212"), QString(), contacts},
      {QStringLiteral("8 (383) 211-00-11 доб. 205"), QStringLiteral("+73832110011"),
       QStringLiteral("205"), contacts},
      {QStringLiteral("+7 916 000-11-22"), QStringLiteral("+79160001122"), QString(),
       url + QStringLiteral("o-nas/"), FoundNumber::How::kWideSearch},
  };
  site.record.title =
      QStringLiteral("Строительный рынок «Стройка» — стройматериалы оптом и в розницу в Москве");
  site.logLines = {
      stamp + QStringLiteral("Загружаем ") + url,
      stamp + QStringLiteral("Найден телефон: +7 (495) 123-45-67"),
      stamp + QStringLiteral("Найден телефон: 8 800 555-35-35"),
      stamp + QStringLiteral("Загружаем ") + url + QStringLiteral("kontakty/"),
      stamp + QStringLiteral("Найден телефон: +7 (812) 640-12-12"),
      stamp + QStringLiteral("Найден телефон: 8 (383) 211-00-11 доб. 205"),
  };
  return site;
}

QStringList SiteList(int sites) {
  QStringList list;
  list.reserve(sites);
  for (int n = 0; n < sites; ++n) list.append(QStringLiteral("stroy-market-%1.ru").arg(n));
  return list;
}

void BM_AppendCommit(benchmark::State& state) {
  QTemporaryDir dir;
  const QStringList list = SiteList(kJournalSites);
  auto journal = RunJournal::Create(
      dir.path(), IdentityOf(list, 5, NumberSearch::kPatterns, QStringLiteral("0.1.0")), list);
  const Site site = RealisticSite(7);
  qsizetype line = 0;
  for (auto _ : state) journal->AppendCommit(line++, site.record, site.logLines);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendCommit)->Unit(benchmark::kMicrosecond);

// The journal of a whole list, written once for every run of the read benchmark.
const QString& FullJournal() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QStringList list = SiteList(kJournalSites);
    auto journal = RunJournal::Create(
        dir.path(), IdentityOf(list, 5, NumberSearch::kPatterns, QStringLiteral("0.1.0")), list);
    for (int n = 0; n < kJournalSites; ++n) {
      const Site site = RealisticSite(n);
      journal->AppendCommit(n, site.record, site.logLines);
    }
    return journal->path();
  }();
  return path;
}

void BM_ReadJournal(benchmark::State& state) {
  const QString& path = FullJournal();
  qint64 bytes = 0;
  for (auto _ : state) {
    const std::optional<JournalContents> contents = ReadJournal(path);
    if (!contents || contents->CommittedLines() != kJournalSites) {
      state.SkipWithError("the journal did not read back whole");
      return;
    }
    bytes = contents->entriesEnd;
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["journal_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ReadJournal)->Unit(benchmark::kMillisecond);

}  // namespace
