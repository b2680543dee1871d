#include "harvest/phone_numbers.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <QChar>
#include <QHash>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>

#include "text/text_search.h"

namespace phone_numbers {
namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

constexpr char kRegion[] = "RU";

// The library's one instance, made on first use under its own once-only guard; its methods are
// const and safe from several threads. A matcher is made per search and never shared.
const PhoneNumberUtil& Util() { return *PhoneNumberUtil::GetInstance(); }

QString E164Of(const PhoneNumber& number) {
  std::string e164;
  Util().Format(number, PhoneNumberUtil::E164, &e164);
  return QString::fromStdString(e164);
}

// ---------------------------------------------------------------------------------------------
// The characters of a number

// A character of a number as the matcher reads one: a decimal digit of any script, a plus, a
// bracket, or the library's punctuation (dashes, spaces, dots, slashes, tildes, "x").
bool IsNumberCharacter(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ' || c == '(' || c == ')' ||
           c == '[' || c == ']' || c == '.' || c == '/' || c == '~' || c == 'x' || c == 'X';
  }
  switch (c) {
    case 0x00A0:
    case 0x00AD:
    case 0x200B:
    case 0x2053:
    case 0x2060:
    case 0x2212:
    case 0x223C:
    case 0x3000:
    case 0x30FC:
    case 0xFF08:
    case 0xFF09:
    case 0xFF0B:
    case 0xFF3B:
    case 0xFF3D:
      return true;
    default:
      break;
  }
  if ((c >= 0x2010 && c <= 0x2015) || (c >= 0xFF0D && c <= 0xFF0F)) return true;
  return c >= 0x0660 && QChar::isDigit(c);  // no decimal digit lies between ASCII and U+0660
}

bool IsDigit(char32_t c) { return (c >= '0' && c <= '9') || (c >= 0x0660 && QChar::isDigit(c)); }

// The number characters that space digits rather than group them.
bool IsSpacing(char32_t c) {
  return c == ' ' || c == 0x00A0 || c == 0x00AD || c == 0x200B || c == 0x2060 || c == 0x3000;
}

// The code point at i, and its length in units; a lone surrogate is itself.
char32_t CodePointAt(QStringView text, qsizetype i, qsizetype* length) {
  const char16_t unit = text[i].unicode();
  if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
      QChar::isLowSurrogate(text[i + 1].unicode())) {
    *length = 2;
    return QChar::surrogateToUcs4(unit, text[i + 1].unicode());
  }
  *length = 1;
  return unit;
}

// The length in units of the code point that ends just before i.
qsizetype LengthBefore(QStringView text, qsizetype i) {
  return i >= 2 && QChar::isLowSurrogate(text[i - 1].unicode()) &&
                 QChar::isHighSurrogate(text[i - 2].unicode())
             ? 2
             : 1;
}

bool NumberCharacterAt(QStringView text, qsizetype i) {
  qsizetype length;
  return IsNumberCharacter(CodePointAt(text, i, &length));
}

// The digits that a number written as one block of them begins with, counted in code points,
// when no grouping character (a bracket, a dash, a dot, another digit after a space) follows
// them: "84951234567" and "84951234567 доб. 12" give 11, "8 495 123-45-67" and "+7495..." 0.
// first is set to the block's first digit.
int BlockDigits(QStringView written, char32_t* first) {
  int digits = 0;
  qsizetype i = 0;
  qsizetype length;
  for (char32_t c; i < written.size() && IsDigit(c = CodePointAt(written, i, &length));
       i += length) {
    if (digits++ == 0) *first = c;
  }
  for (char32_t c; i < written.size() && IsSpacing(c = CodePointAt(written, i, &length));
       i += length) {
  }
  return i < written.size() && NumberCharacterAt(written, i) ? 0 : digits;
}

// A bare number that is kept: eleven digits after the trunk prefix 8 or the country code 7.
bool MayBeBareRussianNumber(int digits, char32_t first) {
  return digits == 11 && (first == '8' || first == '7');
}

// ---------------------------------------------------------------------------------------------
// Where numbers can be
//
// The matcher is slow on a long text: every candidate it tries copies the rest of the text, so
// a page full of prices and article numbers costs it seconds. It is therefore run over short
// windows around the runs of characters that a number can be made of, each window holding all
// that the matcher looks at around a candidate: the character before it, and an extension
// ("доб. 12") or a time (":30") after it, or before it the number that an extension follows.
// Windows that touch are merged, so every candidate that the matcher would take from the whole
// text lies whole in one window, with the same characters around it.

