// ExtractTitle over any page: the title the four steps written out give, on one line, whole
// surrogate pairs when the page has them, in time linear in the page.

#include "harvest/page_title.h"
#include "literal/literal_rules.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const QString& page : fuzz::Readings(QByteArrayView(data, qsizetype(size)))) {
    const QString title = ExtractTitle(page);
    fuzz::CheckEqual(title, literal::ExtractTitle(page), "ExtractTitle: differs from the steps",
                     page);
    fuzz::Check(!title.contains(u'\r') && !title.contains(u'\n') && !title.contains(u'\t'),
                "ExtractTitle: a line break or tab stays", page);
    if (literal::IsWellFormedUtf16(page)) {
      fuzz::Check(literal::IsWellFormedUtf16(title), "ExtractTitle: broke a surrogate pair", page);
    }
    fuzz::CheckLinearTime("ExtractTitle", page, [](const QString& p) { ExtractTitle(p); });
  }
  return 0;
}
