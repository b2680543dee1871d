#include "harvest/studio_credit.h"

#include <QString>
#include <algorithm>
#include <array>

#include "harvest/contact_text.h"
#include "text/text_search.h"

namespace {

// How far the studio's address or link stands from the words of its credit, at most.
constexpr qsizetype kReach = 80;

// The credits' words, upper-cased as text::FoldUpper gives them; "САЙТ" takes "сайта" and
// "сайтов" alike.
constexpr std::array<QStringView, 27> kCreditWords{u"РАЗРАБОТКА САЙТ",
                                                   u"РАЗРАБОТКА И ПОДДЕРЖКА САЙТ",
                                                   u"РАЗРАБОТКА И ПРОДВИЖЕНИЕ",
                                                   u"РАЗРАБОТЧИК САЙТ",
                                                   u"СОЗДАНИЕ САЙТ",
                                                   u"СОЗДАНИЕ И ПРОДВИЖЕНИЕ",
                                                   u"ИЗГОТОВЛЕНИЕ САЙТ",
                                                   u"ПРОДВИЖЕНИЕ САЙТ",
                                                   u"ПОДДЕРЖКА САЙТ",
                                                   u"ДИЗАЙН И РАЗРАБОТКА",
                                                   u"РАЗРАБОТАНО",
                                                   u"РАЗРАБОТАН В",
                                                   u"САЙТ РАЗРАБОТАН",
                                                   u"САЙТ СОЗДАН",
                                                   u"СДЕЛАНО В",
                                                   u"СОЗДАНО В",
                                                   u"РАЗРАБОТКА:",
                                                   u"РАЗРАБОТКА —",
                                                   u"РАЗРАБОТКА –",
                                                   u"РАЗРАБОТКА -",
                                                   u"MADE BY",
                                                   u"DEVELOPED BY",
                                                   u"DESIGNED BY",
                                                   u"DESIGN BY",
                                                   u"CREATED BY",
                                                   u"WEBSITE BY",
                                                   u"SITE BY"};

// The length of the longest of the credit's words.
constexpr qsizetype kLongest =
    std::max_element(kCreditWords.begin(), kCreditWords.end(), [](QStringView a, QStringView b) {
      return a.size() < b.size();
    })->size();

// Whether the folded text holds a stem that each of the credit's words holds: most texts hold
// none, and five searches tell it sooner than one for each of the words.
bool HoldsCreditStems(QStringView folded) {
  static constexpr std::array<QStringView, 5> kStems{u"САЙТ", u"РАЗРАБОТ", u"СДЕЛАНО", u"СОЗДАН",
                                                     u" BY"};
  return std::any_of(kStems.begin(), kStems.end(),
                     [&](QStringView stem) { return text::IndexOf(folded, stem) >= 0; });
}

// How far back the words of a credit are looked for, in characters of the text as it stands.
constexpr qsizetype kLookBack = 240;

// The text folded for the search of the credit's words, every run of whitespace (line breaks
// and no-break spaces too) made one space.
QString Folded(QStringView text) {
  QString folded(text.size(), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(folded.data());
  qsizetype k = 0;
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    if (unit <= u' ' || unit == u'\u00A0' || (unit >= 0x2000 && c.isSpace())) {
      if (k == 0 || out[k - 1] != u' ') out[k++] = u' ';
    } else {
      out[k++] = text::FoldUpper(unit);
    }
  }
  folded.truncate(k);
  return folded;
}

// Where the line holding position "at" begins, looking back no further than limit.
qsizetype LineStart(QStringView text, qsizetype at, qsizetype limit) {
  while (at > limit && text[at - 1] != contact_text::kBlockBreak) --at;
  return at;
}

bool HasLetterOrDigit(QStringView text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

}  // namespace

bool InStudioCredit(QStringView text, qsizetype at, QStringView label) {
  if (!label.isEmpty()) {
    const QString foldedLabel = Folded(label);
    if (HoldsCreditStems(foldedLabel) &&
        std::any_of(kCreditWords.begin(), kCreditWords.end(),
                    [&](QStringView words) { return text::IndexOf(foldedLabel, words) >= 0; })) {
      return true;
    }
  }
  at = std::clamp<qsizetype>(at, 0, text.size());
  const qsizetype limit = std::max<qsizetype>(0, at - kLookBack);
  // The line before "at"; the lines before it too while they hold no word.
  qsizetype from = LineStart(text, at, limit);
  while (from > limit && !HasLetterOrDigit(text.sliced(from, at - from))) {
    from = LineStart(text, from - 1, limit);
  }
  const QString window = Folded(text.sliced(from, at - from));
  const QStringView recent = QStringView(window).last(std::min(window.size(), kReach + kLongest));
  if (!HoldsCreditStems(recent)) return false;
  for (const QStringView words : kCreditWords) {
    for (qsizetype found = text::IndexOf(recent, words); found >= 0;
         found = text::IndexOf(recent, words, found + 1)) {
      if (recent.size() - (found + words.size()) <= kReach) return true;
    }
  }
  return false;
}
