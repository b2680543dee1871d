#include "harvest/page_title.h"

#include "text/text_search.h"

QString ExtractTitle(const QString& page) {
  static constexpr QStringView kOpen = u"<title>";
  const qsizetype open = text::IndexOfIgnoreCase(page, kOpen);
  if (open < 0) return {};
  // Whatever tag closes first ends the title, so "<title>a <b>b</b></title>" gives "a <b>b".
  const qsizetype close = text::IndexOf(page, u"</", open);
  if (close < 0) return {};
  const qsizetype begin = open + kOpen.size();
  QString title = page.sliced(begin, close - begin);
  title.replace(u'\t', u' ');
  title.replace(u'\n', u' ');
  title.replace(u'\r', u' ');
  // The results file quotes the title without escaping it, so the quote is doubled here.
  title.replace(u'"', QStringLiteral("\"\""));
  return text::Trim(title);
}
