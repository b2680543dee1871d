// The marker file reader over any file: the markers are the lines of the decoded text up to
// its first NUL, by the marker line rule written out, read in time linear in the file. With
// them, the priority order of a queue of links moves exactly the links whose decoded path holds
// a marker to the front, as the decoding written out finds them.

#include "harvest/links.h"
#include "harvest/priority_markers.h"
#include "literal/literal_rules.h"
#include "support/fuzz_support.h"
#include "text/codepage.h"
#include "text/text_file.h"

namespace {

// Links as the harvest queues them: percent-encoded Cyrillic, queries with "&" and "+",
// escapes that are not escapes, a query after the host.
const QStringList kQueue = {
    QStringLiteral("https://s.ru/%D0%BA%D0%BE%D0%BD%D1%82%D0%B0%D0%BA%D1%82%D1%8B"),
    QStringLiteral("https://s.ru/about"),
    QStringLiteral("https://s.ru/price.php?cat=1&amp;x=%D1%86%D0%B5%D0%BD%D1%8B"),
    QStringLiteral("https://s.ru/o+nas/%E0%E1"),
    QStringLiteral("https://s.ru/100%zz/%4"),
    QStringLiteral("https://s.ru?q=contacts"),
    QStringLiteral("http://www.xn--80aswg.xn--p1ai/%D0%9A%D0%BE%D0%BD%D1%82%D0%B0%D0%BA%D1%82"),
    QStringLiteral("https://s.ru/a&contacts"),
};

QStringList LiteralMarkers(const QByteArray& bytes) {
  QString text = text_file::DecodeWithBom(bytes);
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0) text.truncate(nul);
  return literal::SplitMarkerLines(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString shown = codepage::FromCp1251(bytes);
  const QStringList markers = ParsePriorityMarkers(bytes);
  fuzz::CheckEqual(markers, LiteralMarkers(bytes), "ParsePriorityMarkers: differs from the rule",
                   shown);

  QStringList queue = kQueue;
  OrderByPriority(queue, markers);
  fuzz::CheckEqual(queue, literal::OrderByPriority(kQueue, markers),
                   "OrderByPriority: differs from the decoding written out", shown);

  fuzz::CheckLinearTime("ParsePriorityMarkers", shown, [](const QString& text) {
    ParsePriorityMarkers(codepage::ToCp1251(text));
  });
  return 0;
}
