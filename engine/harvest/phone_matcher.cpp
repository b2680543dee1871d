#include "harvest/phone_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QString>
#include <algorithm>
#include <cstring>

#include "errors.h"

namespace phone_matcher {
namespace {

constexpr uint32_t kMatchLimit = 10000;
constexpr uint32_t kDepthLimit = 1000;

// The layout PCRE2 expects of character tables: a lower-case map, a case-flip map, ten class
// bitmaps of 32 bytes each, and a type byte per character.
constexpr size_t kLowerCaseOffset = 0;
constexpr size_t kFlipCaseOffset = 256;
constexpr size_t kClassBitsOffset = 512;
constexpr size_t kTypesOffset = kClassBitsOffset + 320;
constexpr size_t kTablesSize = kTypesOffset + 256;

enum ClassBitmap : size_t {  // offsets inside the class bitmaps
  kSpaceBits = 0,
  kXdigitBits = 32,
  kDigitBits = 64,
  kUpperBits = 96,
  kLowerBits = 128,
  kWordBits = 160,
  kGraphBits = 192,
  kPrintBits = 224,
  kPunctBits = 256,
  kCntrlBits = 288,
};

enum TypeBit : uint8_t {
  kSpaceType = 0x01,
  kLetterType = 0x02,
  kLowerLetterType = 0x04,
  kDigitType = 0x08,
  kWordType = 0x10,
};

// The single-byte code page's extra digits and spaces: І, і and № count as digits; … and the
// no-break space count as whitespace.
constexpr bool IsDigit(int c) {
  return (c >= '0' && c <= '9') || c == 0xB2 || c == 0xB3 || c == 0xB9;
}
constexpr bool IsSpace(int c) {
  return (c >= 0x09 && c <= 0x0D) || c == ' ' || c == 0x85 || c == 0xA0;
}
constexpr bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsLower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsLetter(int c) { return IsUpper(c) || IsLower(c); }
constexpr bool IsWord(int c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
constexpr bool IsXdigit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool IsGraph(int c) { return c > ' ' && c < 0x7F; }
constexpr bool IsPrint(int c) { return c >= ' ' && c < 0x7F; }
constexpr bool IsPunct(int c) { return IsGraph(c) && !IsLetter(c) && !(c >= '0' && c <= '9'); }
constexpr bool IsCntrl(int c) { return c < ' ' || c == 0x7F; }

// Built by hand rather than by pcre2_maketables, which would follow the process's locale.
constexpr std::array<uint8_t, kTablesSize> BuildTables() {
  std::array<uint8_t, kTablesSize> t{};
  const auto setBit = [&t](size_t bitmap, int c) {
    t[kClassBitsOffset + bitmap + c / 8] |= uint8_t(1u << (c % 8));
  };
  for (int c = 0; c < 256; ++c) {
    t[kLowerCaseOffset + c] = uint8_t(IsUpper(c) ? c + 32 : c);
    t[kFlipCaseOffset + c] = uint8_t(IsUpper(c) ? c + 32 : IsLower(c) ? c - 32 : c);
    if (IsSpace(c)) setBit(kSpaceBits, c);
    if (IsXdigit(c)) setBit(kXdigitBits, c);
    if (IsDigit(c)) setBit(kDigitBits, c);
    if (IsUpper(c)) setBit(kUpperBits, c);
    if (IsLower(c)) setBit(kLowerBits, c);
    if (IsWord(c)) setBit(kWordBits, c);
    if (IsGraph(c)) setBit(kGraphBits, c);
    if (IsPrint(c)) setBit(kPrintBits, c);
    if (IsPunct(c)) setBit(kPunctBits, c);
    if (IsCntrl(c)) setBit(kCntrlBits, c);
    uint8_t type = 0;
    if (IsSpace(c)) type |= kSpaceType;
    if (IsLetter(c)) type |= kLetterType;
    if (IsLower(c)) type |= kLowerLetterType;
    if (IsDigit(c)) type |= kDigitType;
    if (IsWord(c)) type |= kWordType;
    t[kTypesOffset + c] = type;
  }
  return t;
}

// Static storage: every compiled pattern keeps a pointer to these tables.
constexpr std::array<uint8_t, kTablesSize> kTables = BuildTables();

static_assert(kPhonePatterns[0].size() == 51 && kPhonePatterns[1].size() == 48 &&
              kPhonePatterns[2].size() == 52 && kPhonePatterns[3].size() == 46);

QString ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  return QString::fromLatin1(reinterpret_cast<const char*>(buffer), std::max(length, 0));
}

struct FreeCompileContext {
  void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};
struct FreeMatchContext {
  void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};
struct FreeMatchData {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};

// The match data and limits of one scan.
class Search {
 public:
  Search()
      : context_(pcre2_match_context_create(nullptr)), data_(pcre2_match_data_create(1, nullptr)) {
    if (!context_ || !data_)
      throw HarvestError(QStringLiteral("Не хватает памяти для поиска телефонов"));
    pcre2_set_match_limit(context_.get(), kMatchLimit);
    pcre2_set_depth_limit(context_.get(), kDepthLimit);
  }

