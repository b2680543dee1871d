#pragma once
// The markup vocabulary that the passes over a page share (visible_text, contact_text): what
// each tag name does to the text a reader sees, and the scanning steps that every such pass
// takes the same way (a tag's name, a comment, the end tag of raw text).

#include <QStringView>
#include <array>
#include <cstdint>
#include <string_view>

#include "text/text_search.h"

namespace html_tags {

// What a tag does, as bits.
enum Flag : uint16_t {
  kBreak = 1,            // a line break where its start or end tag stands
  kGap = 2,              // a space there
  kAnchor = 4,           // a: a link with text of its own
  kArea = 8,             // area: a link without text
  kImage = 16,           // img: its alt text labels the link around it
  kVoid = 32,            // no contents and no end tag
  kLeavesForeign = 64,   // its start tag ends an svg or math that is still open
  kForeignObject = 128,  // HTML inside svg: no start tag there ends the svg
  kFormField = 256,      // textarea: text a visitor types, shown, but no part of the page's own
};

// How an element's contents are read.
enum class Content : uint8_t {
  kMarkup,     // tags and text
  kRawHidden,  // up to the end tag, not shown (script, style ...)
  kRawShown,   // up to the end tag, shown as it stands (xmp)
  kEscapable,  // up to the end tag, shown with its references decoded (title, textarea)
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
  uint16_t flags = 0;
  Content content = Content::kMarkup;
  Hider hider = kNoHider;
};

// A lower-case ASCII name of up to 16 characters packed into two words; any other name is
// kUnknownName, which has no rules.
struct NameKey {
  uint64_t low = 0;
  uint64_t high = 0;
  friend constexpr auto operator<=>(const NameKey&, const NameKey&) = default;
};
inline constexpr int kLongestName = 16;
inline constexpr NameKey kUnknownName{~uint64_t(0), ~uint64_t(0)};

constexpr void PackInto(NameKey& key, int at, uint64_t byte) {
  (at < 8 ? key.low : key.high) |= byte << (8 * (at % 8));
}

constexpr NameKey KeyOf(std::string_view name) {
  NameKey key;
  for (size_t k = 0; k < name.size(); ++k) PackInto(key, int(k), uint8_t(name[k]));
  return key;
}

namespace detail {
struct NamedRules {
  NameKey key;
  TagRules rules;
};

constexpr NamedRules Rule(std::string_view name, uint16_t flags, Content content = Content::kMarkup,
                          Hider hider = kNoHider) {
  return {KeyOf(name), {flags, content, hider}};
}

inline constexpr uint16_t kBlock = kBreak;
inline constexpr uint16_t kBlockLeaving = kBreak | kLeavesForeign;

inline constexpr auto kRules = std::array{
    // Blocks.
    Rule("address", kBlock), Rule("article", kBlock), Rule("aside", kBlock),
    Rule("blockquote", kBlockLeaving), Rule("body", kBlockLeaving),
    Rule("br", kBlockLeaving | kVoid), Rule("caption", kBlock), Rule("center", kBlockLeaving),
    Rule("dd", kBlockLeaving), Rule("details", kBlock), Rule("dialog", kBlock), Rule("dir", kBlock),
    Rule("div", kBlockLeaving), Rule("dl", kBlockLeaving), Rule("dt", kBlockLeaving),
    Rule("fieldset", kBlock), Rule("figcaption", kBlock), Rule("figure", kBlock),
    Rule("footer", kBlock), Rule("form", kBlock), Rule("frameset", kBlock),
    Rule("h1", kBlockLeaving), Rule("h2", kBlockLeaving), Rule("h3", kBlockLeaving),
    Rule("h4", kBlockLeaving), Rule("h5", kBlockLeaving), Rule("h6", kBlockLeaving),
    Rule("head", kBlockLeaving), Rule("header", kBlock), Rule("hgroup", kBlock),
    Rule("hr", kBlockLeaving | kVoid), Rule("html", kBlock), Rule("legend", kBlock),
    Rule("li", kBlockLeaving), Rule("listing", kBlockLeaving), Rule("main", kBlock),
    Rule("menu", kBlockLeaving), Rule("nav", kBlock), Rule("ol", kBlockLeaving),
    Rule("optgroup", kBlock), Rule("option", kBlock), Rule("p", kBlockLeaving),
    Rule("pre", kBlockLeaving), Rule("section", kBlock), Rule("summary", kBlock),
    Rule("table", kBlockLeaving), Rule("tbody", kBlock), Rule("td", kBlock), Rule("tfoot", kBlock),
    Rule("th", kBlock), Rule("thead", kBlock), Rule("tr", kBlock), Rule("ul", kBlockLeaving),
    // Inline tags that end a foreign element; other inline names need no rules.
    Rule("b", kLeavesForeign), Rule("big", kLeavesForeign), Rule("code", kLeavesForeign),
    Rule("em", kLeavesForeign), Rule("i", kLeavesForeign), Rule("meta", kLeavesForeign | kVoid),
    Rule("nobr", kLeavesForeign), Rule("ruby", kLeavesForeign), Rule("s", kLeavesForeign),
    Rule("small", kLeavesForeign), Rule("span", kLeavesForeign), Rule("strike", kLeavesForeign),
    Rule("strong", kLeavesForeign), Rule("sub", kLeavesForeign), Rule("sup", kLeavesForeign),
    Rule("tt", kLeavesForeign), Rule("u", kLeavesForeign), Rule("var", kLeavesForeign),
    // Links.
    Rule("a", kAnchor), Rule("area", kArea | kVoid),
    // Other void elements.
    Rule("base", kVoid), Rule("col", kVoid), Rule("keygen", kVoid), Rule("link", kVoid),
    Rule("param", kVoid), Rule("source", kVoid), Rule("track", kVoid), Rule("wbr", kVoid),
    // Embedded things.
    Rule("img", kGap | kLeavesForeign | kImage | kVoid),
    Rule("embed", kGap | kLeavesForeign | kVoid), Rule("input", kGap | kVoid), Rule("select", kGap),
    Rule("svg", kGap, Content::kMarkup, kSvg), Rule("math", kGap, Content::kMarkup, kMath),
    Rule("foreignobject", kForeignObject), Rule("template", 0, Content::kMarkup, kTemplate),
    Rule("object", kGap, Content::kMarkup, kObject),
    Rule("canvas", kGap, Content::kMarkup, kCanvas), Rule("video", kGap, Content::kMarkup, kVideo),
    Rule("audio", kGap, Content::kMarkup, kAudio), Rule("datalist", 0, Content::kMarkup, kDatalist),
    // Text that is no markup.
    Rule("script", 0, Content::kRawHidden), Rule("style", 0, Content::kRawHidden),
    Rule("noscript", 0, Content::kRawHidden), Rule("iframe", kGap, Content::kRawHidden),
    Rule("noembed", 0, Content::kRawHidden), Rule("noframes", 0, Content::kRawHidden),
    Rule("xmp", kBlock, Content::kRawShown), Rule("title", kBlock, Content::kEscapable),
    Rule("textarea", kGap | kFormField, Content::kEscapable)};

// The rules by name, hashed into a table of more than twice as many slots as names, so that
// most lookups, of known names or not, end at their first slot.
inline constexpr size_t kSlots = 256;

constexpr size_t SlotOf(NameKey key) {
  return size_t(((key.low ^ (key.high * 0xFF51AFD7ED558CCDu)) * 0x9E3779B97F4A7C15u) >> 56) &
         (kSlots - 1);
}

struct Slot {
  bool used = false;
  NamedRules named;
};

inline constexpr auto kSlotTable = [] {
  static_assert(kRules.size() * 2 < kSlots);
  std::array<Slot, kSlots> table{};
  for (const NamedRules& named : kRules) {
    size_t slot = SlotOf(named.key);
    while (table[slot].used) slot = (slot + 1) & (kSlots - 1);
    table[slot] = {true, named};
  }
  return table;
}();

}  // namespace detail

// The rules of a name; none (a tag that only joins the text) for a name without rules. Asked
// for every tag of a page, so it stands here to be inlined.
inline TagRules RulesOf(NameKey key) {
  using namespace detail;
  for (size_t slot = SlotOf(key);; slot = (slot + 1) & (kSlots - 1)) {
    const Slot& entry = kSlotTable[slot];
    if (!entry.used) return {};
    if (entry.named.key == key) return entry.named.rules;
  }
}

inline bool IsHtmlSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}
inline bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
inline char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// A tag's name from at on, read up to a space, "/" or ">"; at is left there.
inline NameKey ReadName(QStringView page, qsizetype& at) {
  const char16_t* const s = page.utf16();
  const qsizetype n = page.size();
  NameKey key;
  int length = 0;
  bool known = true;
  for (; at < n; ++at) {
    const char16_t c = s[at];
    if (IsHtmlSpace(c) || c == u'/' || c == u'>') break;
    if (c >= 0x80 || c == 0 || length >= kLongestName) {
      known = false;
      continue;
    }
    PackInto(key, length++, AsciiLower(c));
  }
  return known ? key : kUnknownName;
}

