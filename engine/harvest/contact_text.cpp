#include "harvest/contact_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/html_entities.h"
#include "text/text_search.h"
#include "text/utf16_lanes.h"

namespace contact_text {
namespace {

// ---------------------------------------------------------------------------------------------
// Tag names

enum Flag : uint16_t {
  kBreak = 1,            // a line break where its start or end tag stands
  kGap = 2,              // a space there
  kAnchor = 4,           // a: a link with text of its own
  kArea = 8,             // area: a link without text
  kImage = 16,           // img: its alt text labels the link around it
  kVoid = 32,            // no contents and no end tag
  kLeavesForeign = 64,   // its start tag ends an svg or math that is still open
  kForeignObject = 128,  // HTML inside svg: no start tag there ends the svg
};

// How the text after the start tag is read.
enum class Content : uint8_t {
  kMarkup,     // tags and text
  kRawHidden,  // up to the end tag, not shown (script, style, textarea ...)
  kRawShown,   // up to the end tag, shown as it stands (xmp)
  kEscapable,  // up to the end tag, shown with its references decoded (title)
};

// The elements whose contents are never shown, each counted apart so that an end tag closes
// only its own kind.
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
constexpr int kLongestName = 16;
constexpr NameKey kUnknownName{~uint64_t(0), ~uint64_t(0)};

constexpr void PackInto(NameKey& key, int at, uint64_t byte) {
  (at < 8 ? key.low : key.high) |= byte << (8 * (at % 8));
}

constexpr NameKey KeyOf(std::string_view name) {
  NameKey key;
  for (size_t k = 0; k < name.size(); ++k) PackInto(key, int(k), uint8_t(name[k]));
  return key;
}

struct NamedRules {
  NameKey key;
  TagRules rules;
};

constexpr NamedRules Rule(std::string_view name, uint16_t flags, Content content = Content::kMarkup,
                          Hider hider = kNoHider) {
  return {KeyOf(name), {flags, content, hider}};
}

constexpr uint16_t kBlock = kBreak;
constexpr uint16_t kBlockLeaving = kBreak | kLeavesForeign;

constexpr auto kRules = std::array{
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
    // Inline tags that end a foreign element.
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
    Rule("textarea", kGap, Content::kRawHidden), Rule("xmp", kBlock, Content::kRawShown),
    Rule("title", kBlock, Content::kEscapable)};

// The rules by name, hashed into a table of more than twice as many slots as names, so that
// most lookups, of known names or not, end at their first slot.
constexpr size_t kSlots = 256;

constexpr size_t SlotOf(NameKey key) {
  return size_t(((key.low ^ (key.high * 0xFF51AFD7ED558CCDu)) * 0x9E3779B97F4A7C15u) >> 56) &
         (kSlots - 1);
}

struct Slot {
  bool used = false;
  NamedRules named;
};

constexpr auto kSlotTable = [] {
  static_assert(kRules.size() * 2 < kSlots);
  std::array<Slot, kSlots> table{};
  for (const NamedRules& named : kRules) {
    size_t slot = SlotOf(named.key);
    while (table[slot].used) slot = (slot + 1) & (kSlots - 1);
    table[slot] = {true, named};
  }
  return table;
}();

TagRules RulesOf(NameKey key) {
  for (size_t slot = SlotOf(key);; slot = (slot + 1) & (kSlots - 1)) {
    const Slot& entry = kSlotTable[slot];
    if (!entry.used) return {};
    if (entry.named.key == key) return entry.named.rules;
  }
}

// The names of the elements whose contents are read up to their end tag.
constexpr std::string_view kRawNames[] = {"script",   "style",    "noscript", "iframe", "noembed",
                                          "noframes", "textarea", "xmp",      "title"};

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

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool IsCssNameCharacter(char16_t c) {
  return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

// Whether an inline style hides its element: its last "display" declaration is "none".
bool StyleHides(QStringView style) {
  bool hides = false;
  for (qsizetype at = text::IndexOfIgnoreCase(style, u"display"); at >= 0;
       at = text::IndexOfIgnoreCase(style, u"display", at + 1)) {
    if (at > 0 && IsCssNameCharacter(style[at - 1].unicode())) continue;  // "--display"
    qsizetype k = at + 7;
    while (k < style.size() && IsHtmlSpace(style[k].unicode())) ++k;
    if (k == style.size() || style[k] != u':') continue;
    ++k;
    while (k < style.size() && IsHtmlSpace(style[k].unicode())) ++k;
    const QStringView value = style.sliced(k);
    hides = value.size() >= 4 && text::EqualsIgnoreCase(value.first(4), u"none") &&
            (value.size() == 4 || !IsCssNameCharacter(value[4].unicode()));
  }
  return hides;
}

// ---------------------------------------------------------------------------------------------
// The pass

class Reader {
 public:
  Reader(QStringView page, ReadPage& out)
      : page_(page), s_(page.utf16()), n_(page.size()), read_(out) {
    read_.text.resize(n_);
    out_ = reinterpret_cast<char16_t*>(read_.text.data());
  }

  void Run() {
    while (i_ < n_) {
      bool references = false;
      const qsizetype tag = NextTag(i_, references);
      if (!Quiet() && tag > i_) PutRun(page_.sliced(i_, tag - i_), references);
      i_ = tag;
      if (i_ < n_) Markup();
    }
    CloseLink();
    read_.text.truncate(k_);
  }

 private:
  enum Separator : uint8_t { kNone, kSpace, kBlock };

  bool Quiet() const { return hidden_ > 0 || styleHidden_ > 0; }
  bool InForeign() const { return (open_[kSvg] > 0 || open_[kMath] > 0) && foreignObjects_ == 0; }

  qsizetype Next(char16_t unit, qsizetype from) const {
    const qsizetype at = text::IndexOf(page_, QChar(unit), from);
    return at < 0 ? n_ : at;
  }

  // The next "<" from "from" on, the end of the page when there is none; references tells
  // whether an "&" stands before it. One pass, eight units at a time, finds both.
  qsizetype NextTag(qsizetype from, bool& references) const {
    using namespace utf16_lanes;
    const auto marked = [](uint64_t four) { return HasUnit(four, u'<') | HasUnit(four, u'&'); };
    qsizetype k = from;
    while (k < n_) {
      if (k + 8 <= n_ && !(marked(LoadFour(s_ + k)) | marked(LoadFour(s_ + k + 4)))) {
        k += 8;
        continue;
      }
      for (const qsizetype end = std::min(k + 8, n_); k < end; ++k) {
        if (s_[k] == u'<') return k;
        if (s_[k] == u'&') references = true;
      }
    }
    return n_;
  }

  void Separate(Separator separator) { pending_ = std::max(pending_, separator); }

  // Where the next character shown will stand.
  qsizetype TextPosition() const { return k_ + (pending_ != kNone && k_ > 0 ? 1 : 0); }

  void PutSeparator() {
    if (pending_ != kNone && k_ > 0) out_[k_++] = pending_ == kBlock ? kBlockBreak : u' ';
    pending_ = kNone;
  }

  void Copy(QStringView text) {
    std::copy(text.utf16(), text.utf16() + text.size(), out_ + k_);
    k_ += text.size();
  }

  void Put(char16_t c) {
    PutSeparator();
    out_[k_++] = c;
  }

  // A run of text between two tags, references decoded; a run of whitespace alone counts as one
  // space.
  void PutRun(QStringView run, bool references) {
    qsizetype shown = 0;
    while (shown < run.size() && IsHtmlSpace(run[shown].unicode())) ++shown;
    if (shown == run.size()) {
      Separate(kSpace);
      return;
    }
    PutSeparator();
    if (references) {
      Copy(HtmlDecodeTitle(run.toString()));  // never longer than the run
    } else {
      Copy(run);
    }
  }

  // A tag that stood between two pieces of the text with nothing shown between them.
  void NoteJoint() {
    if (Quiet() || pending_ != kNone || k_ == 0) return;
    if (read_.joints.empty() || read_.joints.back() != k_) read_.joints.push_back(k_);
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
      } else {
        SkipPast(u'>', at + 2);
      }
    } else if (next == u'!' && at + 1 < n_) {
      Declaration();
    } else if (next == u'?' && at + 1 < n_) {
      SkipPast(u'>', at + 2);
    } else {
      if (!Quiet()) Put(u'<');
      ++i_;
      return;
    }
    NoteJoint();
  }

