// The visible text of any page: what the step-by-step rendering gives (for pages short enough
// for it), never longer than the page, its words parted by one space or one line break and none
// at either end, no U+0000, tab, CR, form feed or byte-order mark left; each telephone link's
// target neither empty nor padded with spaces; in time linear in the page.

#include "harvest/visible_text.h"
#include "literal/literal_rules.h"
#include "support/fuzz_support.h"

namespace {

bool IsSeparator(QChar c) { return c == u' ' || c == u'\n'; }

void CheckText(const QString& text, const QString& page) {
  fuzz::Check(text.size() <= page.size(), "visible text: longer than the page", page);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    fuzz::Check(c != u'\0' && c != u'\t' && c != u'\r' && c != u'\f' && c != QChar(0xFEFF),
                "visible text: a character that a reader does not see", page);
    if (!IsSeparator(c)) continue;
    fuzz::Check(i > 0 && i + 1 < text.size() && !IsSeparator(text[i + 1]),
                "visible text: a space or break at an end or beside another", page);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const QString& page : fuzz::Readings(QByteArrayView(data, qsizetype(size)))) {
    const visible_text::VisibleText visible = visible_text::Read(page);
    CheckText(visible.text, page);
    for (const QString& link : visible.telephoneLinks) {
      fuzz::Check(!link.isEmpty() && link == link.trimmed(),
                  "visible text: a telephone link empty or padded", page);
    }
    if (page.size() <= fuzz::kLiteralLimit) {
      const literal::VisibleText expected = literal::ReadVisibleText(page);
      fuzz::CheckEqual(visible.text, expected.text, "visible text: differs from the steps", page);
      fuzz::CheckEqual(visible.telephoneLinks, expected.telephoneLinks,
                       "visible text: the telephone links differ from the steps", page);
    }
    fuzz::CheckLinearTime("visible text", page, [](const QString& p) { visible_text::Read(p); });
  }
  return 0;
}