// How a tag's attributes ended.
struct TagEnd {
  bool complete = false;  // its ">" was found
  bool selfClosing = false;
};

// Reads a tag's attributes from at on, as a browser reads them, up to and past the tag's ">",
// and hands each to onAttribute(name, value) in page order: the name as the page writes it (its
// first character whatever it is, "=" too, then up to a space, "/", ">" or "="), the value
// without its quotes, a null view when the attribute has none. A tag that the end of the page
// cuts off is not complete, and at is left at the end.
template <typename OnAttribute>
TagEnd ReadTagAttributes(QStringView page, qsizetype& at, OnAttribute&& onAttribute) {
  const char16_t* const s = page.utf16();
  const qsizetype n = page.size();
  const auto skipSpaces = [&] {
    while (at < n && IsHtmlSpace(s[at])) ++at;
    return at < n;
  };
  for (;;) {
    if (!skipSpaces()) return {};
    if (s[at] == u'>') {
      ++at;
      return {true, false};
    }
    if (s[at] == u'/') {
      if (at + 1 < n && s[at + 1] == u'>') {
        at += 2;
        return {true, true};
      }
      ++at;
      continue;
    }
    const qsizetype nameStart = at++;
    while (at < n && !IsHtmlSpace(s[at]) && s[at] != u'/' && s[at] != u'>' && s[at] != u'=') ++at;
    const QStringView name = page.sliced(nameStart, at - nameStart);
    if (!skipSpaces()) return {};
    if (s[at] != u'=') {
      onAttribute(name, QStringView());
      continue;
    }
    ++at;
    if (!skipSpaces()) return {};
    QStringView value;
    const char16_t quote = s[at];
    if (quote == u'"' || quote == u'\'') {
      const qsizetype close = text::IndexOf(page, QChar(quote), at + 1);
      if (close < 0) {
        at = n;
        return {};
      }
      value = page.sliced(at + 1, close - at - 1);
      at = close + 1;
    } else if (quote != u'>') {
      const qsizetype valueStart = at;
      while (at < n && !IsHtmlSpace(s[at]) && s[at] != u'>') ++at;
      value = page.sliced(valueStart, at - valueStart);
    }
    onAttribute(name, value);
  }
}

