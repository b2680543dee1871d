/*
 * Finds the charset a page declares in its first bytes. PrescanMetaDeclaration cuts the bytes to
 * kPrescanLength and hands them to a Prescan, whose Run walks them, skipping comments and markup
 * declarations and reading each tag's attributes through NextAttribute. A <meta> tag goes to
 * MetaDeclaration, which resolves labels through EncodingForLabel, a binary search over the
 * compile-time sorted kLabels. The one piece of state is pos_: each branch of Run leaves it on the
 * last byte it handled, so the loop's increment steps past. A nullopt from any reader ends the
 * whole scan with an empty result.
 */
#include "fetch/charset_prescan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace charset {
namespace {

// One table row: a label in small letters and the encoding name returned for it. encoding points
// at a string literal, so views made from it stay valid for the whole program.
struct Label {
  std::string_view label;
  const char* encoding;
};

// Every WHATWG Encoding label with its encoding, sorted by label for the binary search.
constexpr auto kLabels = [] {
  constexpr const char* kUtf8 = "UTF-8";
  constexpr const char* kWindows1252 = "windows-1252";
  auto labels = std::to_array<Label>({
      {"unicode-1-1-utf-8", kUtf8},
      {"unicode11utf8", kUtf8},
      {"unicode20utf8", kUtf8},
      {"utf-8", kUtf8},
      {"utf8", kUtf8},
      {"x-unicode20utf8", kUtf8},
      {"866", "IBM866"},
      {"cp866", "IBM866"},
      {"csibm866", "IBM866"},
      {"ibm866", "IBM866"},
      {"csisolatin2", "ISO-8859-2"},
      {"iso-8859-2", "ISO-8859-2"},
      {"iso-ir-101", "ISO-8859-2"},
      {"iso8859-2", "ISO-8859-2"},
      {"iso88592", "ISO-8859-2"},
      {"iso_8859-2", "ISO-8859-2"},
      {"iso_8859-2:1987", "ISO-8859-2"},
      {"l2", "ISO-8859-2"},
      {"latin2", "ISO-8859-2"},
      {"csisolatin3", "ISO-8859-3"},
      {"iso-8859-3", "ISO-8859-3"},
      {"iso-ir-109", "ISO-8859-3"},
      {"iso8859-3", "ISO-8859-3"},
      {"iso88593", "ISO-8859-3"},
      {"iso_8859-3", "ISO-8859-3"},
      {"iso_8859-3:1988", "ISO-8859-3"},
      {"l3", "ISO-8859-3"},
      {"latin3", "ISO-8859-3"},
      {"csisolatin4", "ISO-8859-4"},
      {"iso-8859-4", "ISO-8859-4"},
      {"iso-ir-110", "ISO-8859-4"},
      {"iso8859-4", "ISO-8859-4"},
      {"iso88594", "ISO-8859-4"},
      {"iso_8859-4", "ISO-8859-4"},
      {"iso_8859-4:1988", "ISO-8859-4"},
      {"l4", "ISO-8859-4"},
      {"latin4", "ISO-8859-4"},
      {"csisolatincyrillic", "ISO-8859-5"},
      {"cyrillic", "ISO-8859-5"},
      {"iso-8859-5", "ISO-8859-5"},
      {"iso-ir-144", "ISO-8859-5"},
      {"iso8859-5", "ISO-8859-5"},
      {"iso88595", "ISO-8859-5"},
      {"iso_8859-5", "ISO-8859-5"},
      {"iso_8859-5:1988", "ISO-8859-5"},
      {"arabic", "ISO-8859-6"},
      {"asmo-708", "ISO-8859-6"},
      {"csiso88596e", "ISO-8859-6"},
      {"csiso88596i", "ISO-8859-6"},
      {"csisolatinarabic", "ISO-8859-6"},
      {"ecma-114", "ISO-8859-6"},
      {"iso-8859-6", "ISO-8859-6"},
      {"iso-8859-6-e", "ISO-8859-6"},
      {"iso-8859-6-i", "ISO-8859-6"},
      {"iso-ir-127", "ISO-8859-6"},
      {"iso8859-6", "ISO-8859-6"},
      {"iso88596", "ISO-8859-6"},
      {"iso_8859-6", "ISO-8859-6"},
      {"iso_8859-6:1987", "ISO-8859-6"},
      {"csisolatingreek", "ISO-8859-7"},
      {"ecma-118", "ISO-8859-7"},
      {"elot_928", "ISO-8859-7"},
      {"greek", "ISO-8859-7"},
      {"greek8", "ISO-8859-7"},
      {"iso-8859-7", "ISO-8859-7"},
      {"iso-ir-126", "ISO-8859-7"},
      {"iso8859-7", "ISO-8859-7"},
      {"iso88597", "ISO-8859-7"},
      {"iso_8859-7", "ISO-8859-7"},
      {"iso_8859-7:1987", "ISO-8859-7"},
      {"sun_eu_greek", "ISO-8859-7"},
      {"csiso88598e", "ISO-8859-8"},
      {"csisolatinhebrew", "ISO-8859-8"},
      {"hebrew", "ISO-8859-8"},
      {"iso-8859-8", "ISO-8859-8"},
      {"iso-8859-8-e", "ISO-8859-8"},
      {"iso-ir-138", "ISO-8859-8"},
      {"iso8859-8", "ISO-8859-8"},
      {"iso88598", "ISO-8859-8"},
      {"iso_8859-8", "ISO-8859-8"},
      {"iso_8859-8:1988", "ISO-8859-8"},
      {"visual", "ISO-8859-8"},
      {"csiso88598i", "ISO-8859-8-I"},
      {"iso-8859-8-i", "ISO-8859-8-I"},
      {"logical", "ISO-8859-8-I"},
      {"csisolatin6", "ISO-8859-10"},
      {"iso-8859-10", "ISO-8859-10"},
      {"iso-ir-157", "ISO-8859-10"},
      {"iso8859-10", "ISO-8859-10"},
      {"iso885910", "ISO-8859-10"},
      {"l6", "ISO-8859-10"},
      {"latin6", "ISO-8859-10"},
      {"iso-8859-13", "ISO-8859-13"},
      {"iso8859-13", "ISO-8859-13"},
      {"iso885913", "ISO-8859-13"},
      {"iso-8859-14", "ISO-8859-14"},
      {"iso8859-14", "ISO-8859-14"},
      {"iso885914", "ISO-8859-14"},
      {"csisolatin9", "ISO-8859-15"},
      {"iso-8859-15", "ISO-8859-15"},
      {"iso8859-15", "ISO-8859-15"},
      {"iso885915", "ISO-8859-15"},
      {"iso_8859-15", "ISO-8859-15"},
      {"l9", "ISO-8859-15"},
      {"iso-8859-16", "ISO-8859-16"},
      {"cskoi8r", "KOI8-R"},
      {"koi", "KOI8-R"},
      {"koi8", "KOI8-R"},
      {"koi8-r", "KOI8-R"},
      {"koi8_r", "KOI8-R"},
      {"koi8-ru", "KOI8-U"},
      {"koi8-u", "KOI8-U"},
      {"csmacintosh", "macintosh"},
      {"mac", "macintosh"},
      {"macintosh", "macintosh"},
      {"x-mac-roman", "macintosh"},
      {"dos-874", "windows-874"},
      {"iso-8859-11", "windows-874"},
      {"iso8859-11", "windows-874"},
      {"iso885911", "windows-874"},
      {"tis-620", "windows-874"},
      {"windows-874", "windows-874"},
      {"cp1250", "windows-1250"},
      {"windows-1250", "windows-1250"},
      {"x-cp1250", "windows-1250"},
      {"cp1251", "windows-1251"},
      {"windows-1251", "windows-1251"},
      {"x-cp1251", "windows-1251"},
      {"ansi_x3.4-1968", kWindows1252},
      {"ascii", kWindows1252},
      {"cp1252", kWindows1252},
      {"cp819", kWindows1252},
      {"csisolatin1", kWindows1252},
      {"ibm819", kWindows1252},
      {"iso-8859-1", kWindows1252},
      {"iso-ir-100", kWindows1252},
      {"iso8859-1", kWindows1252},
      {"iso88591", kWindows1252},
      {"iso_8859-1", kWindows1252},
      {"iso_8859-1:1987", kWindows1252},
      {"l1", kWindows1252},
      {"latin1", kWindows1252},
      {"us-ascii", kWindows1252},
      {"windows-1252", kWindows1252},
      {"x-cp1252", kWindows1252},
      {"cp1253", "windows-1253"},
      {"windows-1253", "windows-1253"},
      {"x-cp1253", "windows-1253"},
      {"cp1254", "windows-1254"},
      {"csisolatin5", "windows-1254"},
      {"iso-8859-9", "windows-1254"},
      {"iso-ir-148", "windows-1254"},
      {"iso8859-9", "windows-1254"},
      {"iso88599", "windows-1254"},
      {"iso_8859-9", "windows-1254"},
      {"iso_8859-9:1989", "windows-1254"},
      {"l5", "windows-1254"},
      {"latin5", "windows-1254"},
      {"windows-1254", "windows-1254"},
      {"x-cp1254", "windows-1254"},
      {"cp1255", "windows-1255"},
      {"windows-1255", "windows-1255"},
      {"x-cp1255", "windows-1255"},
      {"cp1256", "windows-1256"},
      {"windows-1256", "windows-1256"},
      {"x-cp1256", "windows-1256"},
      {"cp1257", "windows-1257"},
      {"windows-1257", "windows-1257"},
      {"x-cp1257", "windows-1257"},
      {"cp1258", "windows-1258"},
      {"windows-1258", "windows-1258"},
      {"x-cp1258", "windows-1258"},
      {"x-mac-cyrillic", "x-mac-cyrillic"},
      {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"chinese", "GBK"},
      {"csgb2312", "GBK"},
      {"csiso58gb231280", "GBK"},
      {"gb2312", "GBK"},
      {"gb_2312", "GBK"},
      {"gb_2312-80", "GBK"},
      {"gbk", "GBK"},
      {"iso-ir-58", "GBK"},
      {"x-gbk", "GBK"},
      {"gb18030", "gb18030"},
      {"big5", "Big5"},
      {"big5-hkscs", "Big5"},
      {"cn-big5", "Big5"},
      {"csbig5", "Big5"},
      {"x-x-big5", "Big5"},
      {"cseucpkdfmtjapanese", "EUC-JP"},
      {"euc-jp", "EUC-JP"},
      {"x-euc-jp", "EUC-JP"},
      {"csiso2022jp", "ISO-2022-JP"},
      {"iso-2022-jp", "ISO-2022-JP"},
      {"csshiftjis", "Shift_JIS"},
      {"ms932", "Shift_JIS"},
      {"ms_kanji", "Shift_JIS"},
      {"shift-jis", "Shift_JIS"},
      {"shift_jis", "Shift_JIS"},
      {"sjis", "Shift_JIS"},
      {"windows-31j", "Shift_JIS"},
      {"x-sjis", "Shift_JIS"},
      {"cseuckr", "EUC-KR"},
      {"csksc56011987", "EUC-KR"},
      {"euc-kr", "EUC-KR"},
      {"iso-ir-149", "EUC-KR"},
      {"korean", "EUC-KR"},
      {"ks_c_5601-1987", "EUC-KR"},
      {"ks_c_5601-1989", "EUC-KR"},
      {"ksc5601", "EUC-KR"},
      {"ksc_5601", "EUC-KR"},
      {"windows-949", "EUC-KR"},
      {"csiso2022kr", "replacement"},
      {"hz-gb-2312", "replacement"},
      {"iso-2022-cn", "replacement"},
      {"iso-2022-cn-ext", "replacement"},
      {"iso-2022-kr", "replacement"},
      {"replacement", "replacement"},
      {"unicodefffe", "UTF-16BE"},
      {"utf-16be", "UTF-16BE"},
      {"csunicode", "UTF-16LE"},
      {"iso-10646-ucs-2", "UTF-16LE"},
      {"ucs-2", "UTF-16LE"},
      {"unicode", "UTF-16LE"},
      {"unicodefeff", "UTF-16LE"},
      {"utf-16", "UTF-16LE"},
      {"utf-16le", "UTF-16LE"},
      {"x-user-defined", "x-user-defined"},
  });
  // Sorting at compile time lets rows stay grouped by encoding in the source. The lower_bound in
  // EncodingForLabel relies on this order, projected on the same label member.
  std::ranges::sort(labels, {}, &Label::label);
  return labels;
}();

// This is also the size of the lowering buffer in EncodingForLabel. A trimmed label longer than
// this cannot match and is rejected before the copy.
constexpr std::size_t kLongestLabel =
    std::ranges::max(kLabels, {}, [](const Label& l) { return l.label.size(); }).label.size();

// Wraps the same bytes without a copy, so the view is only good while the string_view's storage
// lives.
QByteArrayView ByteView(std::string_view bytes) {
  return QByteArrayView(bytes.data(), qsizetype(bytes.size()));
}

// Only these five bytes count; vertical tab and bytes above 127 do not.
bool IsAsciiWhitespace(char b) {
  return b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' ';
}

// Changes only A to Z; every other byte, those above 127 included, passes through unchanged.
char ToLowerAscii(char b) { return b >= 'A' && b <= 'Z' ? char(b + ('a' - 'A')) : b; }

bool IsAsciiLetter(char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// Only text is lowered, so the prefix must already be in small letters: text "<META" matches
// prefix "<meta", but a prefix "<META" would match nothing.
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view lowerCasePrefix) {
  if (text.size() < lowerCasePrefix.size()) return false;
  return std::equal(lowerCasePrefix.begin(), lowerCasePrefix.end(), text.begin(),
                    [](char p, char t) { return p == ToLowerAscii(t); });
}

// One attribute of a tag, its name and value in small letters.
struct Attribute {
  std::string name;
  std::string value;
};

// Reads a page's first bytes tag by tag. Every read that would pass the end of the bytes gives
// nullopt: the tag, comment or value it is in declares nothing, and neither does any later one.
class Prescan {
 public:
  explicit Prescan(std::string_view bytes) : bytes_(bytes) {}

