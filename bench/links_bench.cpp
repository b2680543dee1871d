// Link harvesting over a realistic home page and over pathological pages of the same length.
// Every pathological page should cost at most a few times the realistic one.

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "harvest/links.h"

namespace {

// Each pathological page is filled to this length in characters, so its cost compares directly
// with the realistic page's.
constexpr qsizetype kPageLength = 250000;

// Host given to CollectSiteLinks with the https scheme; the absolute anchors to this host count as
// same-site, those to other hosts do not.
const QString kHost = QStringLiteral("www.example-shop.ru");

// A shop's home page: scripts and comments in the head, a few hundred anchors of every kind
// (relative, absolute, other hosts, mail and phone links, images, Cyrillic paths) between
// paragraphs of Russian text.
QString RealisticPage() {
  QString page = QStringLiteral("<!DOCTYPE html><html><head><title>Магазин</title>\n");
  // Six scripts of 150 lines each, every line holding an anchor inside a JavaScript string, so the
  // head carries href text that sits inside script blocks.
  for (int s = 0; s < 6; ++s) {
    page += QStringLiteral("<script type=\"text/javascript\">\n");
    for (int line = 0; line < 150; ++line) {
      page += QStringLiteral(
                  "  var item%1 = document.getElementById('menu-%1'); "
                  "item%1.innerHTML = '<a href=\"/js/%1\">x</a>';\n")
                  .arg(s * 100 + line);
    }
    page += QStringLiteral("</script>\n<!-- counters and analytics block %1 -->\n").arg(s);
  }
  page += QStringLiteral("</head><body>\n");
  const QString paragraph = QStringLiteral(
      "<p class=\"text\">Наша компания работает с 2005 года. Звоните: +7 (495) 123-45-67, "
      "8 800 555-35-35. Доставка по Москве и области, самовывоз со склада.</p>\n");
  const QString anchors[] = {
      QStringLiteral("<a href=\"/catalog/item-%1.html\">Товар %1</a>\n"),
      QStringLiteral("<A HREF=\"https://www.example-shop.ru/news/%1\">Новость</A>\n"),
      QStringLiteral("<a class=\"nav\" href='/%1/контакты'>Контакты</a>\n"),
      QStringLiteral("<a href=\"https://vk.com/shop%1\">ВКонтакте</a>\n"),
      QStringLiteral("<a href=\"mailto:sale%1@example-shop.ru\">Почта</a>\n"),
      QStringLiteral("<a href=\"/images/photo-%1.jpg\"><img src=\"/i/%1.png\"></a>\n"),
      QStringLiteral("<a href=\"price.php?id=%1&amp;sort=asc#top\">Цены</a>\n"),
      QStringLiteral("<a href=\"tel:+74951234567\">Позвонить %1</a>\n"),
      QStringLiteral("<a href=\"./about/%1/\">О нас</a>\n"),
      QStringLiteral("<!-- banner %1 --><object data=\"/b/%1.swf\"></object>\n"),
  };
  // Runs until the page reaches kPageLength - 400; each pass adds the next of the ten anchor forms
  // (n % 10) and a paragraph, with a second paragraph on even n.
  for (int n = 0; page.size() < kPageLength - 400; ++n) {
    page += anchors[n % 10].arg(n);
    page += paragraph;
    if (n % 2 == 0) page += paragraph;
  }
  page += QStringLiteral("</body></html>");
  return page;
}

// Repeats unit, after an optional head, up to the page length.
QString Repeated(const QString& head, const QString& unit, const QString& tail = {}) {
  QString page = head;
  // Integer division repeats the unit only whole times, so the page may fall short by less than
  // one unit: with no head or tail, "<<!--" of 5 characters gives 250000 / 5 = 50000 repeats.
  page += unit.repeated((kPageLength - head.size() - tail.size()) / unit.size());
  page += tail;
  return page;
}

void RunCollect(benchmark::State& state, const QString& page) {
  const QStringList markers = {QStringLiteral("контакт"), QStringLiteral("price")};
  QStringList queue;
  for (auto _ : state) {
    CollectSiteLinks({QStringLiteral("https"), kHost}, page, markers, queue);
    benchmark::DoNotOptimize(queue);
  }
  // Two bytes per character, the UTF-16 size of the page; the "queued" counter reports the queue's
  // size after the last iteration.
  state.SetBytesProcessed(state.iterations() * page.size() * 2);
  state.counters["queued"] = double(queue.size());
}

void BM_RealisticHomePage(benchmark::State& state) { RunCollect(state, RealisticPage()); }

void BM_AnchorsWithoutClose(benchmark::State& state) {
  // Anchors that open and carry text but never reach a closing </a>.
  RunCollect(state, Repeated({}, QStringLiteral("<a href=\"/p\">x ")));
}

void BM_NestedAnchorsSharingOneValue(benchmark::State& state) {
  // Thousands of "<a " openers, then one href of 20000 characters and a single </a> at the very
  // end.
  const QString tail = QStringLiteral("href=\"/") + QString(20000, u'p') + "\"></a>";
  RunCollect(state, Repeated({}, QStringLiteral("<a "), tail));
}

void BM_ScriptsAfterClosingMarker(benchmark::State& state) {
  // A closing marker comes first, then only script openers that never close.
  RunCollect(state, Repeated(QStringLiteral("</script>"), QStringLiteral("<script>x ")));
}

void BM_CommentOpenersAfterLessThan(benchmark::State& state) {
  RunCollect(state, Repeated({}, QStringLiteral("<<!--")));
}

void BM_ManySmallComments(benchmark::State& state) {
  RunCollect(state, Repeated({}, QStringLiteral("<!--x-->y")));
}

void BM_NestedScriptOpeners(benchmark::State& state) {
  // With k = (250000 - 7) / 7 = 35713, the page is k copies of "<scr", one whole "<script", then k
  // copies of "ipt".
  const qsizetype k = (kPageLength - 7) / 7;
  RunCollect(state, QStringLiteral("<scr").repeated(k) + QStringLiteral("<script") +
                        QStringLiteral("ipt").repeated(k));
}

}  // namespace

BENCHMARK(BM_RealisticHomePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorsWithoutClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedAnchorsSharingOneValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptsAfterClosingMarker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommentOpenersAfterLessThan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManySmallComments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedScriptOpeners)->Unit(benchmark::kMillisecond);
