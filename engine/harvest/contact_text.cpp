#include "harvest/contact_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "harvest/html_tags.h"
#include "text/html_entities.h"
#include "text/text_search.h"
#include "text/utf16_lanes.h"

namespace contact_text {
namespace {

// ---------------------------------------------------------------------------------------------
// Characters

using namespace html_tags;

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

  bool Quiet() const { return elements_.Hidden() || styleHidden_ > 0; }
  bool InForeign() const { return elements_.InForeign(); }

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


  // At "<!": a comment, CDATA inside svg or math, or anything else up to the first ">".
  void Declaration() { i_ = DeclarationEnd(page_, i_ + 2, InForeign()); }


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
    const TagEnd end = ReadTagAttributes(page_, i_, [&](QStringView name, QStringView value) {
      const auto is = [&](std::string_view wanted) {
        if (name.size() != qsizetype(wanted.size())) return false;
        for (size_t k = 0; k < wanted.size(); ++k) {
          if (AsciiLower(name[qsizetype(k)].unicode()) != char16_t(wanted[k])) return false;
        }
        return true;
      };
      if (!styleSeen && is("style")) {
        styleSeen = true;
        if (StyleHides(value)) attributes.hides = true;
      } else if (is("hidden")) {
        attributes.hides = true;
      } else if (link && !attributes.hasHref && is("href")) {
        attributes.hasHref = true;
        attributes.href = value;
      } else if (link && !titleSeen && is("title")) {
        titleSeen = true;
        attributes.title = value;
      } else if (image && !altSeen && is("alt")) {
        altSeen = true;
        attributes.alt = value;
      }
    });
    attributes.complete = end.complete;
    attributes.selfClosing = end.selfClosing;
    return attributes;
  }

  void StartTag() {
    ++i_;
    const NameKey name = ReadName(page_, i_);
    const TagRules rules = RulesOf(name);
    const bool image = (rules.flags & kImage) && linkOpen_;
    const Attributes attributes = ReadAttributes(rules.flags & (kAnchor | kArea), image);
    if (!attributes.complete) {
      i_ = n_;  // a tag cut off by the end of the page is dropped
      return;
    }
    // A void element opens nothing either.
    const bool opens =
        elements_.BeforeStart(rules, attributes.selfClosing) && !(rules.flags & kVoid);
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
    elements_.Start(rules, opens);
    // What a visitor would type into a form field is no contact of the page's own.
    const Content content = (rules.flags & kFormField) ? Content::kRawHidden : rules.content;
    if (content != Content::kMarkup && !InForeign()) ReadUpToEndTag(name, content);
  }

  void EndTag() {
    i_ += 2;
    const NameKey name = ReadName(page_, i_);
    const TagRules rules = RulesOf(name);
    if (!ReadAttributes(false, false).complete) {
      i_ = n_;
      return;
    }
    elements_.End(name, rules);
    if (styleHidden_ > 0 && name == styleHiddenName_) --styleHidden_;
    if (rules.flags & kAnchor) CloseLink();
    if (!Quiet()) SeparateFor(rules);
  }

  void CloseLink() {
    if (!linkOpen_) return;
    read_.links.back().textEnd = std::max(read_.links.back().textBegin, k_);
    linkOpen_ = false;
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
    const qsizetype start = i_;
    const qsizetype end = EndTagAt(page_, start, key);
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
  OpenElements elements_;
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