  // PCRE2's result: above or equal to 0 for a match, a negative code otherwise.
  int Run(const Pattern& pattern, QByteArrayView subject, qsizetype offset, uint32_t options) {
    return pcre2_match(pattern.code(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                       PCRE2_SIZE(subject.size()), PCRE2_SIZE(offset), options, data_.get(),
                       context_.get());
  }

  MatchRange Found() const {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
    return {qsizetype(ovector[0]), qsizetype(ovector[1])};
  }

 private:
  std::unique_ptr<pcre2_match_context, FreeMatchContext> context_;
  std::unique_ptr<pcre2_match_data, FreeMatchData> data_;
};

// What a failed search means for the scan. A limit ends the scan quietly; any other error of
// the library is a failure of the page.
ScanEnd EndOf(int rc) {
  if (rc == PCRE2_ERROR_NOMATCH) return ScanEnd::kNoMoreMatches;
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT) return ScanEnd::kLimitReached;
  throw HarvestError(QStringLiteral("Ошибка поиска телефонов: ") + ErrorText(rc));
}

}  // namespace

void Pattern::Free::operator()(pcre2_real_code_8* code) const { pcre2_code_free(code); }

Pattern::Pattern(std::string_view source) {
  std::unique_ptr<pcre2_compile_context, FreeCompileContext> context(
      pcre2_compile_context_create(nullptr));
  if (!context) throw HarvestError(QStringLiteral("Не хватает памяти для поиска телефонов"));
  pcre2_set_character_tables(context.get(), kTables.data());
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), 0, &error,
                            &errorOffset, context.get()));
  if (!code_) {
    throw HarvestError(QStringLiteral("Шаблон телефона не компилируется (позиция %1): %2")
                           .arg(errorOffset)
                           .arg(ErrorText(error)));
  }
}

const Pattern& PhonePattern(int i) {
  static const std::array<Pattern, 4> patterns = {
      Pattern(kPhonePatterns[0]), Pattern(kPhonePatterns[1]), Pattern(kPhonePatterns[2]),
      Pattern(kPhonePatterns[3])};
  return patterns.at(i);
}

ScanEnd Scan(const Pattern& pattern, QByteArrayView subject, const OnMatch& onMatch) {
  Search search;
  qsizetype offset = 0;
  for (;;) {
    const int rc = search.Run(pattern, subject, offset, 0);
    if (rc < 0) return EndOf(rc);
    const MatchRange match = search.Found();
    // None of the phone patterns can match nothing; an empty match would repeat forever.
    if (match.end == match.begin) return ScanEnd::kNoMoreMatches;
    onMatch(match);
    offset = match.end;
  }
}

const StartRule& PhoneStartRule(int i) {
  static const std::array<StartRule, 4> rules = [] {
    StartRule areaCode{"(", 4, {}};
    for (int c = 0; c < 256; ++c) {
      areaCode.leadBytes[c] = (c >= '0' && c <= '9') || c == '+' || IsSpace(c);
    }
    return std::array<StartRule, 4>{areaCode, StartRule{"8+", 0, {}}, StartRule{"+", 0, {}},
                                    StartRule{"8+", 0, {}}};
  }();
  return rules.at(i);
}

namespace {

// The first byte at or after a position that is one of a few anchor bytes; each byte's next
// occurrence is found with memchr and kept until the search passes it.
class AnchorFinder {
 public:
  AnchorFinder(QByteArrayView subject, std::string_view anchors)
      : subject_(subject), anchors_(anchors) {
    next_.fill(-1);
  }

  // The position of the first anchor at or after from, or the subject's size when there is none.
  qsizetype Next(qsizetype from) {
    qsizetype first = subject_.size();
    for (size_t i = 0; i < anchors_.size(); ++i) {
      if (next_[i] < from) {
        const void* found =
            from < subject_.size()
                ? std::memchr(subject_.data() + from, anchors_[i], size_t(subject_.size() - from))
                : nullptr;
        next_[i] = found ? static_cast<const char*>(found) - subject_.data() : subject_.size();
      }
      first = std::min(first, next_[i]);
    }
    return first;
  }

 private:
  QByteArrayView subject_;
  std::string_view anchors_;
  std::array<qsizetype, 4> next_;
};

}  // namespace

// PCRE2 tries the start positions of an unanchored search one by one, from its offset up, with
// the match limit counted afresh at each; the first position that matches or fails with an
// error decides the result. An anchored search at one position gives that same outcome, and a
// position the rule does not allow fails without an error, so trying the allowed positions in
// order, each once, reproduces the plain scan.
ScanEnd ScanFromAnchors(const Pattern& pattern, QByteArrayView subject, const StartRule& rule,
                        const OnMatch& onMatch) {
  Q_ASSERT(rule.anchors.size() <= 4);
  Search search;
  AnchorFinder anchors(subject, rule.anchors);
  const auto* bytes = reinterpret_cast<const unsigned char*>(subject.data());
  qsizetype next = 0;  // the first start position not yet decided
  for (;;) {
    const qsizetype anchor = anchors.Next(next);
    if (anchor == subject.size()) return ScanEnd::kNoMoreMatches;
    // Allowed starts: the anchor, and the lead bytes right before it.
    qsizetype start = anchor;
    while (start > next && anchor - start < rule.lead && rule.leadBytes[bytes[start - 1]]) --start;
    next = anchor + 1;
    for (; start <= anchor; ++start) {
      const int rc = search.Run(pattern, subject, start, PCRE2_ANCHORED);
      if (rc == PCRE2_ERROR_NOMATCH) continue;
      if (rc < 0) return EndOf(rc);
      const MatchRange match = search.Found();
      if (match.end == match.begin) return ScanEnd::kNoMoreMatches;
      onMatch(match);
      next = match.end;
      break;
    }
  }
}

}  // namespace phone_matcher