  void SkipPast(char16_t unit, qsizetype from) {
    const qsizetype at = Next(unit, from);
    i_ = at < n_ ? at + 1 : n_;
  }

  bool StartsWith(qsizetype from, std::u16string_view text) const {
    return n_ - from >= qsizetype(text.size()) && std::equal(text.begin(), text.end(), s_ + from);
  }

  // At "<!": a comment, CDATA inside svg or math, or anything else up to the first ">".
  void Declaration() {
    const qsizetype body = i_ + 2;
    if (StartsWith(body, u"--")) {
      SkipComment(body + 2);
    } else if (InForeign() && StartsWith(body, u"[CDATA[")) {
      const qsizetype end = text::IndexOf(page_, u"]]>", body + 7);
      i_ = end < 0 ? n_ : end + 3;
    } else {
      SkipPast(u'>', body);
    }
  }

  // A comment whose text starts at from: up to "-->" or "--!>"; "<!-->" and "<!--->" end at once.
  void SkipComment(qsizetype from) {
    if (StartsWith(from, u">")) {
      i_ = from + 1;
      return;
    }
    if (StartsWith(from, u"->")) {
      i_ = from + 2;
      return;
    }
    for (qsizetype dashes = from;; ++dashes) {
      dashes = text::IndexOf(page_, u"--", dashes);
      if (dashes < 0) {
        i_ = n_;
        return;
      }
      if (StartsWith(dashes + 2, u">")) {
        i_ = dashes + 3;
        return;
      }
      if (StartsWith(dashes + 2, u"!>")) {
        i_ = dashes + 4;
        return;
      }
    }
  }

