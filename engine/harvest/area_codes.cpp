#include "harvest/area_codes.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <bit>
#include <iterator>

#include "text/text_search.h"
#include "text/utf16_lanes.h"

namespace {

using phone_numbers::WrittenNumber;

constexpr qsizetype kNationalDigits = 10;
constexpr qsizetype kShortestAreaCode = 3;
constexpr qsizetype kLongestAreaCode = 5;

bool IsAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

int DigitCount(QStringView text) {
  return int(std::count_if(text.begin(), text.end(), IsAsciiDigit));
}

QString DigitsOf(QStringView text) {
  QString digits;
  for (const QChar c : text) {
    if (IsAsciiDigit(c)) digits += c;
  }
  return digits;
}

// The E.164 form of code and local number together, when they make ten digits that the library
// reads as a valid number; "" otherwise.
QString Completed(QStringView code, QStringView localDigits) {
  if (code.isEmpty() || code.size() + localDigits.size() != kNationalDigits) return {};
  QString e164 = QStringLiteral("+7");
  e164 += code;
  e164 += localDigits;
  return phone_numbers::E164(e164) == e164 ? e164 : QString();
}

// ---------------------------------------------------------------------------------------------
// The shape of a local number

// What joins two groups of digits: a hyphen (U+2011 is the one typographers keep unbroken in
// numbers) or a space.
enum class Joint : quint8 { kNone, kHyphen, kSpace };

Joint JointOf(QChar c) {
  switch (c.unicode()) {
    case u'-':
    case u'\u2011':
      return Joint::kHyphen;
    case u' ':
    case u'\u00A0':
      return Joint::kSpace;
    default:
      return Joint::kNone;
  }
}

// A run of groups of digits, each joined to the next by one hyphen or space. Only the first
// groups are kept: a run of more is no local number and no list of them worth reading. The
// arrays are left unset beyond the groups read (a page has many runs of digits).
struct GroupRun {
  static constexpr int kMostGroups = 12;
  qsizetype begin = 0;
  qsizetype end = 0;
  int groups = 0;  // may exceed kMostGroups
  std::array<qsizetype, kMostGroups> groupBegin;
  std::array<qsizetype, kMostGroups> groupEnd;
  std::array<Joint, kMostGroups> jointAfter;
};

// The run of groups from begin, a digit, up to limit.
GroupRun ReadRun(QStringView text, qsizetype begin, qsizetype limit) {
  GroupRun run;
  run.begin = begin;
  qsizetype i = begin;
  for (;;) {
    const qsizetype groupBegin = i;
    while (i < limit && IsAsciiDigit(text[i])) ++i;
    const Joint joint =
        i + 1 < limit && IsAsciiDigit(text[i + 1]) ? JointOf(text[i]) : Joint::kNone;
    if (run.groups < GroupRun::kMostGroups) {
      run.groupBegin[run.groups] = groupBegin;
      run.groupEnd[run.groups] = i;
      run.jointAfter[run.groups] = joint;
    }
    ++run.groups;
    if (joint == Joint::kNone) break;
    ++i;
  }
  run.end = i;
  return run;
}

// A local number: three groups of 3-2-2, 2-2-2 or 1-2-2 digits, all joined alike, the first
// digit not 0.
bool IsLocalShape(const GroupRun& run, int first, int last) {
  if (last - first != 3) return false;
  const qsizetype head = run.groupEnd[first] - run.groupBegin[first];
  for (int g = first + 1; g < last; ++g) {
    if (run.groupEnd[g] - run.groupBegin[g] != 2) return false;
  }
  return head >= 1 && head <= 3 && run.jointAfter[first] == run.jointAfter[first + 1];
}

// The pieces of a run that are local numbers, as [first, last) ranges of its groups: the whole
// run, or the numbers of a list that spaces part ("45-67-89 45-67-90"). None when any piece is
// of another shape.
struct Piece {
  int first;
  int last;
};

std::vector<Piece> LocalPieces(QStringView text, const GroupRun& run) {
  if (run.groups > GroupRun::kMostGroups) return {};
  std::vector<Piece> pieces;
  bool mixed = false;
  for (int g = 0; g + 2 < run.groups; ++g) mixed |= run.jointAfter[g] != run.jointAfter[g + 1];
  int first = 0;
  for (int g = 0; g < run.groups; ++g) {
    if (g + 1 < run.groups && !(mixed && run.jointAfter[g] == Joint::kSpace)) continue;
    if (!IsLocalShape(run, first, g + 1) || text[run.groupBegin[first]] == u'0') return {};
    pieces.push_back({first, g + 1});
    first = g + 1;
  }
  return pieces;
}

// Digits of the shape 2-2-2 that also read as a date: a day, then a month ("12-05-20").
bool ReadsAsDate(QStringView digits) {
  if (digits.size() != 6) return false;
  const int day = digits.first(2).toInt();
  const int month = digits.sliced(2, 2).toInt();
  return day >= 1 && day <= 31 && month >= 1 && month <= 12;
}

// ---------------------------------------------------------------------------------------------
// What stands around it

bool IsSpace(QChar c) { return c != u'\n' && (c.isSpace() || c == u'\u200B'); }

// The signs of a telephone: ☎ ☏ ✆, and 📞 📱 📲 beyond the first plane (as their second
// surrogate, after U+D83D).
bool IsPhoneSign(QStringView text, qsizetype end) {
  const char16_t c = text[end - 1].unicode();
  if (c == u'\u260E' || c == u'\u260F' || c == u'\u2706') return true;
  return (c == 0xDCDE || c == 0xDCF1 || c == 0xDCF2) && end >= 2 && text[end - 2] == u'\xD83D';
}

// What may stand just before a local number: the start of its line, a space, an opening bracket
// or quote, a colon, a list separator, a dash, a telephone sign (an emoji's presentation
// selector, U+FE0F, after one).
bool MayStandBefore(QStringView text, qsizetype begin) {
  if (begin == 0) return true;
  const QChar c = text[begin - 1];
  if (c == u'\n' || IsSpace(c) || c == u'\uFE0F' || IsPhoneSign(text, begin)) return true;
  return QStringView(u"(:,;[«\"'“„–—").contains(c);
}

// What may stand just after one: the end of its line, a space, a closing bracket or quote, a
// list separator, a dash, and the end of a sentence (a "." or ":" with no digit after it).
bool MayStandAfter(QStringView text, qsizetype end) {
  if (end == text.size()) return true;
  const QChar c = text[end];
  if (c == u'\n' || IsSpace(c)) return true;
  if (c == u'.' || c == u':') return end + 1 == text.size() || !IsAsciiDigit(text[end + 1]);
  return QStringView(u"),;]»\"'”!?–—").contains(c);
}

// A year follows: "г.", "г", "год", "года".
bool FollowedByYear(QStringView text, qsizetype end) {
  qsizetype i = end;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i == text.size() || (text[i] != u'г' && text[i] != u'Г')) return false;
  ++i;
  return i == text.size() || !text[i].isLetter() ||
         text::EqualsIgnoreCase(text.sliced(i, std::min<qsizetype>(2, text.size() - i)), u"од");
}

