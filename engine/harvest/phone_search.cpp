#include "harvest/phone_search.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <iterator>

#include "harvest/area_codes.h"
#include "harvest/phone_matcher.h"
#include "harvest/phone_numbers.h"
#include "harvest/visible_text.h"
#include "text/codepage.h"
#include "text/text_search.h"
#include "text/utf16_lanes.h"

namespace {

// The cleaning works in place on one buffer: every step writes no more than it has read.

using utf16_lanes::HasUnit;
using utf16_lanes::HasUnitBelow;
using utf16_lanes::kLaneHighs;
using utf16_lanes::kLaneOnes;
using utf16_lanes::LoadFour;

// First position of needle in text at or after from, or -1. The needles of the cleaning start
// with "<", ">" or "-", which most words of a page do not hold.
qsizetype Find(QStringView text, QStringView needle, qsizetype from) {
  const char16_t* const s = text.utf16();
  const qsizetype last = text.size() - needle.size();  // the last possible start
  const char16_t* const n = needle.utf16();
  const qsizetype length = needle.size();
  const auto matchesAt = [&](qsizetype i) {
    for (qsizetype k = 0; k < length; ++k) {
      if (s[i + k] != n[k]) return false;
    }
    return true;
  };
  qsizetype i = from;
  for (; i + 3 <= last; i += 4) {
    if (!HasUnit(LoadFour(s + i), n[0])) continue;
    for (qsizetype k = i; k < i + 4; ++k) {
      if (matchesAt(k)) return k;
    }
  }
  for (; i <= last; ++i) {
    if (matchesAt(i)) return i;
  }
  return -1;
}

// The blocks that the cleaning cuts, in the order it cuts them. A block's open can only occur
// if its sign (the open without a final ">") occurs in the text after the first step: a cut
// keeps a ">", so no text without ">", such as a sign, can newly form across it.
struct Block {
  QStringView open;
  QStringView close;
  QStringView sign;
};
constexpr Block kBlocks[] = {
    {u"<script", u"</script>", u"<script"}, {u"<noscript", u"</noscript>", u"<noscript"},
    {u"<style>", u"</style>", u"<style"},   {u"<object", u"</object>", u"<object"},
    {u"<input", u">", u"<input"},
};
constexpr QStringView kCommentOpen = u"<!--";
constexpr unsigned kCommentSign = 1u << std::size(kBlocks);  // after the blocks' bits

struct Copied {
  qsizetype size = 0;
  unsigned signs = 0;  // bit i: the sign of kBlocks[i] occurs; kCommentSign: "<!--" occurs
};

// Copies text into out with every "<br>" turned into one space and every CR, LF and tab into a
// space, and notes which signs occur in the copy. A "<br>" and a sign never share their "<",
// and the spaces come from characters that no sign holds, so the signs are those of text.
Copied CopyWithSpacesForBreaks(QStringView text, char16_t* out) {
  const char16_t* in = text.utf16();
  const qsizetype n = text.size();
  const auto startsAt = [&](qsizetype i, QStringView s) {
    if (n - i < s.size()) return false;
    for (qsizetype j = 1; j < s.size(); ++j) {  // the "<" is known
      if (in[i + j] != s[j]) return false;
    }
    return true;
  };
  Copied copied;
  qsizetype i = 0;
  qsizetype& k = copied.size;
  while (i < n) {
    if (i + 4 <= n) {
      const uint64_t four = LoadFour(in + i);
      if (!HasUnit(four, u'<') && !HasUnitBelow(four, u'\r' + 1)) {
        std::memcpy(out + k, in + i, sizeof four);
        i += 4;
        k += 4;
        continue;
      }
    }
    const char16_t c = in[i];
    if (c == u'<') {
      if (startsAt(i, u"<br>")) {
        out[k++] = u' ';
        i += 4;
        continue;
      }
      for (size_t b = 0; b < std::size(kBlocks); ++b) {
        if (!(copied.signs & (1u << b)) && startsAt(i, kBlocks[b].sign)) copied.signs |= 1u << b;
      }
      if (!(copied.signs & kCommentSign) && startsAt(i, kCommentOpen)) {
        copied.signs |= kCommentSign;
      }
    }
    out[k++] = c == u'\r' || c == u'\n' || c == u'\t' ? u' ' : c;
    ++i;
  }
  return copied;
}

// Cuts every block from open up to, but not including, the last character of the first close
// at or after it, in one pass, with the result of cutting one block at a time and searching
// again from the start of the text after each cut. The cut keeps a ">" and no open holds ">"
// other than as its last character, so the only open that a cut can create is one that ends at
// the kept ">" ("<style" before the cut, ">" after it): that one comes first and is cut next.
// Any other first open after a cut lies beyond it. Shortens *size and returns true when
// anything was cut.
bool CutBlocks(char16_t* text, qsizetype* size, QStringView open, QStringView close) {
  const QStringView original(text, *size);  // read only beyond the part already written
  qsizetype start = Find(original, open, 0);
  if (start < 0) return false;
  qsizetype end = Find(original, close, start);
  if (end < 0) return false;
  const bool keptCharEndsOpen = open.back() == close.back();
  const QStringView openHead = open.chopped(1);
  qsizetype written = 0;  // the result so far, at the start of the buffer
  qsizetype kept = 0;     // original text before this position is written or cut
  const auto keep = [&](qsizetype until) {
    std::memmove(text + written, text + kept, size_t(until - kept) * sizeof(char16_t));
    written += until - kept;
  };
  for (;;) {
    keep(start);
    kept = end + close.size() - 1;
    if (keptCharEndsOpen && QStringView(text, written).endsWith(openHead)) {
      // The close cannot begin inside the open, so it is the first one from the kept ">" on.
      end = Find(original, close, kept);
      if (end < 0) break;
      written -= openHead.size();
      start = kept;
      continue;
    }
    start = Find(original, open, kept);
    if (start < 0) break;
    end = Find(original, close, start);
    if (end < 0) break;
  }
  keep(*size);
  *size = written;
  return true;
}

// Cleans page into buffer, which must hold page.size() units; returns the cleaned text, a part
// of buffer.
QStringView CleanInto(QStringView page, char16_t* buffer) {
  const Copied copied = CopyWithSpacesForBreaks(page, buffer);
  qsizetype size = copied.size;
  // Each block cut is followed by a trim of the whole text; a cut never touches the leading or
  // trailing whitespace (it starts at "<" and keeps a ">"), so one trim after all cuts is the same.
  bool cut = false;
  for (size_t b = 0; b < std::size(kBlocks); ++b) {
    if (copied.signs & (1u << b))
      cut |= CutBlocks(buffer, &size, kBlocks[b].open, kBlocks[b].close);
  }
  // Only the first comment goes, and only when it is closed.
  const QStringView text(buffer, size);
  const qsizetype comment = copied.signs & kCommentSign ? Find(text, kCommentOpen, 0) : -1;
  if (comment >= 0) {
    const qsizetype end = Find(text, u"-->", comment);
    if (end >= 0) {
      const qsizetype after = end + 3;
      std::memmove(buffer + comment, buffer + after, size_t(size - after) * sizeof(char16_t));
      size -= after - comment;
      cut = true;
    }
  }
  const QStringView cleaned(buffer, size);
  return cut ? text::TrimView(cleaned) : cleaned;
}

// UTF-8 of text at out, which must hold 3 bytes per unit; returns the end of what was written.
// A surrogate without its other half becomes U+FFFD. Four units of ASCII, or of ASCII and
// Cyrillic (below U+0800, one or two bytes each), are written without a branch per unit.
char* EncodeUtf8(QStringView text, char* out) {
  const char16_t* in = text.utf16();
  const char16_t* const end = in + text.size();
  auto* o = reinterpret_cast<unsigned char*>(out);
  // Writes a unit below U+0800 in one or two bytes, choosing by arithmetic rather than by a
  // branch that text switching between Latin and Cyrillic would keep mispredicting.
  const auto putBelow800 = [&o](uint32_t c) {
    const uint32_t two = c >= 0x80;  // 1 for a two-byte unit
    const uint32_t mask = 0u - two;
    o[0] = static_cast<unsigned char>((c & ~mask) | ((0xC0 | (c >> 6)) & mask));
    o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    o += 1 + two;
  };
  while (in < end) {
    if (end - in >= 4) {
      const uint64_t four = LoadFour(in);
      if ((four & 0xFF80FF80FF80FF80) == 0) {
        for (int k = 0; k < 4; ++k) o[k] = static_cast<unsigned char>(in[k]);
        in += 4;
        o += 4;
        continue;
      }
      if ((four & 0xF800F800F800F800) == 0) {
        for (int k = 0; k < 4; ++k) putBelow800(in[k]);
        in += 4;
        continue;
      }
    }
    const char32_t c = *in++;
    if (c < 0x800) {
      putBelow800(c);
    } else if (c < 0xD800 || c > 0xDFFF) {
      o[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
      o[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      o[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      o += 3;
    } else if (c < 0xDC00 && in < end && *in >= 0xDC00 && *in <= 0xDFFF) {
      const char32_t full = 0x10000 + ((c - 0xD800) << 10) + (*in++ - 0xDC00);
      o[0] = static_cast<unsigned char>(0xF0 | (full >> 18));
      o[1] = static_cast<unsigned char>(0x80 | ((full >> 12) & 0x3F));
      o[2] = static_cast<unsigned char>(0x80 | ((full >> 6) & 0x3F));
      o[3] = static_cast<unsigned char>(0x80 | (full & 0x3F));
      o += 4;  // two units, four bytes: within the three bytes a unit may take
    } else {
      o[0] = 0xEF;
      o[1] = 0xBF;
      o[2] = 0xBD;
      o += 3;
    }
  }
  return reinterpret_cast<char*>(o);
}

// The working memory of a search. Each thread keeps one set between its searches, so that a
// page's worth of memory is not taken from the system and given back for every page; a search
// takes the set for its duration, and one nested in it (from the log) starts with empty buffers.
struct Buffers {
  QString text;
  QString visibleText;  // the wide search's
  QStringList telephoneLinks;
};

class ThreadBuffers {
 public:
  ThreadBuffers() : buffers_(std::move(Kept())) {}
  ~ThreadBuffers() { Kept() = std::move(buffers_); }
  ThreadBuffers(const ThreadBuffers&) = delete;
  ThreadBuffers& operator=(const ThreadBuffers&) = delete;
  Buffers* operator->() { return &buffers_; }
  Buffers& operator*() { return buffers_; }

 private:
  static Buffers& Kept() {
    thread_local Buffers kept;
    return kept;
  }
  Buffers buffers_;
};

// The phone a match gives: no-break spaces turned into spaces, then trimmed, so that one
// before the number does not stay as a leading space. A null string when it holds fewer than
// five digits: the patterns also match a lone "+7" or "8" (a "tel:" link whose number goes on
// with a parenthesis), which is no number.
QString PhoneOfMatch(const QString& matched) {
  constexpr int kFewestDigits = 5;
  QString phone = matched;
  phone.replace(QChar(0x00A0), u' ');
  phone = text::Trim(phone);
  const auto digits = std::count_if(phone.cbegin(), phone.cend(), [](QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
  });
  return digits < kFewestDigits ? QString() : phone;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A match that ends with a digit where the text goes on with one is the head of a longer number
// ("+37529173961" of "+375291739617"): a wrong number that looks right.
bool CutFromALongerNumber(QByteArrayView subject, phone_matcher::MatchRange match) {
  return match.end < subject.size() && IsAsciiDigit(subject[match.end - 1]) &&
         IsAsciiDigit(subject[match.end]);
}

// The written form of a number of the wide search: a comma or bar in it ("8-843-215-48-88,
// доб. 12") would split it in a joined list, so each becomes a space, and the spaces that meet
// are one.
QString WithoutListSeparators(const QString& written) {
  QString out;
  out.reserve(written.size());
  for (const QChar c : written) {
    const bool separator = c == u',' || c == u'|';
    if (separator || c == u' ') {
      if (!out.endsWith(u' ')) out += u' ';
    } else {
      out += c;
    }
  }
  return text::Trim(out);
}

// The longest visible text whose memory a thread keeps for the next page (2 MB); a longer page
// takes its own, so that a few huge pages do not hold memory in every thread.
constexpr qsizetype kKeptVisibleText = qsizetype(1) << 20;

// Reads what a reader sees of page into buffers: its visible text, which it returns, and the
// targets of its telephone links.
QStringView ReadVisibleText(QStringView page, Buffers& buffers) {
  buffers.visibleText.resize(page.size());
  buffers.telephoneLinks.clear();
  const qsizetype length = visible_text::ReadInto(
      page, reinterpret_cast<char16_t*>(buffers.visibleText.data()), &buffers.telephoneLinks);
  return QStringView(buffers.visibleText).first(length);
}

void ReleaseVisibleText(Buffers& buffers) {
  if (buffers.visibleText.capacity() > kKeptVisibleText) buffers.visibleText = QString();
}

// A number of the search for every written form.
struct WideNumber {
  QString written;  // as the text writes it
  QString e164;     // "" for a local number that its page gives no code
  QString extension;
  bool local = false;  // written without its area code
};

// The numbers of the search for every written form: those of the page's visible text, the
// local numbers among them in their places, then those of its telephone links, each link read
// on its own.
std::vector<WideNumber> NumbersInEveryForm(QStringView visibleText, const QStringList& links) {
  const std::vector<phone_numbers::WrittenNumber> written =
      phone_numbers::FindWrittenNumbers(visibleText);
  const std::vector<LocalNumber> local = FindLocalNumbers(visibleText, written);
  std::vector<WideNumber> found;
  found.reserve(written.size() + local.size());
  auto nextLocal = local.begin();
  for (const phone_numbers::WrittenNumber& number : written) {
    for (; nextLocal != local.end() && nextLocal->begin < number.begin; ++nextLocal) {
      found.push_back({nextLocal->written, nextLocal->e164, QString(), true});
    }
    found.push_back({number.written, number.e164, number.extension});
  }
  for (; nextLocal != local.end(); ++nextLocal) {
    found.push_back({nextLocal->written, nextLocal->e164, QString(), true});
  }
  for (const QString& link : links) {
    for (const phone_numbers::WrittenNumber& number : phone_numbers::FindWrittenNumbers(link)) {
      found.push_back({number.written, number.e164, number.extension});
    }
  }
  return found;
}

// A match of the patterns, kept until the search for every form tells whether a reader sees it.
struct PatternMatch {
  QString matched;  // as matched, for the log
  QString phone;    // as listed
};

// The digits of a phone, with a "+" before them when it begins with one.
QString DigitKey(QStringView phone) {
  QString key;
  if (!phone.isEmpty() && phone[0] == u'+') key += u'+';
  for (const QChar c : phone) {
    if (c.unicode() >= u'0' && c.unicode() <= u'9') key += c;
  }
  return key;
}

// A character that may part the digits of a number as written.
bool IsDigitSeparator(QChar c) {
  return c == u' ' || c == u'\u00A0' || c == u'-' || c == u'(' || c == u')' || c == u'.' ||
         c == u'/' || (c.unicode() >= 0x2010 && c.unicode() <= 0x2015);
}

// Which of wanted (DigitKey forms) the text shows as a run of digits and the separators of a
// number: the run's digits from the start of one of its groups up to the end of one, with a
// "+" before them when the key has one, and no word around that makes them a requisite or an
// amount (phone_numbers::NamedAsNoNumber). One pass over the text; every group start is read up
// to the longest key's length.
QSet<QString> ShownDigitKeys(QStringView text, const QSet<QString>& wanted) {
  qsizetype longest = 0;
  for (const QString& key : wanted) longest = std::max(longest, key.size());
  const auto isDigit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
  QSet<QString> shown;
  QString digits;
  QString plused;
  for (qsizetype start = 0; start < text.size(); ++start) {
    if (!isDigit(text[start]) || (start > 0 && isDigit(text[start - 1]))) continue;
    qsizetype before = start;
    while (before > 0 && before > start - 3 &&
           (text[before - 1] == u' ' || text[before - 1] == u'('))
      --before;
    const bool plus = before > 0 && text[before - 1] == u'+';
    digits.clear();
    qsizetype i = start;
    while (i < text.size() && digits.size() < longest) {
      digits += text[i++];
      const bool groupEnds = i == text.size() || !isDigit(text[i]);
      if (groupEnds) {
        if (wanted.contains(digits) && !phone_numbers::NamedAsNoNumber(text, start, i)) {
          shown.insert(digits);
        }
        if (plus) {
          plused = u'+' + digits;
          if (wanted.contains(plused) && !phone_numbers::NamedAsNoNumber(text, before - 1, i)) {
            shown.insert(plused);
          }
        }
        int separators = 0;
        while (i < text.size() && separators < 3 && IsDigitSeparator(text[i])) {
          ++i;
          ++separators;
        }
        if (i == text.size() || !isDigit(text[i])) break;
      }
    }
  }
  return shown;
}

// The numbers of the search for every form written with a plus apart before the rest ("+ 7
// (3532) 44-15-12"), by that rest and their E.164 form: a pattern that matched the rest alone
// takes the form with the plus.
QHash<QString, QString> FormsWithPlusApart(const std::vector<WideNumber>& wide) {
  QHash<QString, QString> forms;
  for (const WideNumber& number : wide) {
    if (number.local || !number.written.startsWith(u'+')) continue;
    const QString written = PhoneOfMatch(number.written);
    qsizetype i = 1;
    while (i < written.size() && written[i].isSpace()) ++i;
    if (i == 1 || i == written.size()) continue;
    const QString key = written.sliced(i) + u'\n' + number.e164;
    if (!forms.contains(key)) forms.insert(key, number.written);
  }
  return forms;
}

// Lists the patterns' matches that a reader sees (the page's visible text or its telephone
// links give a number of the same E.164 form, or, for a match with none, its digits), in their
// order; each is logged as the patterns log it.
void AppendPatternNumbersAReaderSees(const std::vector<PatternMatch>& matches,
                                     const std::vector<WideNumber>& wide, QStringView visibleText,
                                     PhoneList& list, const PhoneLog& log, const QString& pageUrl) {
  QSet<QString> seen;
  for (const WideNumber& number : wide) {
    if (!number.local) seen.insert(number.e164);
  }
  std::vector<QString> forms;
  forms.reserve(matches.size());
  QSet<QString> wantedDigits;
  for (const PatternMatch& match : matches) {
    forms.push_back(phone_numbers::E164(match.phone));
    if (forms.back().isEmpty()) wantedDigits.insert(DigitKey(match.phone));
  }
  const QSet<QString> shownDigits =
      wantedDigits.isEmpty() ? QSet<QString>() : ShownDigitKeys(visibleText, wantedDigits);
  const QHash<QString, QString> withPlusApart = FormsWithPlusApart(wide);
  for (size_t k = 0; k < matches.size(); ++k) {
    const PatternMatch& match = matches[k];
    const QString& e164 = forms[k];
    QString written = match.phone;
    QString logged = match.matched;
    if (e164.isEmpty()) {
      if (!shownDigits.contains(DigitKey(match.phone))) continue;
    } else {
      if (!seen.contains(e164)) continue;
      const auto withPlus = withPlusApart.constFind(match.phone + u'\n' + e164);
      if (withPlus != withPlusApart.cend()) {
        written = WithoutListSeparators(PhoneOfMatch(*withPlus));
        logged = *withPlus;
      }
    }
    log(logged);
    if (HoldsWritten(list, written)) continue;
    list.append({written, e164, QString(), pageUrl, FoundNumber::How::kPattern});
  }
}

// Adds the numbers of the search for every written form that the list holds in no form yet: a
// number with an E.164 form once under it, a local number without one once as written.
void AppendNumbersInEveryForm(const std::vector<WideNumber>& found, PhoneList& list,
                              const PhoneLog& log, const QString& pageUrl) {
  if (found.empty()) return;
  QSet<QString> listed;
  for (const FoundNumber& number : list) {
    if (!number.e164.isEmpty()) listed.insert(number.e164);
  }
  for (const WideNumber& number : found) {
    log(number.written);
    if (!number.e164.isEmpty()) {
      if (listed.contains(number.e164)) continue;
      listed.insert(number.e164);
    }
    const QString phone = PhoneOfMatch(number.written);
    if (phone.isNull()) continue;
    const QString written = WithoutListSeparators(phone);
    if (HoldsWritten(list, written)) continue;
    list.append({written, number.e164, number.extension, pageUrl, FoundNumber::How::kWideSearch,
                 number.local && !number.e164.isEmpty()});
  }
}

}  // namespace

QString PrepareTextForSearch(const QString& text) {
  QString buffer(text.size(), Qt::Uninitialized);
  const QStringView cleaned = CleanInto(text, reinterpret_cast<char16_t*>(buffer.data()));
  const qsizetype lead = cleaned.data() - buffer.constData();
  buffer.truncate(lead + cleaned.size());
  buffer.remove(0, lead);
  return buffer;
}

PhoneList FindPhones(const QString& page, PhoneList numbers, const PhoneLog& log,
                     NumberSearch search, const QString& pageUrl) {
  const QStringView kept = QStringView(page).last(std::min(page.size(), kSearchedCharacters));
  ThreadBuffers buffers;
  buffers->text.resize(kept.size());
  const QStringView searchText = CleanInto(kept, reinterpret_cast<char16_t*>(buffers->text.data()));
  const QByteArray subject = codepage::ToCp1251(searchText);

  // With every form, the patterns' matches wait for what a reader sees of the page.
  std::vector<PatternMatch> matches;
  const phone_matcher::OnMatch onMatch = [&](phone_matcher::MatchRange match) {
    if (CutFromALongerNumber(subject, match)) return;
    const QString matched =
        codepage::FromCp1251(QByteArrayView(subject).sliced(match.begin, match.end - match.begin));
    const QString phone = PhoneOfMatch(matched);
    if (phone.isNull()) return;
    if (search == NumberSearch::kAllForms) {
      matches.push_back({matched, phone});
      return;
    }
    log(matched);
    if (HoldsWritten(numbers, phone)) return;
    numbers.append(
        {phone, phone_numbers::E164(phone), QString(), pageUrl, FoundNumber::How::kPattern});
  };
  // The patterns are searched from the bytes their matches can start with (a "(" or the "8" and
  // "+" of a number) rather than from every whitespace and digit; the matches are the same.
  for (int i = 0; i < 4; ++i) {
    phone_matcher::ScanFromAnchors(phone_matcher::PhonePattern(i), subject,
                                   phone_matcher::PhoneStartRule(i), onMatch);
  }
  if (search == NumberSearch::kAllForms) {
    const QStringView visibleText = ReadVisibleText(page, *buffers);
    const std::vector<WideNumber> wide = NumbersInEveryForm(visibleText, buffers->telephoneLinks);
    AppendPatternNumbersAReaderSees(matches, wide, visibleText, numbers, log, pageUrl);
    ReleaseVisibleText(*buffers);
    AppendNumbersInEveryForm(wide, numbers, log, pageUrl);
  }
  return numbers;
}

void PrepareSearch(NumberSearch search) {
  static const QString kSample = QStringLiteral("<p>Тел.: +7 (495) 123-45-67, 8 (3532) 44-15-12</p>");
  FindPhones(kSample, {}, [](const QString&) {}, search);
}

QByteArray SearchTextUtf8(const QString& page) {
  const QStringView kept = QStringView(page).last(std::min(page.size(), kSearchedCharacters));
  ThreadBuffers buffers;
  buffers->text.resize(kept.size());
  const QStringView searchText = CleanInto(kept, reinterpret_cast<char16_t*>(buffers->text.data()));
  QByteArray utf8(3 * searchText.size(), Qt::Uninitialized);
  utf8.truncate(EncodeUtf8(searchText, utf8.data()) - utf8.constData());
  return utf8;
}