  // A tag's name from i_ on, up to a space, "/" or ">".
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
      PackInto(key, length++, AsciiLower(c));
    }
    return known ? key : kUnknownName;
  }

  struct Attributes {
    bool complete = false;  // the tag's ">" was found
    bool selfClosing = false;
    bool hides = false;  // display:none or the hidden attribute
    bool hasHref = false;
    QStringView href;
    QStringView title;
    QStringView alt;
  };

  // The attributes from i_ on, read as a browser reads them, up to and past the tag's ">". The
  // first of each name counts, as a browser drops the later ones.
  Attributes ReadAttributes(bool link, bool image) {
    Attributes attributes;
    bool styleSeen = false;
    bool titleSeen = false;
    bool altSeen = false;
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
      // A name: its first character whatever it is, then up to a space, "/", ">" or "=".
      const qsizetype nameStart = i_++;
      while (i_ < n_ && !IsHtmlSpace(s_[i_]) && s_[i_] != u'/' && s_[i_] != u'>' &&
             s_[i_] != u'=') {
        ++i_;
      }
      const QStringView name = page_.sliced(nameStart, i_ - nameStart);
      const auto is = [&](std::string_view wanted) {
        if (name.size() != qsizetype(wanted.size())) return false;
        for (size_t k = 0; k < wanted.size(); ++k) {
          if (AsciiLower(name[qsizetype(k)].unicode()) != char16_t(wanted[k])) return false;
        }
        return true;
      };
      enum { kOther, kStyle, kHref, kTitle, kAlt } which = kOther;
      if (!styleSeen && is("style")) {
        styleSeen = true;
        which = kStyle;
      } else if (is("hidden")) {
        attributes.hides = true;
      } else if (link && !attributes.hasHref && is("href")) {
        attributes.hasHref = true;
        which = kHref;
      } else if (link && !titleSeen && is("title")) {
        titleSeen = true;
        which = kTitle;
      } else if (image && !altSeen && is("alt")) {
        altSeen = true;
        which = kAlt;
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
      switch (which) {
        case kStyle:
          if (StyleHides(value)) attributes.hides = true;
          break;
        case kHref:
          attributes.href = value;
          break;
        case kTitle:
          attributes.title = value;
          break;
        case kAlt:
          attributes.alt = value;
          break;
        case kOther:
          break;
      }
    }
  }

  void StartTag() {
    ++i_;
    const NameKey name = ReadName();
    const TagRules rules = RulesOf(name);
    const bool image = (rules.flags & kImage) && linkOpen_;
    const Attributes attributes = ReadAttributes(rules.flags & (kAnchor | kArea), image);
    if (!attributes.complete) {
      i_ = n_;  // a tag cut off by the end of the page is dropped
      return;
    }
    if (InForeign() && (rules.flags & kLeavesForeign)) LeaveForeign();
    // A self-closing tag opens nothing in svg or math, nor does a self-closing svg or math.
    const bool opens =
        !(rules.flags & kVoid) &&
        (!attributes.selfClosing || (!InForeign() && rules.hider != kSvg && rules.hider != kMath));
    if (!Quiet()) SeparateFor(rules);
    if (rules.flags & kAnchor) CloseLink();  // browsers close an open link where the next begins
    if (styleHidden_ > 0) {
      if (opens && name == styleHiddenName_) ++styleHidden_;
    } else if (attributes.hides && opens) {
      styleHiddenName_ = name;
      styleHidden_ = 1;
    }
    if ((rules.flags & (kAnchor | kArea)) && attributes.hasHref) {
      Link link;
      link.href = attributes.href;
      link.textBegin = link.textEnd = TextPosition();
      if (!attributes.title.isEmpty()) link.label = HtmlDecodeTitle(attributes.title.toString());
      link.shown = !Quiet() && !attributes.hides;
      read_.links.push_back(std::move(link));
      linkOpen_ = (rules.flags & kAnchor) != 0;
    }
    if (image && !attributes.alt.isEmpty()) {
      QString& label = read_.links.back().label;
      if (!label.isEmpty()) label += u' ';
      label += HtmlDecodeTitle(attributes.alt.toString());
    }
    if ((rules.flags & kForeignObject) && open_[kSvg] > 0 && opens) ++foreignObjects_;
    if (rules.hider != kNoHider && opens) {
      ++open_[rules.hider];
      ++hidden_;
    }
    if (rules.content != Content::kMarkup && !InForeign()) ReadUpToEndTag(name, rules.content);
  }

  void EndTag() {
    i_ += 2;
    const NameKey name = ReadName();
    const TagRules rules = RulesOf(name);
    if (!ReadAttributes(false, false).complete) {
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
    if (styleHidden_ > 0 && name == styleHiddenName_) --styleHidden_;
    if (rules.flags & kAnchor) CloseLink();
    if (!Quiet()) SeparateFor(rules);
  }

  void CloseLink() {
    if (!linkOpen_) return;
    read_.links.back().textEnd = std::max(read_.links.back().textBegin, k_);
    linkOpen_ = false;
  }

  // An element of the text inside svg or math ends every svg and math still open.
  void LeaveForeign() {
    hidden_ -= open_[kSvg] + open_[kMath];
    open_[kSvg] = open_[kMath] = 0;
    foreignObjects_ = 0;
  }

  void SeparateFor(const TagRules& rules) {
    if (rules.flags & kBreak) {
      Separate(kBlock);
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
    if (Quiet() || content == Content::kRawHidden) return;
    const QStringView text = page_.sliced(start, end - start);
    if (content == Content::kEscapable) {
      PutRun(text, text::IndexOf(text, QChar(u'&')) >= 0);
    } else if (!text.isEmpty()) {
      PutSeparator();
      Copy(text);
    }
  }

  const QStringView page_;
  const char16_t* const s_;
  const qsizetype n_;
  ReadPage& read_;
  char16_t* out_ = nullptr;
  qsizetype i_ = 0;
  qsizetype k_ = 0;
  Separator pending_ = kNone;
  std::array<int, kHiders> open_{};  // open elements of each hider
  int hidden_ = 0;                   // their sum
  int foreignObjects_ = 0;           // open foreignObject elements inside svg
  NameKey styleHiddenName_;          // the element hidden by its attributes
  int styleHidden_ = 0;              // its open elements of that name, itself included
  bool linkOpen_ = false;            // the last link is an a tag whose end is not read yet
};

}  // namespace

ReadPage Read(QStringView page) {
  ReadPage read;
  Reader(page, read).Run();
  return read;
}

}  // namespace contact_text