// The characters that may stand between a local number and its context: spaces, punctuation,
// dashes, the presentation selector of an emoji. Never a line break, a digit or a letter.
bool IsGlue(QChar c) {
  return IsSpace(c) || QStringView(u",;:./|=*-–—\u2010\u2011\uFE0F").contains(c);
}

// A word that names a telephone. "т" only as the abbreviation "т." or "т/ф", not "т.е." or
// "т.к."; after is the text that follows the word.
bool IsPhoneWord(QStringView word, QStringView after) {
  static constexpr QStringView kWords[] = {u"тел", u"тлф", u"tel", u"fax"};
  static constexpr QStringView kStems[] = {u"телефон", u"факс", u"phone", u"звони", u"позвони"};
  if (std::any_of(std::begin(kWords), std::end(kWords),
                  [&](QStringView w) { return text::EqualsIgnoreCase(word, w); })) {
    return true;
  }
  if (std::any_of(std::begin(kStems), std::end(kStems), [&](QStringView stem) {
        return word.size() >= stem.size() && text::EqualsIgnoreCase(word.first(stem.size()), stem);
      })) {
    return true;
  }
  if (!text::EqualsIgnoreCase(word, u"т") || after.isEmpty()) return false;
  if (after[0] == u'/') return true;
  return (after[0] == u'.' || after[0] == u':') && (after.size() == 1 || !after[1].isLetter());
}