// The fewest digits of a valid number: with a plus and its country code, seven (Niue's
// "+683 4002"); without one the number is Russian, ten digits after the trunk prefix. A run of
// fewer (a date, a price, an article number) is never shown to the matcher.
constexpr int kFewestDigitsWithPlus = 7;
constexpr int kFewestDigits = 10;

// The most digits that the matcher takes as one block; a longer run is tried in pieces.
constexpr int kLongestBlock = 20;

// Characters on either side of a run that its window holds: enough for an extension label
// between two runs ("12-34 доб. 5678") and for a time after a run.
constexpr qsizetype kCharactersAround = 24;

// The longest window: the matcher's time grows with the square of its text (every candidate
// copies the rest of it).
constexpr qsizetype kLongestWindow = 1024;

// The matcher takes at most four punctuation characters between two blocks of a number, so a
// longer stretch of spacing ends any number: runs and windows end within one.
constexpr int kMostSpacing = 4;

// A number's character, or the spacing and signs that an extension may hold.
bool IsExtensionCharacter(char32_t c) {
  return c <= ' ' || c == ',' || c == ';' || c == '#' || IsNumberCharacter(c);
}

bool IsBlank(char32_t c) { return c <= ' ' || c == ',' || IsSpacing(c); }

// How far the characters for which belongs holds reach back from i, or forward from i: to the
// first that does not, or into a stretch of more than kMostSpacing blanks.
qsizetype ReachBack(QStringView text, qsizetype i, bool (*belongs)(char32_t)) {
  int blanks = 0;
  qsizetype length;
  while (i > 0) {
    const qsizetype before = i - LengthBefore(text, i);
    const char32_t c = CodePointAt(text, before, &length);
    blanks = IsBlank(c) ? blanks + 1 : 0;
    if (!belongs(c) || blanks > kMostSpacing) break;
    i = before;
  }
  return i;
}

qsizetype ReachForward(QStringView text, qsizetype i, bool (*belongs)(char32_t)) {
  int blanks = 0;
  qsizetype length;
  while (i < text.size()) {
    const char32_t c = CodePointAt(text, i, &length);
    blanks = IsBlank(c) ? blanks + 1 : 0;
    if (!belongs(c) || blanks > kMostSpacing) break;
    i += length;
  }
  return i;
}

// A unit that may begin a decimal digit: an ASCII digit, or a unit from U+0660 on (where the
// other scripts' digits lie, and the surrogates of those beyond the first plane).
bool MayBeDigit(char16_t unit) { return (unit >= u'0' && unit <= u'9') || unit >= 0x0660; }

// The same test on four units at once, read as one 64-bit word: most of a page (Latin and
// Cyrillic letters, markup) passes four units at a time.
constexpr uint64_t kLaneOnes = 0x0001000100010001;
constexpr uint64_t kLaneHighs = 0x8000800080008000;

// The top bit of each unit that is at least limit (1 to 0x8000). A unit's low 15 bits plus
// 0x8000 - limit reach their top bit exactly when the unit is at least limit, and never carry
// into the next unit.
uint64_t UnitsAtLeast(uint64_t four, char16_t limit) {
  return (((four & ~kLaneHighs) + kLaneOnes * (0x8000u - limit)) | four) & kLaneHighs;
}

bool FourMayHoldDigit(const char16_t* units) {
  uint64_t four;
  std::memcpy(&four, units, sizeof four);
  return UnitsAtLeast(four, 0x0660) | (UnitsAtLeast(four, u'0') & ~UnitsAtLeast(four, u'9' + 1));
}

struct Window {
  qsizetype begin;
  qsizetype end;
};

