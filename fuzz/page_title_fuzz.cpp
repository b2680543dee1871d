// ExtractTitle over any page: the title the steps written out give (for pages short enough for
// them), on one line, whole surrogate pairs when the page has them, in time linear in the page.
// The title's reference decoding gives what its steps give, never a longer text, and never a
// lone surrogate where the text had none.

#include "harvest/page_title.h"
#include "literal/literal_rules.h"
#include "support/fuzz_support.h"
#include "text/html_entities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const QString& page : fuzz::Readings(QByteArrayView(data, qsizetype(size)))) {
    const QString title = ExtractTitle(page);
    const QString decoded = HtmlDecodeTitle(page);
    if (page.size() <= fuzz::kLiteralLimit) {
      fuzz::CheckEqual(title, literal::ExtractTitle(page), "ExtractTitle: differs from the steps",
                       page);
      fuzz::CheckEqual(decoded, literal::HtmlDecodeTitle(page),
                       "HtmlDecodeTitle: differs from the steps", page);
    }
    fuzz::Check(decoded.size() <= page.size(), "HtmlDecodeTitle: longer than its input", page);
    fuzz::Check(!title.contains(u'\r') && !title.contains(u'\n') && !title.contains(u'\t'),
                "ExtractTitle: a line break or tab stays", page);
    if (literal::IsWellFormedUtf16(page)) {
      fuzz::Check(literal::IsWellFormedUtf16(title), "ExtractTitle: broke a surrogate pair", page);
      fuzz::Check(literal::IsWellFormedUtf16(decoded), "HtmlDecodeTitle: made a lone surrogate",
                  page);
    }
    fuzz::CheckLinearTime("ExtractTitle", page, [](const QString& p) { ExtractTitle(p); });
    fuzz::CheckLinearTime("HtmlDecodeTitle", page, [](const QString& p) { HtmlDecodeTitle(p); });
  }
  return 0;
}