// An area code of Russia as a site states it: 3 to 5 digits from 3, 4 or 8, not a code of the
// non-geographic 80x (800 is toll-free).
bool IsPlausibleAreaCode(QStringView digits) {
  if (digits.size() < kShortestAreaCode || digits.size() > kLongestAreaCode) return false;
  const QChar first = digits[0];
  return first == u'3' || first == u'4' || (first == u'8' && digits[1] != u'0');
}

// The word of letters that ends at end, with its start; empty when no letter ends there.
QStringView WordBefore(QStringView text, qsizetype end, qsizetype limit) {
  qsizetype begin = end;
  while (begin > limit && text[begin - 1].isLetter()) --begin;
  return text.sliced(begin, end - begin);
}

// True when "код", or "код города" ("код г."), with spaces or a colon, stands before begin, after
// limit.
bool AfterCodeWord(QStringView text, qsizetype begin, qsizetype limit) {
  const auto skipBack = [&](qsizetype i) {
    int skipped = 0;
    while (i > limit && skipped < 4 &&
           (IsSpace(text[i - 1]) || text[i - 1] == u':' || text[i - 1] == u'.' ||
            text[i - 1] == u'-')) {
      --i;
      ++skipped;
    }
    return i;
  };
  qsizetype i = skipBack(begin);
  QStringView word = WordBefore(text, i, limit);
  if (text::EqualsIgnoreCase(word, u"города") || text::EqualsIgnoreCase(word, u"г")) {
    i = skipBack(i - word.size());
    word = WordBefore(text, i, limit);
  }
  const qsizetype wordBegin = i - word.size();
  return text::EqualsIgnoreCase(word, u"код") &&
         (wordBegin == 0 || !text[wordBegin - 1].isLetter());
}

// ---------------------------------------------------------------------------------------------
// The scan

// How far before a stated code "код города" may begin.
constexpr qsizetype kCodeWordsReach = 24;

// How far before a local number its context may stand, and the words and the remarks between.
constexpr qsizetype kContextReach = 80;
constexpr int kMostOtherWords = 3;
constexpr qsizetype kLongestRemark = 40;

class LocalNumberScan {
 public:
  LocalNumberScan(QStringView text, const std::vector<WrittenNumber>& numbers)
      : text_(text), numbers_(numbers) {}

  std::vector<LocalNumber> Scan() {
    using utf16_lanes::HasUnitBelow;
    using utf16_lanes::LoadFour;
    const auto digitLanes = [](uint64_t four) {
      return HasUnitBelow(four, u'9' + 1) & ~HasUnitBelow(four, u'0');
    };
    const char16_t* const units = text_.utf16();
    const qsizetype size = text_.size();
    qsizetype i = 0;
    while (i < size) {
      // Four units at a time to the first digit (the lane of the lowest bit of the test).
      if (i + 4 <= size) {
        const uint64_t lanes = digitLanes(LoadFour(units + i));
        if (!lanes) {
          i += 4;
          continue;
        }
        i += std::countr_zero(lanes) / 16;
      }
      i = IsAsciiDigit(text_[i]) ? ReadFrom(i) : i + 1;
    }
    return std::move(found_);
  }

 private:
  struct Code {
    QString digits;
    qsizetype end = -1;  // where the statement ends
  };
  struct Context {
    bool found = false;       // a phone word, a stated code or a number of the list
    bool otherWords = false;  // words that name no telephone stand between
    QString anchorCode;       // the code of the number or statement just before it, if any
  };

  // Finds the start of the line of pos, which is never before the last one asked for: each part
  // of the text is searched for line breaks once.
  void MoveLineTo(qsizetype pos) {
    const char16_t* const units = text_.utf16();
    qsizetype k = pos;
    while (k - 4 >= lineSearchedTo_ &&
           !utf16_lanes::HasUnit(utf16_lanes::LoadFour(units + k - 4), u'\n'))
      k -= 4;
    for (; k > lineSearchedTo_; --k) {
      if (units[k - 1] == u'\n') {
        lineStart_ = k;
        break;
      }
    }
    lineSearchedTo_ = pos;
  }

