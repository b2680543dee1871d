#include "harvest/page_title.h"

#include "text/html_entities.h"
#include "text/text_search.h"

namespace {

// The starts of the tags with one name ("<title", "<svg", "</svg"): the name in any letter case
// followed by ">", "/" or a character of code 32 or less. A scan asks for them at positions that
// never go back, so each one is searched for once and remembered.
class TagStarts {
 public:
  TagStarts(QStringView page, QStringView open) : page_(page), open_(open) {}

  // The first start at or after from; -1 when there is none.
  qsizetype Next(qsizetype from) {
    if (!known_ || (next_ >= 0 && next_ < from)) {
      next_ = Find(from);
      known_ = true;
    }
    return next_;
  }

  qsizetype length() const { return open_.size(); }

 private:
  qsizetype Find(qsizetype from) const {
    for (qsizetype at; (at = text::IndexOfIgnoreCase(page_, open_, from)) >= 0; from = at + 1) {
      const qsizetype after = at + open_.size();
      if (after < page_.size() &&
          (page_[after] == u'>' || page_[after] == u'/' || page_[after].unicode() <= 32)) {
        return at;
      }
    }
    return -1;
  }

  QStringView page_;
  QStringView open_;
  bool known_ = false;
  qsizetype next_ = -1;
};

// The position after the "</svg" that closes the <svg> element starting at svg, nested ones
// counted; -1 when it is never closed.
qsizetype EndOfSvg(qsizetype svg, TagStarts& opens, TagStarts& closes) {
  int depth = 1;
  qsizetype at = svg + opens.length();
  while (depth > 0) {
    const qsizetype close = closes.Next(at);
    if (close < 0) return -1;
    const qsizetype open = opens.Next(at);
    if (open >= 0 && open < close) {
      ++depth;
      at = open + opens.length();
    } else {
      --depth;
      at = close + closes.length();
    }
  }
  return at;
}

// The start of the page's title tag, -1 when there is none.
qsizetype TitleTag(QStringView page) {
  TagStarts titles(page, u"<title");
  TagStarts svgOpens(page, u"<svg");
  TagStarts svgCloses(page, u"</svg");
  qsizetype from = 0;
  for (;;) {
    const qsizetype title = titles.Next(from);
    if (title < 0) return -1;
    const qsizetype svg = svgOpens.Next(from);
    if (svg < 0 || title < svg) return title;
    const qsizetype svgEnd = EndOfSvg(svg, svgOpens, svgCloses);
    if (svgEnd < 0) return title;
    from = svgEnd;
  }
}

}  // namespace

QString ExtractTitle(const QString& page) {
  const qsizetype tag = TitleTag(page);
  if (tag < 0) return {};
  const qsizetype tagEnd = text::IndexOf(page, QChar(u'>'), tag);
  if (tagEnd < 0) return {};
  // Whatever tag closes first ends the title, so "<title>a <b>b</b></title>" gives "a <b>b".
  const qsizetype begin = tagEnd + 1;
  const qsizetype close = text::IndexOf(page, u"</", begin);
  if (close < 0) return {};
  QString title = HtmlDecodeTitle(page.sliced(begin, close - begin));
  title.replace(u'\t', u' ');
  title.replace(u'\n', u' ');
  title.replace(u'\r', u' ');
  return text::Trim(title);
}