// The windows around every run that may hold a number that the filter keeps, in text order.
std::vector<Window> NumberWindows(QStringView text) {
  std::vector<Window> windows;
  const char16_t* const units = text.utf16();
  const qsizetype size = text.size();
  qsizetype i = 0;
  qsizetype length;
  while (i < size) {
    if (i + 4 <= size && !FourMayHoldDigit(units + i)) {
      i += 4;
      continue;
    }
    if (!MayBeDigit(units[i])) {
      ++i;
      continue;
    }
    if (!IsDigit(CodePointAt(text, i, &length))) {
      i += length;
      continue;
    }
    // A digit: the run of number characters around it.
    const qsizetype begin = ReachBack(text, i, IsNumberCharacter);
    const qsizetype end = ReachForward(text, i, IsNumberCharacter);
    int digits = 0;
    bool grouped = false;  // anything but digits, or spacing between digits
    bool spacingAfterDigit = false;
    bool plus = false;
    char32_t first = 0;
    for (qsizetype k = begin; k < end; k += length) {
      const char32_t c = CodePointAt(text, k, &length);
      if (IsDigit(c)) {
        if (digits++ == 0) first = c;
        grouped |= spacingAfterDigit;
      } else if (IsSpacing(c)) {
        spacingAfterDigit = digits > 0;
      } else {
        grouped = true;
      }
      plus |= c == u'+' || c == 0xFF0B;
    }
    i = end;
    if (digits < (plus ? kFewestDigitsWithPlus : kFewestDigits)) continue;
    // A block of digits alone gives the matcher one candidate, the block, which the filter
    // drops unless it may be a bare Russian number: not worth a window.
    if (!grouped && digits <= kLongestBlock && !MayBeBareRussianNumber(digits, first)) continue;
    // The window reaches kCharactersAround beyond the run on either side, moved on past any run
    // or spacing that it would cut, and one character further back: the character before a
    // candidate is always the text's own.
    Window window{
        ReachBack(text, std::max<qsizetype>(0, begin - kCharactersAround), IsExtensionCharacter),
        std::min(size, end + kCharactersAround)};
    if (window.begin > 0) window.begin -= LengthBefore(text, window.begin);
    if (window.end < size && QChar::isLowSurrogate(units[window.end])) ++window.end;
    window.end = ReachForward(text, window.end, IsExtensionCharacter);
    if (!windows.empty() && windows.back().end >= window.begin) {
      if (window.end - windows.back().begin <= kLongestWindow) {
        windows.back().end = std::max(windows.back().end, window.end);
        continue;
      }
      // A long chain of numbers (a directory's table) is cut between two of its runs, at the
      // character before this one, which both windows hold.
      const qsizetype before = begin - LengthBefore(text, begin);
      windows.back().end = std::min(windows.back().end, begin);
      window.begin = before;
    }
    if (window.end - window.begin <= kLongestWindow) {
      windows.push_back(window);
      continue;
    }
    // A single run longer than any number's is read in pieces, cut after a spacing character.
    for (qsizetype from = window.begin; from < window.end;) {
      qsizetype to = std::min(window.end, from + kLongestWindow);
      qsizetype space = to;
      while (space > from + kLongestWindow / 2 && !IsSpacing(units[space - 1])) --space;
      if (to < window.end && space > from + kLongestWindow / 2) to = space;
      if (to < window.end && QChar::isLowSurrogate(units[to])) ++to;
      windows.push_back({from, to});
      from = to;
    }
  }
  return windows;
}

// ---------------------------------------------------------------------------------------------
// The matcher over a window

// A number that the matcher found in a window.
struct Match {
  qsizetype begin;  // in UTF-16 units from the window's start
  QString written;
  QString e164;
  QString extension;     // the digits of "доб. 12", "ext. 5"; "" for none
  bool russian;          // a bare number whose region is Russia (not Kazakhstan, which shares +7)
  bool lettersAsDigits;  // Latin letters read as a keypad's digits ("916916/8 ext")
};
using Matches = std::vector<Match>;