  qsizetype NumberEnd(size_t k) const {
    return std::min(text_.size(), numbers_[k].begin + numbers_[k].written.size());
  }

  // Reads the digits at i, which no digit precedes unless they are a number's; returns where the
  // scan goes on.
  qsizetype ReadFrom(qsizetype i) {
    while (next_ < numbers_.size() && NumberEnd(next_) <= i) lastNumber_ = next_++;
    if (next_ < numbers_.size() && numbers_[next_].begin <= i) {
      const qsizetype end = NumberEnd(next_);
      lastNumber_ = next_++;
      return std::max(end, i + 1);
    }
    const qsizetype limit = next_ < numbers_.size() ? numbers_[next_].begin : text_.size();
    const GroupRun run = ReadRun(text_, i, limit);
    if (i > 0 && IsAsciiDigit(text_[i - 1])) return run.end;  // the tail of other digits
    if (run.groups == 1) {
      NoteStatedCode(run);
    } else if (MayStandBefore(text_, run.begin) && MayStandAfter(text_, run.end)) {
      MoveLineTo(run.begin);
      for (const Piece& piece : LocalPieces(text_, run)) {
        ReadLocalNumber(run.groupBegin[piece.first], run.groupEnd[piece.last - 1]);
      }
    }
    return run.end;
  }

  // "(4852)", "код 4852", "код города: 4852".
  void NoteStatedCode(const GroupRun& run) {
    const QStringView digits = text_.sliced(run.begin, run.end - run.begin);
    if (!IsPlausibleAreaCode(digits)) return;
    MoveLineTo(run.begin);
    const bool bracketed = run.begin > lineStart_ && text_[run.begin - 1] == u'(' &&
                           run.end < text_.size() && text_[run.end] == u')';
    if (bracketed) {
      lineCode_ = {digits.toString(), run.end + 1};
    } else if (AfterCodeWord(text_, run.begin, std::max(lineStart_, run.begin - kCodeWordsReach))) {
      lineCode_ = {digits.toString(), run.end};
    }
  }

  void ReadLocalNumber(qsizetype begin, qsizetype end) {
    const QStringView written = text_.sliced(begin, end - begin);
    const QString digits = DigitsOf(written);
    const Context context = ContextBefore(begin);
    if (!context.found || (context.otherWords && ReadsAsDate(digits))) return;
    if (phone_numbers::NamedAsNoNumber(text_, begin, end)) return;
    if (ReadsAsDate(digits) && FollowedByYear(text_, end)) return;
    QString code = context.anchorCode;
    if (code.isEmpty() && lineCode_.end >= lineStart_ && lineCode_.end <= begin) {
      code = lineCode_.digits;
    }
    const QString e164 = Completed(code, digits);
    found_.push_back({written.toString(), e164, begin});
    lastLocal_ = {e164.isEmpty() ? QString() : code, end};
  }

  // Walks back from a local number over what may stand between it and its context, to the
  // number or stated code of the list just before it, or as far as the walk may go; notes the
  // phone words and the other words passed.
  Context ContextBefore(qsizetype begin) const {
    Context context;
    const qsizetype limit = std::max(lineStart_, begin - kContextReach);
    int otherWords = 0;
    qsizetype p = begin;
    for (;;) {
      while (p > limit && IsGlue(text_[p - 1])) --p;
      if (p <= limit) return context;
      if (lastNumber_ < numbers_.size() && NumberEnd(lastNumber_) == p) {
        const WrittenNumber& number = numbers_[lastNumber_];
        context.found = true;
        context.anchorCode = phone_numbers::StatedAreaCode(number.written, number.e164);
        return context;
      }
      if (lastLocal_.end == p || lineCode_.end == p) {
        context.found = true;
        context.anchorCode = lastLocal_.end == p ? lastLocal_.digits : lineCode_.digits;
        return context;
      }
      if (IsPhoneSign(text_, p)) {
        context.found = true;
        return context;
      }
      const QChar c = text_[p - 1];
      if (c == u')') {
        const qsizetype open = RemarkOpening(p - 1, limit);
        if (open < 0) return context;
        p = open;
        continue;
      }
      const QStringView word = WordBefore(text_, p, limit);
      if (word.isEmpty()) return context;
      if (IsPhoneWord(word, text_.sliced(p))) {
        context.found = true;
      } else if (context.found || ++otherWords > kMostOtherWords) {
        // Beyond its phone word only a list goes on: "(4852) 30-30-30, факс 30-30-31".
        return context;
      } else {
        context.otherWords = true;
      }
      p -= word.size();
    }
  }

