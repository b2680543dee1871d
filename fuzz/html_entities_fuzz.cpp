// HtmlDecode over any text: never longer than its input, the same as the pass written out step
// by step, linear in time.

#include "literal/literal_rules.h"
#include "support/fuzz_support.h"
#include "text/html_entities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const QString& text : fuzz::Readings(QByteArrayView(data, qsizetype(size)))) {
    const QString decoded = HtmlDecode(text);
    fuzz::Check(decoded.size() <= text.size(), "HtmlDecode: longer than its input", text);
    if (!text.contains(u'&') && !text.contains(QChar(0))) {
      fuzz::CheckEqual(decoded, text, "HtmlDecode: a text without references changed", text);
    }
    // Only a numeric reference makes a unit that may be half a pair, or consumes one half.
    if (literal::IsWellFormedUtf16(text) && !text.contains(QStringLiteral("&#"))) {
      fuzz::Check(literal::IsWellFormedUtf16(decoded), "HtmlDecode: broke a surrogate pair", text);
    }
    fuzz::CheckEqual(decoded, literal::HtmlDecode(text), "HtmlDecode: differs from the pass", text);
    fuzz::CheckLinearTime("HtmlDecode", text, [](const QString& t) { HtmlDecode(t); });
  }
  return 0;
}
