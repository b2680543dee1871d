#include "harvest/email_addresses.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>

#include "harvest/contact_text.h"
#include "text/text_search.h"
#include "text/utf16_lanes.h"

namespace email_addresses {
namespace {

constexpr qsizetype kLongestLocalPart = 64;
constexpr qsizetype kLongestLabel = 63;
constexpr int kMostLabels = 8;
constexpr int kMostSpaces = 16;

// ---------------------------------------------------------------------------------------------
// Characters

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsCyrillicLetter(char16_t c) { return c >= 0x0400 && c <= 0x04FF; }

// Whitespace as the page writes it, which a browser shows as a space.
bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool IsLocalCharacter(char16_t c) {
  return IsAsciiLetter(c) || IsDigit(c) || c == u'.' || c == u'_' || c == u'-' || c == u'+';
}

// The script of a domain's letters; digits and "-" stand in either.
enum class Script : uint8_t { kNone, kEither, kLatin, kCyrillic };

Script ScriptOf(char16_t c) {
  if (IsAsciiLetter(c)) return Script::kLatin;
  if (IsDigit(c) || c == u'-') return Script::kEither;
  if (IsCyrillicLetter(c)) return Script::kCyrillic;
  return Script::kNone;
}

bool OneOf(QStringView word, std::initializer_list<QStringView> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](QStringView w) { return text::EqualsIgnoreCase(word, w); });
}