// The elements open at a point of a page whose contents a reader never sees (svg, math,
// template, video ...), counted by kind so that an end tag closes only its own kind, and the
// foreignObject elements that bring HTML back inside svg.
class OpenElements {
 public:
  bool Hidden() const { return hidden_ > 0; }
  // Inside svg or math (and not back in HTML through a foreignObject).
  bool InForeign() const { return (open_[kSvg] > 0 || open_[kMath] > 0) && foreignObjects_ == 0; }

  // Before a start tag takes effect: a tag of the text ends every svg and math still open, as
  // a browser ends those that were never closed. Gives whether the tag opens an element: a
  // self-closing tag opens nothing in svg or math, nor does a self-closing svg or math.
  bool BeforeStart(const TagRules& rules, bool selfClosing) {
    if (InForeign() && (rules.flags & kLeavesForeign)) LeaveForeign();
    return !selfClosing || (!InForeign() && rules.hider != kSvg && rules.hider != kMath);
  }
  // The start tag's element is open.
  void Start(const TagRules& rules, bool opens) {
    if (!opens) return;
    if ((rules.flags & kForeignObject) && open_[kSvg] > 0) ++foreignObjects_;
    if (rules.hider != kNoHider) {
      ++open_[rules.hider];
      ++hidden_;
    }
  }
  // An end tag: "</br>" and "</p>" end svg and math as their start tags do.
  void End(NameKey name, const TagRules& rules) {
    if (InForeign() && (name == KeyOf("br") || name == KeyOf("p"))) LeaveForeign();
    if ((rules.flags & kForeignObject) && foreignObjects_ > 0) --foreignObjects_;
    if (rules.hider != kNoHider && open_[rules.hider] > 0) {
      --open_[rules.hider];
      --hidden_;
    }
  }

 private:
  void LeaveForeign() {
    hidden_ -= open_[kSvg] + open_[kMath];
    open_[kSvg] = open_[kMath] = 0;
    foreignObjects_ = 0;
  }

  std::array<int, kHiders> open_{};  // open elements of each hider
  int hidden_ = 0;                   // their sum
  int foreignObjects_ = 0;           // open foreignObject elements inside svg
};

// Where what begins with "<!" ends, from body (just after the "<!") on: a comment past its
// "-->" or "--!>" ("<!-->" and "<!--->" end at once), CDATA inside svg or math (inForeign) past
// its "]]>", anything else past the first ">"; the end of the page when it is not closed.
qsizetype DeclarationEnd(QStringView page, qsizetype body, bool inForeign);

// Where the end tag of the raw text element key, whose contents start at from, begins: "</"
// and its name in any letter case, then a space, "/" or ">"; the end of the page when there is
// none.
qsizetype EndTagAt(QStringView page, qsizetype from, NameKey key);

}  // namespace html_tags
