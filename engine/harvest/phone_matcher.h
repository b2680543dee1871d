#pragma once
// The matcher of the phone search: PCRE2 (8-bit, no JIT) over Windows-1251 bytes, with the
// tool's own character tables and limits, and the four telephone patterns.
//
// In these tables \d is the ten ASCII digits and the bytes 0xB2, 0xB3, 0xB9 (І, і, №), and \s is
// tab, LF, VT, FF, CR, space and the bytes 0x85, 0xA0 (…, no-break space); no other byte, inside
// character classes or out. Every search stops at 10000 match steps per start position or a
// backtracking depth of 1000.

#include <QByteArrayView>
#include <array>
#include <functional>
#include <memory>
#include <string_view>

struct pcre2_real_code_8;

namespace phone_matcher {

// A pattern compiled with no options over the tool's character tables.
class Pattern {
 public:
  // Throws HarvestError when the pattern does not compile.
  explicit Pattern(std::string_view source);
  const pcre2_real_code_8* code() const { return code_.get(); }

 private:
  struct Free {
    void operator()(pcre2_real_code_8* code) const;
  };
  std::unique_ptr<pcre2_real_code_8, Free> code_;
};

// The four telephone patterns, in the order the search runs them.
inline constexpr std::array<std::string_view, 4> kPhonePatterns = {
    R"re(([0-9\+]{0,3})\s?\(([0-9]{1,6})\)\s?([0-9\- ]{5,9}))re",
    R"re(((8|\+7)[\- ]?)(\(?9\d{2}\)?[\- ]?)[\d\- ]{7,10})re",
    R"re(\+\d[\s\-]?\d{3}[\s\-]?\d{3}[\s\-]?\d{2}[\s\-]?\d{2})re",
    R"re((?<=["][t][e][l][:])(8|\+7)[\d\- ]*(?=[\s\S"]))re",
};

// Pattern i of kPhonePatterns, compiled once per process and shared by all threads.
const Pattern& PhonePattern(int i);

// A match: the bytes [begin, end) of the subject.
struct MatchRange {
  qsizetype begin = 0;
  qsizetype end = 0;
  friend bool operator==(const MatchRange&, const MatchRange&) = default;
};

// Why a scan ended: no further match, or a search stopped at the match or depth limit.
enum class ScanEnd { kNoMoreMatches, kLimitReached };

using OnMatch = std::function<void(MatchRange)>;

// Searches from offset 0 and again from the end of each match, handing every match to onMatch,
// until a search finds nothing or stops at a limit. A search sees the whole subject, so a
// look-behind reads bytes before its start offset.
ScanEnd Scan(const Pattern& pattern, QByteArrayView subject, const OnMatch& onMatch);

// Where the matches of a pattern can start: every match begins with at most `lead` bytes of
// `leadBytes` and then one of the `anchors` bytes, and no anchor is a lead byte.
struct StartRule {
  std::string_view anchors;  // one to four bytes
  int lead = 0;
  std::array<bool, 256> leadBytes{};
};

// The start rule of phone pattern i: a "(" after up to four digits, "+" or whitespace for the
// first; "8" or "+" for the second and fourth; "+" for the third.
const StartRule& PhoneStartRule(int i);

// The same matches, in the same order and with the same end, as Scan, for a pattern that keeps
// to rule and fails quickly, never at a limit, where rule allows no start: only the start
// positions that rule allows are tried, each as an anchored search, and the anchors are found
// with memchr. Much faster than Scan when whitespace or digits can start a match.
ScanEnd ScanFromAnchors(const Pattern& pattern, QByteArrayView subject, const StartRule& rule,
                        const OnMatch& onMatch);

}  // namespace phone_matcher