  // The "(" of a remark in brackets whose ")" stands at close: some words, no digit; -1 when
  // there is none within reach.
  qsizetype RemarkOpening(qsizetype close, qsizetype limit) const {
    const qsizetype reach = std::max(limit, close - kLongestRemark);
    for (qsizetype i = close - 1; i >= reach; --i) {
      const QChar c = text_[i];
      if (c == u'(') return i;
      if (IsAsciiDigit(c) || c == u')' || c == u'\n') return -1;
    }
    return -1;
  }

  const QStringView text_;
  const std::vector<WrittenNumber>& numbers_;
  size_t next_ = 0;               // the first number that ends after the scan
  size_t lastNumber_ = SIZE_MAX;  // the last number that ends before it
  qsizetype lineStart_ = 0;       // of the last line that a number or code was read on
  qsizetype lineSearchedTo_ = 0;
  Code lineCode_;   // the code stated last, on any line
  Code lastLocal_;  // the last local number read, with its code if completed
  std::vector<LocalNumber> found_;
};

// ---------------------------------------------------------------------------------------------
// The site's codes

// A number of the list written without its area code: one the search for every form found with
// no E.164 form, 5 to 7 digits in groups.
bool IsLocalNumber(const FoundNumber& number) {
  if (number.how != FoundNumber::How::kWideSearch || !number.e164.isEmpty()) return false;
  const int digits = DigitCount(number.written);
  return digits >= kNationalDigits - kLongestAreaCode &&
         digits <= kNationalDigits - kShortestAreaCode &&
         std::all_of(number.written.begin(), number.written.end(),
                     [](QChar c) { return IsAsciiDigit(c) || JointOf(c) != Joint::kNone; });
}

// The code a number of the list states: the one it is written with, or the one its page
// completed it with (the E.164 form's digits before the written ones).
QString CodeOf(const FoundNumber& number) {
  if (!number.areaCodeFromSite) return phone_numbers::StatedAreaCode(number.written, number.e164);
  const qsizetype length = kNationalDigits - DigitCount(number.written);
  return length >= kShortestAreaCode && length <= kLongestAreaCode ? number.e164.sliced(2, length)
                                                                   : QString();
}

}  // namespace

std::vector<LocalNumber> FindLocalNumbers(QStringView text,
                                          const std::vector<WrittenNumber>& numbers) {
  return LocalNumberScan(text, numbers).Scan();
}

void CompleteAreaCodes(PhoneList& numbers) {
  // The codes that the site states, by their length.
  std::array<QSet<QString>, kLongestAreaCode + 1> codes;
  QSet<QString> held;
  for (const FoundNumber& number : numbers) {
    if (number.e164.isEmpty()) continue;
    held.insert(number.e164);
    const QString code = CodeOf(number);
    if (!code.isEmpty()) codes[code.size()].insert(code);
  }
  PhoneList completed;
  completed.reserve(numbers.size());
  for (FoundNumber& number : numbers) {
    if (IsLocalNumber(number)) {
      const QString digits = DigitsOf(number.written);
      const QSet<QString>& fitting = codes[kNationalDigits - digits.size()];
      const QString e164 = fitting.size() == 1 ? Completed(*fitting.begin(), digits) : QString();
      if (!e164.isEmpty()) {
        if (held.contains(e164)) continue;
        held.insert(e164);
        number.e164 = e164;
        number.areaCodeFromSite = true;
      }
    }
    completed.append(std::move(number));
  }
  numbers = std::move(completed);
}