  QByteArrayView Run();

 private:
  // The next attribute of the tag the position is in, the position left after it; an empty
  // name when the tag ends there (the position is then at its ">").
  std::optional<Attribute> NextAttribute();

  // The encoding the <meta> tag whose attributes start at the position declares, the position
  // left at its ">"; empty when it declares none.
  std::optional<QByteArrayView> MetaDeclaration();

  // Moves the position to the first of the given bytes at or after from; false when none is.
  bool SkipTo(std::string_view stops, std::size_t from) {
    // pos_ becomes npos when no stop byte follows, and AtEnd then holds as well.
    pos_ = bytes_.find_first_of(stops, from);
    return pos_ != std::string_view::npos;
  }

  bool AtEnd() const { return pos_ >= bytes_.size(); }
  char Byte() const { return bytes_[pos_]; }
  std::string_view Rest() const { return bytes_.substr(pos_); }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Returns the first declaration found. The result is an empty view both when none exists and when
// a read ran past the end.
QByteArrayView Prescan::Run() {
  static constexpr std::string_view kSpaceOrTagEnd = "\t\n\f\r >";
  // A byte that starts none of the cases below, such as the "<" of "<1", is passed by the
  // increment alone.
  for (; !AtEnd(); ++pos_) {
    const std::string_view rest = Rest();
    if (rest.starts_with("<!--")) {
      // The comment ends at the first "-->", whose dashes may be the opening ones ("<!-->").
      const std::size_t end = bytes_.find("-->", pos_ + 2);
      // An unclosed comment hides everything after it.
      if (end == std::string_view::npos) return {};
      // For "<!-->" at position p, "-->" is found at p+2, and pos_ lands on its ">" at p+4, which
      // the loop steps past.
      pos_ = end + 2;
    } else if (StartsWithIgnoringAsciiCase(rest, "<meta") && rest.size() > 5 &&
               (IsAsciiWhitespace(rest[5]) || rest[5] == '/')) {
      // This leaves pos_ on the space or "/" after the name, which NextAttribute skips before the
      // first attribute.
      pos_ += 5;
      const std::optional<QByteArrayView> declared = MetaDeclaration();
      if (!declared) return {};
      // An empty view means this tag declared nothing. pos_ is then at its ">", and later tags are
      // still searched.
      if (!declared->isEmpty()) return *declared;
    } else if (rest.starts_with('<') && rest.size() > 1 &&
               (IsAsciiLetter(rest[1]) ||
                (rest[1] == '/' && rest.size() > 2 && IsAsciiLetter(rest[2])))) {
      // Any other tag: its attributes are read so that none of their values is taken for a tag.
      if (!SkipTo(kSpaceOrTagEnd, pos_)) return {};
      // Attributes are read until an empty name reports the tag's end. For "<a>", SkipTo already
      // stops at ">", and the first call returns at once.
      for (;;) {
        const std::optional<Attribute> attribute = NextAttribute();
        if (!attribute) return {};
        if (attribute->name.empty()) break;
      }
    } else if (rest.starts_with("<!") || rest.starts_with("</") || rest.starts_with("<?")) {
      // Markup declarations, processing instructions and a "</" not followed by a letter end at
      // their first ">", even one inside quotes.
      if (!SkipTo(">", pos_ + 1)) return {};
    }
  }
  return {};
}

// Leading whitespace and "/" are skipped, so "<meta/charset=x>" reads charset. Afterwards pos_
// rests past a closing quote, on the byte that ended an unquoted value, or on the first byte after
// a bare name's trailing whitespace.
std::optional<Attribute> Prescan::NextAttribute() {
  while (!AtEnd() && (IsAsciiWhitespace(Byte()) || Byte() == '/')) ++pos_;
  // A tag cut off by the end of the bytes, even between attributes, gives nullopt.
  if (AtEnd()) return std::nullopt;
  Attribute attribute;
  // pos_ stays on ">" so that the caller sees the tag's end there.
  if (Byte() == '>') return attribute;
  // The name: an "=" that starts it is part of it.
  for (;; ++pos_) {
    if (AtEnd()) return std::nullopt;
    const char b = Byte();
    // Example: "==x" reads the name "=" and then the value x after the second "=".
    if (b == '=' && !attribute.name.empty()) break;
    if (IsAsciiWhitespace(b)) {
      while (!AtEnd() && IsAsciiWhitespace(Byte())) ++pos_;
      if (AtEnd()) return std::nullopt;
      if (Byte() != '=') return attribute;  // a name without a value
      break;
    }
    // A name ended by "/" or ">" has no value; pos_ is left on that byte for the next call.
    if (b == '/' || b == '>') return attribute;
    attribute.name += ToLowerAscii(b);
  }
  ++pos_;  // past the "="
  while (!AtEnd() && IsAsciiWhitespace(Byte())) ++pos_;
  if (AtEnd()) return std::nullopt;
  const char first = Byte();
  // A quoted value may hold spaces, ">" and "<meta". It ends only at a matching quote, so a double
  // quote inside single quotes is kept.
  if (first == '"' || first == '\'') {
    for (++pos_; !AtEnd(); ++pos_) {
      if (Byte() == first) {
        ++pos_;
        return attribute;
      }
      attribute.value += ToLowerAscii(Byte());
    }
    return std::nullopt;
  }
  // An "=" right before ">" gives an empty value and leaves ">" for the next call to report.
  if (first == '>') return attribute;
  // An unquoted value stops at whitespace or ">"; a "/" or a quote inside it is kept.
  for (; !AtEnd(); ++pos_) {
    if (IsAsciiWhitespace(Byte()) || Byte() == '>') return attribute;
    attribute.value += ToLowerAscii(Byte());
  }
  return std::nullopt;
}

// The label after the first "charset" that an "=" follows in a content attribute's value, as
// the encoding it names; empty when there is none, when its quote is not closed, or when the
// label is unknown.
QByteArrayView EncodingInContent(std::string_view content) {
  static constexpr std::string_view kCharset = "charset";
  const auto skipWhitespace = [&](std::size_t at) {
    while (at < content.size() && IsAsciiWhitespace(content[at])) ++at;
    return at;
  };
  // Each pass looks for the next "charset". A match not followed by "=" is skipped, and the search
  // resumes past it, so "charsetx; charset=utf-8" yields UTF-8.
  for (std::size_t at = 0;;) {
    at = content.find(kCharset, at);  // the value is in small letters
    if (at == std::string_view::npos) return {};
    at = skipWhitespace(at + kCharset.size());
    if (at >= content.size() || content[at] != '=') continue;
    at = skipWhitespace(at + 1);
    // An "=" with nothing after it ends the search: no later "charset" is tried.
    if (at >= content.size()) return {};
    const char first = content[at];
    if (first == '"' || first == '\'') {
      const std::size_t close = content.find(first, at + 1);
      // An unclosed quote declares nothing, again without trying later occurrences.
      if (close == std::string_view::npos) return {};
      return EncodingForLabel(ByteView(content.substr(at + 1, close - at - 1)));
    }
    // Example: "text/html; charset=koi8-r; x" takes "koi8-r" and gives KOI8-R. An empty label, as
    // in "charset=;", gives an empty result.
    const std::size_t end = content.find_first_of("\t\n\f\r ;", at);
    // Up to the end of the value when neither follows (end is npos).
    return EncodingForLabel(ByteView(content.substr(at, end - at)));
  }
}

// Each attribute name counts only at its first occurrence, since std::exchange returns the old
// flag. A charset attribute always sets the result, even to empty for an unknown label. content
// only sets it when nothing has declared yet. The encoding views point into static literals, not
// the attribute text, so they survive each iteration's Attribute.
std::optional<QByteArrayView> Prescan::MetaDeclaration() {
  bool seenHttpEquiv = false;
  bool seenContent = false;
  bool seenCharset = false;
  bool gotPragma = false;    // http-equiv="content-type"
  bool needsPragma = false;  // the declaration comes from content
  bool declares = false;     // a content or charset attribute has named a label
  QByteArrayView encoding;   // empty for an unknown charset label
  for (;;) {
    const std::optional<Attribute> attribute = NextAttribute();
    if (!attribute) return std::nullopt;
    const std::string& name = attribute->name;
    if (name.empty()) break;
    if (name == "http-equiv" && !std::exchange(seenHttpEquiv, true)) {
      gotPragma = gotPragma || attribute->value == "content-type";
    } else if (name == "content" && !std::exchange(seenContent, true)) {
      const QByteArrayView inContent = EncodingInContent(attribute->value);
      // An unknown or absent label in content changes nothing, so the tag can still declare
      // through charset.
      if (!inContent.isEmpty() && !declares) {
        encoding = inContent;
        declares = true;
        needsPragma = true;
      }
    } else if (name == "charset" && !std::exchange(seenCharset, true)) {
      encoding = EncodingForLabel(ByteView(attribute->value));
      declares = true;
      needsPragma = false;
    }
  }
  if (!declares || (needsPragma && !gotPragma) || encoding.isEmpty()) return QByteArrayView();
  // Bytes read as ASCII to find this tag are no UTF-16.
  if (encoding == "UTF-16LE" || encoding == "UTF-16BE") return QByteArrayView("UTF-8");
  if (encoding == "x-user-defined") return QByteArrayView("windows-1252");
  return encoding;
}

}  // namespace

// Example: " Latin1\n" trims to "Latin1", is lowered to "latin1" in the fixed buffer, and finds
// the windows-1252 row.
QByteArrayView EncodingForLabel(QByteArrayView label) {
  std::string_view trimmed(label.data(), std::size_t(label.size()));
  while (!trimmed.empty() && IsAsciiWhitespace(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && IsAsciiWhitespace(trimmed.back())) trimmed.remove_suffix(1);
  // The length check also keeps the copy within lower's kLongestLabel bytes.
  if (trimmed.empty() || trimmed.size() > kLongestLabel) return {};
  std::array<char, kLongestLabel> lower{};
  std::ranges::transform(trimmed, lower.begin(), ToLowerAscii);
  const std::string_view key(lower.data(), trimmed.size());
  const auto found = std::ranges::lower_bound(kLabels, key, {}, &Label::label);
  // lower_bound gives the first label not less than the key. Only an exact match counts, so a
  // prefix such as "utf" finds nothing.
  if (found == kLabels.end() || found->label != key) return {};
  return QByteArrayView(found->encoding);
}

QByteArrayView PrescanMetaDeclaration(QByteArrayView bytes) {
  // Example: of a 5000-byte page only bytes 0 to 1023 are scanned, so a <meta> that starts at byte
  // 1000 and closes past 1023 declares nothing; shorter pages are used whole.
  const qsizetype length = std::min(bytes.size(), kPrescanLength);
  return Prescan(std::string_view(bytes.data(), std::size_t(length))).Run();
}

}  // namespace charset
