#include "harvest/visible_text.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "harvest/html_tags.h"
#include "text/html_entities.h"
#include "text/utf16_lanes.h"

namespace visible_text {
namespace {

// ---------------------------------------------------------------------------------------------
// Characters

using namespace html_tags;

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

  bool Hidden() const { return elements_.Hidden(); }
  bool InForeign() const { return elements_.InForeign(); }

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
  void Declaration() { i_ = DeclarationEnd(page_, i_ + 2, InForeign()); }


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
    const TagEnd end = ReadTagAttributes(page_, i_, [&](QStringView name, QStringView value) {
      // The first href counts, with or without a value, as a browser drops the later ones.
      if (wantHref && !attributes.hasHref && name.compare(u"href", Qt::CaseInsensitive) == 0) {
        attributes.hasHref = true;
        attributes.href = value;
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
    const Attributes attributes = ReadAttributes(rules.flags & kAnchor);
    if (!attributes.complete) {
      i_ = n_;  // a tag cut off by the end of the page is dropped
      return;
    }
    if (attributes.hasHref) {
      const QString target = TelephoneTarget(attributes.href);
      if (!target.isEmpty()) links_->append(target);
    }
    const bool opens = elements_.BeforeStart(rules, attributes.selfClosing);
    if (!Hidden()) SeparateFor(rules);
    elements_.Start(rules, opens);
    if (rules.content != Content::kMarkup && !InForeign()) {
      ReadUpToEndTag(name, rules.content);
    }
  }

  void EndTag() {
    i_ += 2;
    const NameKey name = ReadName(page_, i_);
    const TagRules rules = RulesOf(name);
    if (!ReadAttributes(false).complete) {
      i_ = n_;
      return;
    }
    elements_.End(name, rules);
    if (!Hidden()) SeparateFor(rules);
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
    const qsizetype start = i_;
    const qsizetype end = EndTagAt(page_, start, key);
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
  OpenElements elements_;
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