// The UTF-16 length of the first bytes of well-formed UTF-8.
qsizetype Utf16Length(const std::string& utf8, size_t bytes) {
  qsizetype units = 0;
  for (size_t k = 0; k < bytes; ++k) {
    const auto byte = static_cast<unsigned char>(utf8[k]);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

Matches MatchWindow(const std::string& window) {
  Matches matches;
  PhoneNumberMatcher matcher(Util(), window, kRegion, PhoneNumberMatcher::VALID,
                             std::numeric_limits<int>::max());
  PhoneNumberMatch match;
  while (matcher.Next(&match)) {
    const QString written = QString::fromStdString(match.raw_string());
    char32_t first = 0;
    const int blockDigits = BlockDigits(written, &first);
    std::string region;
    if (MayBeBareRussianNumber(blockDigits, first)) {
      Util().GetRegionCodeForNumber(match.number(), &region);
    }
    const bool letters = std::any_of(written.cbegin(), written.cend(), [](QChar c) {
      return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
    matches.push_back({Utf16Length(window, size_t(match.start())), written, E164Of(match.number()),
                       QString::fromStdString(match.number().extension()), region == kRegion,
                       letters && !match.number().has_extension()});
  }
  return matches;
}

// The matcher reads a number in some tens of microseconds, several times what the decoding of
// its part of the page costs, and a site writes its numbers in the same header and footer on
// every page. So each thread keeps what the matcher found in the windows it read, by the
// window's text, and reads a window met again from there.
class MatchMemory {
 public:
  const Matches& Of(const std::string& window) {
    const auto known = windows_.find(window);
    if (known != windows_.end()) return known->second;
    if (windows_.size() >= kMostWindows) windows_.clear();  // a bound, seldom reached
    return windows_.emplace(window, MatchWindow(window)).first->second;
  }
  void Forget() { windows_ = {}; }

 private:
  static constexpr size_t kMostWindows = 1024;  // a few hundred kilobytes
  std::unordered_map<std::string, Matches> windows_;
};

// The E.164 forms of the numbers as written that this thread read; the phone search asks for
// those of its list on every page of a site.
class E164Memory {
 public:
  QString Of(QStringView written) {
    const QString key = written.toString();
    const auto known = forms_.constFind(key);
    if (known != forms_.cend()) return *known;
    if (size_t(forms_.size()) >= kMostForms) forms_.clear();
    const QString e164 = ReadE164(written);
    forms_.insert(key, e164);
    return e164;
  }
  // The matcher read written as e164 already.
  void Remember(const QString& written, const QString& e164) {
    if (size_t(forms_.size()) >= kMostForms) forms_.clear();
    forms_.insert(written, e164);
  }
  void Forget() { forms_ = {}; }

 private:
  static QString ReadE164(QStringView written) {
    PhoneNumber number;
    if (Util().Parse(written.toString().toStdString(), kRegion, &number) !=
            PhoneNumberUtil::NO_PARSING_ERROR ||
        !Util().IsValidNumber(number)) {
      return {};
    }
    return E164Of(number);
  }
  static constexpr size_t kMostForms = 1024;
  QHash<QString, QString> forms_;
};

MatchMemory& ThreadMatchMemory() {
  thread_local MatchMemory memory;
  return memory;
}

E164Memory& ThreadE164Memory() {
  thread_local E164Memory memory;
  return memory;
}

// ---------------------------------------------------------------------------------------------
// What is no telephone number
//
// The matcher takes every digit run that parses as a valid number, and on a firm's page many
// that are not telephone numbers do: a bare ten-digit ИНН reads as a Russian number (ИНН
// 9102012345 as +7 910 201-23-45) or a Kazakh one (+7 7xx, Kazakhstan shares +7), an amount
// grouped by thousands as a landline (3 495 000 000 руб.), a date with its hour as another
// (30.12.2023 17:00). Telephone numbers are written for a reader to dial: grouped, or with a
// "+", or with the trunk prefix 8. So a number is dropped when
//   - it is written as one block of digits, unless that is eleven digits that begin with the
//     trunk prefix 8 or the country code 7 before a Russian number ("84951234567", the form of
//     telephone links and phone fields): requisites, order numbers and codes are written bare;
//   - the word just before it names a requisite, an account, an amount or an order ("ИНН",
//     "р/с", "СНИЛС", "цена", "заказ"...), or it follows "№";
//   - a currency or a unit of amounts follows it ("руб.", "₽", "млн", "%"), or a colon
//     and two digits (a time: the number is a date with its hour);
//   - its digits were made up of an extension label's letters, read as on a keypad.

// The words after which digits are a requisite, an account number, an amount or an order.
constexpr QStringView kLabels[] = {
    u"ИНН",   u"КПП",   u"ОГРН",  u"ОГРНИП", u"БИК",     u"ОКПО",     u"ОКВЭД",     u"ОКАТО",
    u"ОКТМО", u"ОКОГУ", u"ОКФС",  u"ОКОПФ",  u"ОКОНХ",   u"СНИЛС",    u"Р/С",       u"Р/СЧ",
    u"К/С",   u"К/СЧ",  u"Л/С",   u"СЧ",     u"СЧЕТ",    u"СЧЁТ",     u"СТОИМОСТЬ", u"ЦЕНА",
    u"СУММА", u"ИТОГО", u"ЗАКАЗ", u"ЗАКАЗА", u"ДОГОВОР", u"ДОГОВОРА", u"ПАСПОРТ"};

// What follows an amount.
constexpr QStringView kAmountUnits[] = {u"РУБ", u"₽", u"ТЫС", u"МЛН", u"МЛРД", u"КОП",
                                        u"$",   u"€",   u"%",   u"USD", u"EUR",  u"RUB"};

bool IsLabelSeparator(QChar c) {
  return c.unicode() <= u' ' || c == u'\u00A0' || c == u':' || c == u'.' || c == u'-' ||
         c == u'–' || c == u'—' || c == u'=';
}

bool IsLabel(QStringView word) {
  return std::any_of(std::begin(kLabels), std::end(kLabels),
                     [&](QStringView label) { return text::EqualsIgnoreCase(word, label); });
}

// True when the word just before the number names a requisite or an amount, or is "№".
bool FollowsLabel(QStringView before) {
  qsizetype end = before.size();
  while (end > 0 && IsLabelSeparator(before[end - 1])) --end;
  if (end > 0 && before[end - 1] == u'№') return true;
  qsizetype begin = end;
  while (begin > 0 && (before[begin - 1].isLetter() || before[begin - 1] == u'/')) --begin;
  const QStringView word = before.sliced(begin, end - begin);
  if (word.isEmpty()) return false;
  if (IsLabel(word)) return true;
  // "ИНН/КПП 7707083893/773601001": the last of the names joined by slashes.
  const qsizetype slash = text::LastIndexOf(word, QChar(u'/'));
  return slash >= 0 && IsLabel(word.sliced(slash + 1));
}

// True when a currency, a unit of amounts or a time follows the number.
bool FollowedByAmountOrTime(QStringView after) {
  if (after.size() >= 3 && after[0] == u':' && after[1].isDigit() && after[2].isDigit()) {
    return true;
  }
  qsizetype i = 0;
  while (i < after.size() && (after[i].unicode() <= u' ' || after[i] == u'\u00A0')) ++i;
  const QStringView rest = after.sliced(i);
  if (std::any_of(std::begin(kAmountUnits), std::end(kAmountUnits), [&](QStringView unit) {
        return rest.size() >= unit.size() && text::EqualsIgnoreCase(rest.first(unit.size()), unit);
      })) {
    return true;
  }
  // "р." of rubles, but not "р.п." of a settlement's name.
  return rest.size() >= 2 && (rest[0] == u'р' || rest[0] == u'Р') && rest[1] == u'.' &&
         (rest.size() == 2 || !rest[2].isLetter());
}

bool IsTelephoneNumber(QStringView text, qsizetype begin, const Match& match) {
  if (match.lettersAsDigits) return false;
  char32_t first = 0;
  const int blockDigits = BlockDigits(match.written, &first);
  if (blockDigits > 0 && !(MayBeBareRussianNumber(blockDigits, first) && match.russian)) {
    return false;
  }
  return !NamedAsNoNumber(text, begin, begin + match.written.size());
}

// ---------------------------------------------------------------------------------------------
// The plus written apart

// A space between a plus and its number: the matcher's spacing, or any other space of Unicode
// (a thin space, U+2009, which the matcher does not take). A line break parts blocks of text.
bool IsSpaceAfterPlus(char16_t c) { return IsSpacing(c) || (c > 0x7F && QChar::isSpace(c)); }

// The start of a plus that stands before begin with only spaces between ("+\u20097 (3532)
// 44-15-12", of which the matcher takes "7 (3532) 44-15-12"), when no digit or plus comes just
// before it; begin when there is none.
qsizetype PlusApartBefore(QStringView text, qsizetype begin) {
  qsizetype i = begin;
  int spacing = 0;
  while (i > 0 && IsSpaceAfterPlus(text[i - 1].unicode()) && spacing <= kMostSpacing) {
    --i;
    ++spacing;
  }
  if (spacing == 0 || spacing > kMostSpacing || i == 0) return begin;
  const char16_t plus = text[i - 1].unicode();
  if (plus != u'+' && plus != 0xFF0B) return begin;
  const qsizetype before = i - 1;
  if (before > 0) {
    const QChar c = text[before - 1];
    if (c.isDigit() || c == u'+' || c == QChar(0xFF0B)) return begin;
  }
  return before;
}

// True when the digits of written begin with all those of the E.164 form: the number is written
// with its country code, so a plus before it belongs to it.
bool WritesCountryCode(QStringView written, QStringView e164) {
  qsizetype next = 1;  // past the "+"
  for (qsizetype i = 0; i < written.size() && next < e164.size(); ++i) {
    const int digit = written[i].digitValue();
    if (digit < 0) continue;
    if (e164[next].unicode() != u'0' + digit) return false;
    ++next;
  }
  return !e164.isEmpty() && next == e164.size();
}

// ---------------------------------------------------------------------------------------------
// The area code

// A Russian number that the library gives a geographic area code: a landline, not a mobile,
// toll-free or other non-geographic number, nor one of Kazakhstan, which shares +7.
bool IsRussianLandline(QStringView e164) {
  PhoneNumber number;
  if (Util().Parse(e164.toString().toStdString(), kRegion, &number) !=
      PhoneNumberUtil::NO_PARSING_ERROR) {
    return false;
  }
  std::string region;
  Util().GetRegionCodeForNumber(number, &region);
  return region == kRegion && Util().GetLengthOfGeographicalAreaCode(number) > 0;
}

// The shortest and the longest area code of Russia; with the local number they make ten digits.
constexpr qsizetype kShortestAreaCode = 3;
constexpr qsizetype kLongestAreaCode = 5;
constexpr qsizetype kNationalDigits = 10;

}  // namespace

QString E164(QStringView written) { return ThreadE164Memory().Of(written); }

bool NamedAsNoNumber(QStringView text, qsizetype begin, qsizetype end) {
  return FollowsLabel(text.first(begin)) || FollowedByAmountOrTime(text.sliced(end));
}

QString StatedAreaCode(QStringView written, QStringView e164) {
  if (e164.size() != 2 + kNationalDigits || !e164.startsWith(u"+7")) return {};
  const QStringView national = e164.sliced(2);
  // The digits as written, each with whether it ends a group (the next character is none).
  QString digits;
  std::vector<bool> endsGroup;
  for (qsizetype i = 0; i < written.size() && digits.size() <= kNationalDigits + 1; ++i) {
    const int digit = written[i].digitValue();
    if (digit < 0) continue;
    digits += QChar(u'0' + digit);
    endsGroup.push_back(i + 1 == written.size() || written[i + 1].digitValue() < 0);
  }
  // The national number, after a country code 7 or a trunk prefix 8 when one is written.
  qsizetype from = 0;
  if (!QStringView(digits).startsWith(national)) {
    from = 1;
    if (digits.isEmpty() || (digits[0] != u'7' && digits[0] != u'8') ||
        !QStringView(digits).sliced(1).startsWith(national)) {
      return {};
    }
  }
  qsizetype codeLength = 1;
  while (codeLength <= kLongestAreaCode && !endsGroup[from + codeLength - 1]) ++codeLength;
  if (codeLength < kShortestAreaCode || codeLength > kLongestAreaCode) return {};
  if (!IsRussianLandline(e164)) return {};
  return national.first(codeLength).toString();
}

std::vector<WrittenNumber> FindWrittenNumbers(QStringView text) {
  std::vector<WrittenNumber> found;
  MatchMemory& memory = ThreadMatchMemory();
  for (const Window& window : NumberWindows(text)) {
    const QStringView windowText = text.sliced(window.begin, window.end - window.begin);
    for (const Match& match : memory.Of(windowText.toString().toStdString())) {
      const qsizetype begin = window.begin + match.begin;
      if (!IsTelephoneNumber(text, begin, match)) continue;
      const qsizetype plus = PlusApartBefore(text, begin);
      const bool withPlus = plus < begin && WritesCountryCode(match.written, match.e164);
      const QString written =
          withPlus ? text.sliced(plus, begin - plus).toString() + match.written : match.written;
      found.push_back({written, match.e164, match.extension, withPlus ? plus : begin});
      // As a phone list will hold it, for the E.164 forms of the list.
      ThreadE164Memory().Remember(QString(written).replace(QChar(0x00A0), u' '), match.e164);
    }
  }
  return found;
}

void ForgetNumbersMet() {
  ThreadMatchMemory().Forget();
  ThreadE164Memory().Forget();
}

}  // namespace phone_numbers
