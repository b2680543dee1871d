#include "harvest/visible_text.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/html_entities.h"
#include "text/utf16_lanes.h"

namespace visible_text {
namespace {

// ---------------------------------------------------------------------------------------------
// What each tag name does

enum Flag : uint8_t {
  kBreak = 1,           // a line break where its start or end tag stands
  kGap = 2,             // a space there
  kLink = 4,            // the a tag, whose href may be a telephone link
  kLeavesForeign = 8,   // its start tag ends an svg or math that is still open
  kForeignObject = 16,  // HTML inside svg: no start tag there ends the svg
};

// How the text after the start tag is read.
enum class Content : uint8_t {
  kMarkup,      // tags and text
  kRawHidden,   // up to the end tag, not shown (script, style ...)
  kRawVisible,  // up to the end tag, shown as it stands (xmp)
  kEscapable,   // up to the end tag, shown with its references decoded (title, textarea)
};

// The elements whose contents are not shown, each counted apart so that an end tag closes
// only its own kind. svg and math are foreign: self-closing there, and read by other rules.
enum Hider : uint8_t {
  kNoHider,
  kSvg,
  kMath,
  kTemplate,
  kObject,
  kCanvas,
  kVideo,
  kAudio,
  kDatalist,
  kHiders
};

struct TagRules {
  uint8_t flags = 0;
  Content content = Content::kMarkup;
  Hider hider = kNoHider;
};

// A tag name of up to 16 ASCII characters, lower case, packed into two words; names that are
// longer or hold other characters have no rules.
struct NameKey {
  uint64_t low = 0;
  uint64_t high = 0;
  friend constexpr auto operator<=>(const NameKey&, const NameKey&) = default;
};
constexpr int kLongestName = 16;

constexpr NameKey KeyOf(std::string_view name) {
  NameKey key;
  for (size_t k = 0; k < name.size(); ++k) {
    const uint64_t byte = uint64_t(uint8_t(name[k]));
    if (k < 8) {
      key.low |= byte << (8 * k);
    } else {
      key.high |= byte << (8 * (k - 8));
    }
  }
  return key;
}

struct NamedRules {
  NameKey key;
  TagRules rules;
};

constexpr NamedRules Named(std::string_view name, uint8_t flags, Content content = Content::kMarkup,
                           Hider hider = kNoHider) {
  return {KeyOf(name), {flags, content, hider}};
}

constexpr uint8_t kBlock = kBreak;
constexpr uint8_t kBlockLeaving = kBreak | kLeavesForeign;

constexpr auto kTagTable = [] {
  std::array table{
      // Blocks.
      Named("address", kBlock), Named("article", kBlock), Named("aside", kBlock),
      Named("blockquote", kBlockLeaving), Named("body", kBlockLeaving), Named("br", kBlockLeaving),
      Named("caption", kBlock), Named("center", kBlockLeaving), Named("dd", kBlockLeaving),
      Named("details", kBlock), Named("dialog", kBlock), Named("dir", kBlock),
      Named("div", kBlockLeaving), Named("dl", kBlockLeaving), Named("dt", kBlockLeaving),
      Named("fieldset", kBlock), Named("figcaption", kBlock), Named("figure", kBlock),
      Named("footer", kBlock), Named("form", kBlock), Named("frameset", kBlock),
      Named("h1", kBlockLeaving), Named("h2", kBlockLeaving), Named("h3", kBlockLeaving),
      Named("h4", kBlockLeaving), Named("h5", kBlockLeaving), Named("h6", kBlockLeaving),
      Named("head", kBlockLeaving), Named("header", kBlock), Named("hgroup", kBlock),
      Named("hr", kBlockLeaving), Named("html", kBlock), Named("legend", kBlock),
      Named("li", kBlockLeaving), Named("listing", kBlockLeaving), Named("main", kBlock),
      Named("menu", kBlockLeaving), Named("nav", kBlock), Named("ol", kBlockLeaving),
      Named("optgroup", kBlock), Named("option", kBlock), Named("p", kBlockLeaving),
      Named("pre", kBlockLeaving), Named("section", kBlock), Named("summary", kBlock),
      Named("table", kBlockLeaving), Named("tbody", kBlock), Named("td", kBlock),
      Named("tfoot", kBlock), Named("th", kBlock), Named("thead", kBlock), Named("tr", kBlock),
      Named("ul", kBlockLeaving),
      // Inline tags that end a foreign element; other inline names need no rules.
      Named("b", kLeavesForeign), Named("big", kLeavesForeign), Named("code", kLeavesForeign),
      Named("em", kLeavesForeign), Named("i", kLeavesForeign), Named("meta", kLeavesForeign),
      Named("nobr", kLeavesForeign), Named("ruby", kLeavesForeign), Named("s", kLeavesForeign),
      Named("small", kLeavesForeign), Named("span", kLeavesForeign),
      Named("strike", kLeavesForeign), Named("strong", kLeavesForeign),
      Named("sub", kLeavesForeign), Named("sup", kLeavesForeign), Named("tt", kLeavesForeign),
      Named("u", kLeavesForeign), Named("var", kLeavesForeign), Named("a", kLink),
      // Embedded things.
      Named("img", kGap | kLeavesForeign), Named("embed", kGap | kLeavesForeign),
      Named("input", kGap), Named("select", kGap), Named("button", 0),
      Named("svg", kGap, Content::kMarkup, kSvg), Named("math", kGap, Content::kMarkup, kMath),
      Named("foreignobject", kForeignObject), Named("template", 0, Content::kMarkup, kTemplate),
      Named("object", kGap, Content::kMarkup, kObject),
      Named("canvas", kGap, Content::kMarkup, kCanvas),
      Named("video", kGap, Content::kMarkup, kVideo),
      Named("audio", kGap, Content::kMarkup, kAudio),
      Named("datalist", 0, Content::kMarkup, kDatalist),
      // Text that is no markup.
      Named("script", 0, Content::kRawHidden), Named("style", 0, Content::kRawHidden),
      Named("noscript", 0, Content::kRawHidden), Named("iframe", kGap, Content::kRawHidden),
      Named("noembed", 0, Content::kRawHidden), Named("noframes", 0, Content::kRawHidden),
      Named("xmp", kBlock, Content::kRawVisible), Named("title", kBlock, Content::kEscapable),
      Named("textarea", kGap, Content::kEscapable)};
  return table;
}();

// The rules by name in an open-addressed table of twice as many slots as names or more, so that
// a lookup, of a known name or not, mostly ends at its first slot.
constexpr size_t kRuleSlots = 256;

constexpr size_t SlotOf(NameKey key) {
  return size_t((key.low * 0x9E3779B97F4A7C15u + key.high * 0xC2B2AE3D27D4EB4Fu) >> 56) &
         (kRuleSlots - 1);
}

struct RuleSlot {
  bool used = false;
  NamedRules named;
};

constexpr auto kRuleSlotTable = [] {
  static_assert(kTagTable.size() * 2 <= kRuleSlots);
  std::array<RuleSlot, kRuleSlots> filled{};
  for (const NamedRules& named : kTagTable) {
    size_t slot = SlotOf(named.key);
    while (filled[slot].used) slot = (slot + 1) & (kRuleSlots - 1);
    filled[slot] = {true, named};
  }
  return filled;
}();

TagRules RulesOf(NameKey key) {
  for (size_t slot = SlotOf(key);; slot = (slot + 1) & (kRuleSlots - 1)) {
    const RuleSlot& entry = kRuleSlotTable[slot];
    if (!entry.used) return {};
    if (entry.named.key == key) return entry.named.rules;
  }
}

// The names of the elements whose contents are read up to their end tag.
constexpr std::string_view kRawNames[] = {"script",   "style", "noscript", "iframe",  "noembed",
                                          "noframes", "xmp",   "title",    "textarea"};

std::string_view RawName(NameKey key) {
  for (const std::string_view name : kRawNames) {
    if (KeyOf(name) == key) return name;
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Characters

bool IsHtmlSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

constexpr char16_t kByteOrderMark = 0xFEFF;

// A character of a word: one that the text copies as it stands, whatever is around it.
bool IsWordCharacter(char16_t c) { return c > u'&' && c != u'<' && c != kByteOrderMark; }

using utf16_lanes::HasUnit;
using utf16_lanes::HasUnitBelow;
using utf16_lanes::kLaneHighs;
using utf16_lanes::kLaneOnes;
using utf16_lanes::LoadFour;

bool FourWordCharacters(uint64_t four) {
  return !(HasUnitBelow(four, u'&' + 1) | HasUnit(four, u'<') | HasUnit(four, kByteOrderMark));
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// The target of a telephone link from its href value as the page writes it; null when the
// value is no telephone link.
QString TelephoneTarget(QStringView value) {
  QString url = value.contains(u'&') ? HtmlDecodeTitle(value.toString()) : value.toString();
  url.removeIf([](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; });
  qsizetype begin = 0;
  qsizetype end = url.size();
  while (begin < end && url[begin].unicode() <= u' ') ++begin;
  while (end > begin && url[end - 1].unicode() <= u' ') --end;
  constexpr QStringView kScheme = u"tel:";
  if (end - begin < kScheme.size() ||
      QStringView(url).sliced(begin, kScheme.size()).compare(kScheme, Qt::CaseInsensitive) != 0) {
    return {};
  }
  begin += kScheme.size();
  while (begin < end && url[begin] == u'/') ++begin;
  const QString target = url.sliced(begin, end - begin);
  if (!target.contains(u'%')) return target.trimmed();
  return QString::fromUtf8(QByteArray::fromPercentEncoding(target.toUtf8())).trimmed();
}

// ---------------------------------------------------------------------------------------------
// The pass

class Reader {
 public:
  Reader(QStringView page, char16_t* out, QStringList* links)
      : page_(page), s_(page.utf16()), n_(page.size()), out_(out), links_(links) {}

  qsizetype Run() {
    while (i_ < n_) {
      if (Hidden()) {
        i_ = Next(u'<', i_);
        if (i_ < n_) Markup();
        continue;
      }
      CopyText();
      if (i_ == n_) break;
      if (s_[i_] == u'<') {
        Markup();
      } else {
        const qsizetype end = Next(u'<', i_);
        PutText(HtmlDecodeTitle(page_.sliced(i_, end - i_).toString()));
        i_ = end;
      }
    }
    return k_;
  }

 private:
  enum Separator : uint8_t { kNone, kSpace, kLineBreak };

  bool Hidden() const { return hidden_ > 0; }
  bool InForeign() const { return (open_[kSvg] > 0 || open_[kMath] > 0) && foreignObjects_ == 0; }

  // The first position of unit at or after from; the end of the page when there is none.
  qsizetype Next(char16_t unit, qsizetype from) const {
    const qsizetype at = page_.indexOf(QChar(unit), from);
    return at < 0 ? n_ : at;
  }

  void Separate(Separator separator) { pending_ = std::max(pending_, separator); }

  void Put(char16_t c) {
    if (pending_ != kNone) {
      if (k_ > 0) out_[k_++] = pending_ == kLineBreak ? u'\n' : u' ';
      pending_ = kNone;
    }
    out_[k_++] = c;
  }

  // A unit of text, whitespace collapsed, U+0000 and the byte-order mark dropped.
  void PutUnit(char16_t c) {
    if (IsHtmlSpace(c)) {
      Separate(kSpace);
    } else if (c != 0 && c != kByteOrderMark) {
      Put(c);
    }
  }

  // Copies the text from i_ up to the next "<" or "&" or the end, whitespace collapsed. The
  // characters of words (above "&", but "<" and the byte-order mark) are copied four at a time
  // where four of them follow each other, the rest one by one.
  void CopyText() {
    const char16_t* in = s_ + i_;
    const char16_t* const end = s_ + n_;
    char16_t* o = out_ + k_;
    Separator pending = pending_;
    while (in < end) {
      const char16_t c = *in;
      if (IsWordCharacter(c)) {
        if (pending != kNone) {
          if (o != out_) *o++ = pending == kLineBreak ? u'\n' : u' ';
          pending = kNone;
        }
        *o++ = c;
        ++in;
        while (end - in >= 4) {
          const uint64_t four = LoadFour(in);
          if (!FourWordCharacters(four)) break;
          std::memcpy(o, in, sizeof four);
          o += 4;
          in += 4;
        }
        while (in < end && IsWordCharacter(*in)) *o++ = *in++;
        continue;
      }
      if (c == u'<' || c == u'&') break;
      ++in;
      if (IsHtmlSpace(c)) {
        pending = std::max(pending, kSpace);
      } else if (c != 0 && c != kByteOrderMark) {  // "!" to "%", control characters
        if (pending != kNone) {
          if (o != out_) *o++ = pending == kLineBreak ? u'\n' : u' ';
          pending = kNone;
        }
        *o++ = c;
      }
    }
    i_ = in - s_;
    k_ = o - out_;
    pending_ = pending;
  }

  void PutText(QStringView text) {
    for (const QChar c : text) PutUnit(c.unicode());
  }

  // At a "<": a tag, a comment or other markup, or a "<" of the text.
  void Markup() {
    const qsizetype at = i_;
    const char16_t next = at + 1 < n_ ? s_[at + 1] : 0;
    if (at + 1 < n_ && IsAsciiLetter(next)) {
      StartTag();
    } else if (next == u'/' && at + 2 < n_) {
      if (IsAsciiLetter(s_[at + 2])) {
        EndTag();
      } else if (s_[at + 2] == u'>') {
        i_ = at + 3;
      } else {
        SkipPast(u'>', at + 2);
      }
    } else if (next == u'!' && at + 1 < n_) {
      Declaration();
    } else if (next == u'?' && at + 1 < n_) {
      SkipPast(u'>', at + 2);
    } else {
      // "<" before another character, or "<" and "</" at the end of the page.
      if (!Hidden()) Put(u'<');
      ++i_;
    }
  }

  void SkipPast(char16_t unit, qsizetype from) {
    const qsizetype at = Next(unit, from);
    i_ = at < n_ ? at + 1 : n_;
  }

  // At "<!": a comment, CDATA inside svg or math, or anything else up to the first ">".
  void Declaration() {
    const qsizetype body = i_ + 2;
    const auto startsWith = [&](qsizetype from, std::u16string_view text) {
      return n_ - from >= qsizetype(text.size()) && std::equal(text.begin(), text.end(), s_ + from);
    };
    if (startsWith(body, u"--")) {
      SkipComment(body + 2);
    } else if (InForeign() && startsWith(body, u"[CDATA[")) {
      const qsizetype end = page_.indexOf(u"]]>", body + 7);
      i_ = end < 0 ? n_ : end + 3;
    } else {
      SkipPast(u'>', body);
    }
  }

  // A comment whose text starts at from.
  void SkipComment(qsizetype from) {
    if (from < n_ && s_[from] == u'>') {
      i_ = from + 1;
      return;
    }
    if (from + 1 < n_ && s_[from] == u'-' && s_[from + 1] == u'>') {
      i_ = from + 2;
      return;
    }
    for (qsizetype dashes = from;; ++dashes) {
      dashes = page_.indexOf(u"--", dashes);
      if (dashes < 0) {
        i_ = n_;
        return;
      }
      if (dashes + 2 < n_ && s_[dashes + 2] == u'>') {
        i_ = dashes + 3;
        return;
      }
      if (dashes + 3 < n_ && s_[dashes + 2] == u'!' && s_[dashes + 3] == u'>') {
        i_ = dashes + 4;
        return;
      }
    }
  }

  // A tag's name from i_ on, read up to a space, "/" or ">".
  NameKey ReadName() {
    NameKey key;
    int length = 0;
    bool known = true;
    for (; i_ < n_; ++i_) {
      const char16_t c = s_[i_];
      if (IsHtmlSpace(c) || c == u'/' || c == u'>') break;
      if (c >= 0x80 || c == 0 || length >= kLongestName) {
        known = false;
        continue;
      }
      const uint64_t byte = AsciiLower(c);
      if (length < 8) {
        key.low |= byte << (8 * length);
      } else {
        key.high |= byte << (8 * (length - 8));
      }
      ++length;
    }
    return known ? key : NameKey{~uint64_t(0), ~uint64_t(0)};
  }

  struct Attributes {
    bool complete = false;  // the tag's ">" was found
    bool selfClosing = false;
    bool hasHref = false;
    QStringView href;
  };

  // The attributes from i_ on, read as a browser reads them, up to and past the tag's ">".
  // The first href value is kept when wantHref.
  Attributes ReadAttributes(bool wantHref) {
    Attributes attributes;
    const auto skipSpaces = [&] {
      while (i_ < n_ && IsHtmlSpace(s_[i_])) ++i_;
      return i_ < n_;
    };
    for (;;) {
      if (!skipSpaces()) return attributes;
      if (s_[i_] == u'>') {
        ++i_;
        attributes.complete = true;
        return attributes;
      }
      if (s_[i_] == u'/') {
        if (i_ + 1 < n_ && s_[i_ + 1] == u'>') {
          i_ += 2;
          attributes.complete = attributes.selfClosing = true;
          return attributes;
        }
        ++i_;
        continue;
      }
      // A name: its first character whatever it is ("=" too), then up to a space, "/", ">"
      // or "=".
      const qsizetype nameStart = i_++;
      while (i_ < n_ && !IsHtmlSpace(s_[i_]) && s_[i_] != u'/' && s_[i_] != u'>' &&
             s_[i_] != u'=') {
        ++i_;
      }
      // The first href counts, with or without a value, as a browser drops the later ones.
      const bool isHref =
          wantHref && !attributes.hasHref &&
          page_.sliced(nameStart, i_ - nameStart).compare(u"href", Qt::CaseInsensitive) == 0;
      if (isHref) {
        attributes.hasHref = true;
        attributes.href = {};
      }
      if (!skipSpaces()) return attributes;
      if (s_[i_] != u'=') continue;
      ++i_;
      if (!skipSpaces()) return attributes;
      QStringView value;
      const char16_t quote = s_[i_];
      if (quote == u'"' || quote == u'\'') {
        const qsizetype close = Next(quote, i_ + 1);
        if (close == n_) {
          i_ = n_;
          return attributes;
        }
        value = page_.sliced(i_ + 1, close - i_ - 1);
        i_ = close + 1;
      } else if (quote != u'>') {
        const qsizetype valueStart = i_;
        while (i_ < n_ && !IsHtmlSpace(s_[i_]) && s_[i_] != u'>') ++i_;
        value = page_.sliced(valueStart, i_ - valueStart);
      }
      if (isHref) attributes.href = value;
    }
  }

  void StartTag() {
    ++i_;
    const NameKey name = ReadName();
    const TagRules rules = RulesOf(name);
    const Attributes attributes = ReadAttributes(rules.flags & kLink);
    if (!attributes.complete) {
      i_ = n_;  // a tag cut off by the end of the page is dropped
      return;
    }
    if (attributes.hasHref) {
      const QString target = TelephoneTarget(attributes.href);
      if (!target.isEmpty()) links_->append(target);
    }
    if (InForeign() && (rules.flags & kLeavesForeign)) LeaveForeign();
    const bool opens =
        !attributes.selfClosing || (!InForeign() && rules.hider != kSvg && rules.hider != kMath);
    if (!Hidden()) SeparateFor(rules);
    if ((rules.flags & kForeignObject) && open_[kSvg] > 0 && opens) ++foreignObjects_;
    if (rules.hider != kNoHider && opens) {
      ++open_[rules.hider];
      ++hidden_;
    }
    if (rules.content != Content::kMarkup && !InForeign()) {
      ReadUpToEndTag(name, rules.content);
    }
  }

  void EndTag() {
    i_ += 2;
    const NameKey name = ReadName();
    const TagRules rules = RulesOf(name);
    if (!ReadAttributes(false).complete) {
      i_ = n_;
      return;
    }
    // "</br>" and "</p>" end svg and math as their start tags do.
    if (InForeign() && (name == KeyOf("br") || name == KeyOf("p"))) LeaveForeign();
    if ((rules.flags & kForeignObject) && foreignObjects_ > 0) --foreignObjects_;
    if (rules.hider != kNoHider && open_[rules.hider] > 0) {
      --open_[rules.hider];
      --hidden_;
    }
    if (!Hidden()) SeparateFor(rules);
  }

  // An element of the text inside svg or math ends every svg and math still open, as a browser
  // ends those that were never closed.
  void LeaveForeign() {
    hidden_ -= open_[kSvg] + open_[kMath];
    open_[kSvg] = open_[kMath] = 0;
    foreignObjects_ = 0;
  }

  void SeparateFor(const TagRules& rules) {
    if (rules.flags & kBreak) {
      Separate(kLineBreak);
    } else if (rules.flags & kGap) {
      Separate(kSpace);
    }
  }

  // The contents of a raw text element, from i_ to its end tag ("</" and its name in any letter
  // case, then a space, "/" or ">"), which is left for the main loop; to the end of the page
  // when there is none.
  void ReadUpToEndTag(NameKey key, Content content) {
    const std::string_view name = RawName(key);
    const qsizetype start = i_;
    qsizetype end = n_;
    for (qsizetype at = start; (at = Next(u'<', at)) < n_; ++at) {
      const qsizetype after = at + 2 + qsizetype(name.size());
      if (after >= n_) break;
      if (s_[at + 1] != u'/') continue;
      bool same = true;
      for (size_t k = 0; k < name.size() && same; ++k)
        same = AsciiLower(s_[at + 2 + k]) == char16_t(name[k]);
      if (same && (IsHtmlSpace(s_[after]) || s_[after] == u'/' || s_[after] == u'>')) {
        end = at;
        break;
      }
    }
    i_ = end;
    if (Hidden() || content == Content::kRawHidden) return;
    const QStringView text = page_.sliced(start, end - start);
    if (content == Content::kEscapable && text.contains(u'&')) {
      PutText(HtmlDecodeTitle(text.toString()));
    } else {
      PutText(text);
    }
  }

  const QStringView page_;
  const char16_t* const s_;
  const qsizetype n_;
  char16_t* const out_;
  QStringList* const links_;
  qsizetype i_ = 0;
  qsizetype k_ = 0;
  Separator pending_ = kNone;
  std::array<int, kHiders> open_{};  // open elements of each hider
  int hidden_ = 0;                   // their sum
  int foreignObjects_ = 0;           // open foreignObject elements inside svg
};

}  // namespace

qsizetype ReadInto(QStringView page, char16_t* out, QStringList* telephoneLinks) {
  return Reader(page, out, telephoneLinks).Run();
}

VisibleText Read(QStringView page) {
  VisibleText visible;
  visible.text.resize(page.size());
  visible.text.truncate(
      ReadInto(page, reinterpret_cast<char16_t*>(visible.text.data()), &visible.telephoneLinks));
  return visible;
}

}  // namespace visible_text