// Whether text is word, a word in lower case of Latin or Russian letters, in any letter case.
bool EqualsLowerWord(QStringView text, QStringView word) {
  for (qsizetype k = 0; k < word.size(); ++k) {
    char16_t c = text[k].unicode();
    if ((c >= u'A' && c <= u'Z') || (c >= u'А' && c <= u'Я')) c += 0x20;
    if (c != word[k].unicode()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// What an address may be

// The extensions of files that pages link as images, scripts, styles, fonts and media: a name
// like "logo@2x.png" is a file, not an address.
bool IsFileExtension(QStringView label) {
  return OneOf(label,
               {u"png",  u"jpg",   u"jpeg", u"jpe",  u"gif",  u"webp", u"svg",  u"svgz", u"bmp",
                u"ico",  u"tif",   u"tiff", u"avif", u"heic", u"apng", u"js",   u"mjs",  u"cjs",
                u"jsx",  u"ts",    u"tsx",  u"css",  u"scss", u"sass", u"less", u"map",  u"json",
                u"woff", u"woff2", u"ttf",  u"otf",  u"eot",  u"mp4",  u"webm", u"ogg",  u"ogv",
                u"mp3",  u"wav",   u"pdf",  u"php",  u"html", u"htm",  u"asp",  u"aspx", u"jsp"});
}

bool IsTopLevelDomain(QStringView label) {
  if (label.isEmpty()) return false;
  if (IsCyrillicLetter(label[0].unicode())) {
    return OneOf(label, {u"рф", u"рус", u"москва", u"онлайн", u"сайт", u"орг", u"ком", u"дети",
                         u"бел", u"укр", u"срб", u"қаз"});
  }
  if (label.size() > 4 && text::EqualsIgnoreCase(label.first(4), u"xn--")) {
    return std::all_of(label.begin(), label.end(), [](QChar c) {
      return IsAsciiLetter(c.unicode()) || IsDigit(c.unicode()) || c == u'-';
    });
  }
  return label.size() >= 2 && label.size() <= 24 &&
         std::all_of(label.begin(), label.end(),
                     [](QChar c) { return IsAsciiLetter(c.unicode()); }) &&
         !IsFileExtension(label);
}

// The top-level domains that an address spelled out in words may end with.
bool IsCommonTopLevelDomain(QStringView label) {
  return OneOf(label, {u"ru", u"com", u"net", u"org", u"su", u"info", u"biz", u"pro", u"рф", u"by",
                       u"kz", u"ua", u"uz", u"io", u"me"});
}

// Words of a sentence that a domain spelled out in words never holds.
bool IsSentenceWord(QStringView label) {
  return OneOf(label, {u"a", u"an", u"the", u"this", u"that", u"my", u"your", u"our", u"his",
                       u"her", u"its", u"their", u"it", u"us", u"me", u"you", u"them"});
}

// The domains of free mail services, where a placeholder's name stands for anybody's address.
bool IsFreeMailDomain(QStringView domain) {
  return OneOf(domain,
               {u"mail.ru", u"mail.com", u"gmail.com", u"yandex.ru", u"ya.ru", u"inbox.ru",
                u"list.ru", u"bk.ru", u"rambler.ru", u"yahoo.com", u"outlook.com", u"hotmail.com"});
}

// The names that templates put before a free mail domain for "your address here".
bool IsPlaceholderName(QStringView local) {
  return OneOf(
      local, {u"name",    u"yourname", u"your.name", u"your_name",  u"your-name",   u"your",
              u"you",     u"yourmail", u"youremail", u"your.email", u"your_email",  u"your-email",
              u"email",   u"e-mail",   u"mail",      u"user",       u"username",    u"user.name",
              u"login",   u"pochta",   u"ivanov",    u"ivan",       u"ivan.ivanov", u"ivanov.ivan",
              u"example", u"test",     u"primer",    u"adres",      u"vashe.imya",  u"imya"});
}

// The second-level names of the domains that templates and documentation use as examples.
bool IsPlaceholderDomainName(QStringView name) {
  return OneOf(name,
               {u"example", u"domain", u"yourdomain", u"your-domain", u"mydomain", u"yoursite",
                u"your-site", u"mysite", u"sitename", u"site", u"website", u"email", u"e-mail",
                u"company", u"yourcompany", u"companyname", u"sample", u"test"});
}

// The address as a mail program takes it, or a null string when no firm would write it for its
// visitors. labels are the domain's, at least two.
QString Accepted(QStringView local, const QStringView* labels, int count) {
  QString address = local.toString();
  address += u'@';
  for (int k = 0; k < count; ++k) {
    if (k > 0) address += u'.';
    address += labels[k];
  }
  address = std::move(address).toLower();
  const QStringView name = QStringView(address).first(local.size());
  const QStringView domain = QStringView(address).sliced(local.size() + 1);
  if (IsPlaceholderDomainName(labels[count - 2])) return {};
  if (IsPlaceholderName(name) && IsFreeMailDomain(domain)) return {};
  // The Mail.ru counter's "Рейтинг@Mail.ru", which its code shows as "Rating@Mail.ru" too.
  if (address == u"rating@mail.ru") return {};
  return address;
}

// Whether a local part read out of the text or a link can be one: no dot at either end, none
// after another.
bool IsLocalPart(QStringView local) {
  return !local.isEmpty() && local.size() <= kLongestLocalPart && local.front() != u'.' &&
         local.back() != u'.' && !local.contains(u"..") &&
         std::all_of(local.begin(), local.end(),
                     [](QChar c) { return IsLocalCharacter(c.unicode()); });
}

// ---------------------------------------------------------------------------------------------
// The text

// How the "@" of an address was written.
enum class Disguise : uint8_t {
  kNone,    // "@", nothing around it
  kSpaced,  // "@" with spaces, or "at" in brackets: dots may stand between spaces
  kWords,   // " at " alone: dots are words too
};

constexpr std::initializer_list<QStringView> kAtWords{u"at", u"собака"};
constexpr std::initializer_list<QStringView> kDotWords{u"dot", u"точка"};

class AddressScan {
 public:
  AddressScan(QStringView text, const std::vector<qsizetype>& joints)
      : text_(text), s_(text.utf16()), n_(text.size()), joints_(joints) {}

  std::vector<FoundAddress> Run() {
    // Every way of writing the "@" holds "@", the "t" of "at" or the "б" of "собака": the text is
    // read four units at a time for them, and only the units that may be one are looked at.
    qsizetype i = 0;
    for (; i + 4 <= n_; i += 4) {
      for (uint64_t marks = FourMayHoldAt(utf16_lanes::LoadFour(s_ + i)); marks != 0;
           marks &= marks - 1) {
        Look(i + std::countr_zero(marks) / 16);
      }
    }
    for (; i < n_; ++i) Look(i);
    return std::move(found_);
  }

 private:
  char16_t At(qsizetype k) const { return k < n_ ? s_[k] : 0; }

  // The top bit of each of the four units that may be "@", "t" or "б" in either letter case
  // (a lane after one that is may be marked too).
  static uint64_t FourMayHoldAt(uint64_t four) {
    using namespace utf16_lanes;
    // With bit 5 set in each unit, "T" reads as "t", "Б" as "б" and "@" as "`".
    const uint64_t folded = four | (kLaneOnes * 0x20);
    return HasUnit(folded, u'`') | HasUnit(folded, u't') | HasUnit(folded, u'б');
  }

  // The position after the spaces from k on, or before those that end at k; a disguise puts
  // a few spaces around its words, never more than kMostSpaces.
  qsizetype SpacesAfter(qsizetype k) const {
    for (int spaces = 0; spaces < kMostSpaces && IsSpace(At(k)); ++spaces) ++k;
    return k;
  }
  qsizetype SpacesBefore(qsizetype k) const {
    for (int spaces = 0; spaces < kMostSpaces && k > 0 && IsSpace(s_[k - 1]); ++spaces) --k;
    return k;
  }

  // At a unit that may belong to the way an "@" is written.
  void Look(qsizetype i) {
    const char16_t c = s_[i];
    if (c == u'@') {
      const qsizetype open = SpacesBefore(i) - 1;
      const qsizetype bracketed = open >= 0 ? BracketedEnd(open, {}, true) : -1;
      if (bracketed > 0) {
        Try(open, bracketed, Disguise::kSpaced);
        return;
      }
      const bool spaceBefore = i > 0 && IsSpace(s_[i - 1]);
      const bool spaceAfter = IsSpace(At(i + 1));
      if (spaceBefore && !spaceAfter) return;  // a handle: "Telegram @firma"
      Try(i, i + 1, spaceBefore || spaceAfter ? Disguise::kSpaced : Disguise::kNone);
      return;
    }
    // The word "at" or "собака" that holds this unit, if any.
    qsizetype word = -1;
    qsizetype wordEnd = -1;
    if ((c == u't' || c == u'T') && i > 0 && (s_[i - 1] == u'a' || s_[i - 1] == u'A')) {
      word = i - 1;
      wordEnd = i + 1;
    } else if ((c == u'б' || c == u'Б') && i >= 2) {
      word = i - 2;
      wordEnd = WordEnd(word, {u"собака"});
    }
    if (wordEnd < 0) return;
    // "[at]", "( собака )": the bracket before the word.
    const qsizetype open = SpacesBefore(word) - 1;
    const qsizetype bracketed = open >= 0 ? BracketedEnd(open, kAtWords, false) : -1;
    if (bracketed > 0) {
      Try(open, bracketed, Disguise::kSpaced);
      return;
    }
    // " at " alone.
    if (word > 0 && IsSpace(s_[word - 1]) && IsSpace(At(wordEnd))) {
      Try(word, wordEnd, Disguise::kWords);
    }
  }

  qsizetype WordEnd(qsizetype at, std::initializer_list<QStringView> words) const {
    for (const QStringView word : words) {
      if (n_ - at >= word.size() && EqualsLowerWord(text_.sliced(at, word.size()), word)) {
        return at + word.size();
      }
    }
    return -1;
  }

  // The end of a bracketed word at "at" ("[at]", "( собака )", "{dot}", "(@)" when atSign);
  // -1 when none stands there.
  qsizetype BracketedEnd(qsizetype at, std::initializer_list<QStringView> words,
                         bool atSign) const {
    char16_t close = 0;
    switch (s_[at]) {
      case u'[':
        close = u']';
        break;
      case u'(':
        close = u')';
        break;
      case u'{':
        close = u'}';
        break;
      case u'<':
        close = u'>';
        break;
      default:
        return -1;
    }
    qsizetype k = SpacesAfter(at + 1);
    if (atSign && At(k) == u'@') {
      ++k;
    } else {
      k = WordEnd(k, words);
      if (k < 0) return -1;
    }
    k = SpacesAfter(k);
    return At(k) == close ? k + 1 : -1;
  }

  // The largest joint before position, -1 when none.
  qsizetype JointBefore(qsizetype position) const {
    const auto it = std::lower_bound(joints_.begin(), joints_.end(), position);
    return it == joints_.begin() ? -1 : *(it - 1);
  }

  bool IsJoint(qsizetype position) const {
    return std::binary_search(joints_.begin(), joints_.end(), position);
  }

  // Whether a word of mail ("E-mail:", "почта", "пишите") stands shortly before position on
  // its line, as it does before an address spelled out in words and seldom before a sentence.
  bool AfterMailWord(qsizetype position) const {
    constexpr qsizetype kNear = 32;
    qsizetype from = position;
    while (from > 0 && position - from < kNear && s_[from - 1] != contact_text::kBlockBreak) {
      --from;
    }
    const QStringView before = text_.sliced(from, position - from);
    return text::ContainsIgnoreCase(before, u"mail") || text::ContainsIgnoreCase(before, u"почт") ||
           text::ContainsIgnoreCase(before, u"пишите");
  }

  // The end of a dot of a domain written with the given disguise at "at", with the spaces
  // around it; -1 when none stands there.
  qsizetype DotEnd(qsizetype at, Disguise disguise) const {
    if (disguise == Disguise::kWords) {
      const qsizetype word = SpacesAfter(at);
      const qsizetype end = word > at ? WordEnd(word, kDotWords) : -1;
      return end > 0 && SpacesAfter(end) > end ? SpacesAfter(end) : -1;
    }
    if (disguise == Disguise::kNone && At(at) == u'.') return at + 1;
    const qsizetype k = SpacesAfter(at);
    if (disguise == Disguise::kSpaced && At(k) == u'.') return SpacesAfter(k + 1);
    const qsizetype end = k < n_ ? BracketedEnd(k, kDotWords, false) : -1;
    return end > 0 ? SpacesAfter(end) : -1;
  }

  // An address whose "@" is written from begin to end.
  void Try(qsizetype begin, qsizetype end, Disguise disguise) {
    const qsizetype localEnd = disguise == Disguise::kNone ? begin : SpacesBefore(begin);
    const qsizetype joint = JointBefore(localEnd);
    qsizetype localBegin = localEnd;
    while (localBegin > 0 && IsLocalCharacter(s_[localBegin - 1])) {
      if (localBegin < localEnd && localBegin == joint) break;
      if (localEnd - localBegin == kLongestLocalPart) return;  // a longer run is no name
      --localBegin;
    }
    while (localBegin < localEnd &&
           (s_[localBegin] == u'.' || s_[localBegin] == u'-' || s_[localBegin] == u'+')) {
      ++localBegin;
    }
    const QStringView local = text_.sliced(localBegin, localEnd - localBegin);
    if (!IsLocalPart(local)) return;

    qsizetype k = disguise == Disguise::kNone ? end : SpacesAfter(end);
    std::array<QStringView, kMostLabels> labels;
    int count = 0;
    Script script = Script::kEither;
    const auto complete = [&](QStringView last) { return count >= 1 && IsTopLevelDomain(last); };
    for (;;) {
      const qsizetype start = k;
      bool endsHere = false;
      while (k < n_) {
        const Script of = ScriptOf(s_[k]);
        if (of == Script::kNone) break;
        if (of != Script::kEither) {
          if (script == Script::kEither) {
            script = of;
          } else if (of != script) {
            break;
          }
        }
        if (k > start && IsJoint(k) && complete(text_.sliced(start, k - start))) {
          endsHere = true;
          break;
        }
        if (k - start == kLongestLabel) return;
        ++k;
      }
      while (k > start && s_[k - 1] == u'-') --k;
      if (k == start || s_[start] == u'-') break;  // the dot before it is not the address's
      labels[size_t(count++)] = text_.sliced(start, k - start);
      if (endsHere || count == kMostLabels) break;
      if (count >= 2 && IsJoint(k) && IsTopLevelDomain(labels[size_t(count - 1)])) break;
      const qsizetype dot = DotEnd(k, disguise);
      if (dot < 0) break;
      k = dot;
    }
    if (count < 2 || !IsTopLevelDomain(labels[size_t(count - 1)])) return;
    if (disguise == Disguise::kWords &&
        (!IsCommonTopLevelDomain(labels[size_t(count - 1)]) || IsSentenceWord(local) ||
         std::any_of(labels.begin(), labels.begin() + count, IsSentenceWord) ||
         !AfterMailWord(localBegin))) {
      return;
    }
    QString address = Accepted(local, labels.data(), count);
    if (!address.isNull()) found_.push_back({std::move(address), localBegin});
  }

  const QStringView text_;
  const char16_t* const s_;
  const qsizetype n_;
  const std::vector<qsizetype>& joints_;
  std::vector<FoundAddress> found_;
};

}  // namespace

std::vector<FoundAddress> FindInText(QStringView text, const std::vector<qsizetype>& joints) {
  return AddressScan(text, joints).Run();
}

QStringList FromMailto(QStringView link) {
  constexpr QStringView kScheme = u"mailto:";
  if (link.size() < kScheme.size() ||
      !text::EqualsIgnoreCase(link.first(kScheme.size()), kScheme)) {
    return {};
  }
  QStringView rest = link.sliced(kScheme.size());
  const qsizetype query = text::IndexOf(rest, QChar(u'?'));
  if (query >= 0) rest = rest.first(query);
  const QString decoded = rest.contains(u'%')
                              ? QString::fromUtf8(QByteArray::fromPercentEncoding(rest.toUtf8()))
                              : rest.toString();
  QStringList addresses;
  qsizetype from = 0;
  while (from <= decoded.size()) {
    qsizetype to = from;
    while (to < decoded.size() && decoded[to] != u',' && decoded[to] != u';') ++to;
    QStringView one = text::TrimView(QStringView(decoded).sliced(from, to - from));
    from = to + 1;
    while (!one.isEmpty() && one.front() == u'/') one = one.sliced(1);
    const qsizetype at = text::LastIndexOf(one, QChar(u'@'));
    if (at <= 0) continue;
    QStringView domain = one.sliced(at + 1);
    if (domain.endsWith(u'.')) domain.chop(1);
    std::array<QStringView, kMostLabels> labels;
    int count = 0;
    bool valid = true;
    Script script = Script::kEither;
    for (qsizetype start = 0; valid && start <= domain.size();) {
      qsizetype end = start;
      while (end < domain.size() && domain[end] != u'.') ++end;
      const QStringView label = domain.sliced(start, end - start);
      start = end + 1;
      valid = !label.isEmpty() && label.size() <= kLongestLabel && count < kMostLabels &&
              label.front() != u'-' && label.back() != u'-';
      for (const QChar c : label) {
        const Script of = ScriptOf(c.unicode());
        if (of == Script::kEither) continue;
        if (script == Script::kEither && of != Script::kNone) script = of;
        if (of != script) valid = false;
      }
      if (valid) labels[size_t(count++)] = label;
    }
    if (!valid || count < 2 || !IsTopLevelDomain(labels[size_t(count - 1)])) continue;
    const QStringView local = one.first(at);
    if (!IsLocalPart(local)) continue;
    const QString address = Accepted(local, labels.data(), count);
    if (!address.isNull() && !addresses.contains(address)) addresses.append(address);
  }
  return addresses;
}

}  // namespace email_addresses
