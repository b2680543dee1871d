#include "fetch/page_decoding.h"

#include "text/codepage.h"
#include "text/text_search.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>

namespace {

// Restores the received bytes from the body text and decodes them as UTF-8.
QString RedecodeAsUtf8(const QString& bodyText) {
  return codepage::FromUtf8Lenient(codepage::ToCp1251(bodyText));
}

bool IsSpace(QChar c) { return c.unicode() <= 32; }

// The name with its surrounding spaces and one pair of quotes around it taken off.
QStringView BareName(QStringView name) {
  name = text::TrimView(name);
  if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'') &&
      name.back() == name.front()) {
    name = text::TrimView(name.sliced(1, name.size() - 2));
  }
  return name;
}

// Only ASCII letters are folded, so no other character can pass for one of a name's.
bool EqualsFoldingAscii(QStringView a, QStringView lowerCase) {
  if (a.size() != lowerCase.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t c = a[i].unicode();
    if (c >= u'A' && c <= u'Z') c += u'a' - u'A';
    if (c != lowerCase[i].unicode()) return false;
  }
  return true;
}

bool NamesOneOf(QStringView charset, std::initializer_list<QStringView> names) {
  const QStringView bare = BareName(charset);
  return std::any_of(names.begin(), names.end(),
                     [&](QStringView name) { return EqualsFoldingAscii(bare, name); });
}

bool NamesUtf8(QStringView charset) { return NamesOneOf(charset, {u"utf-8", u"utf8"}); }

bool NamesWindows1251(QStringView charset) {
  return NamesOneOf(charset, {u"windows-1251", u"cp1251", u"x-cp1251"});
}

bool StartsWithUtf8Bom(QStringView bodyText) {
  static constexpr std::array<char, 3> kBom{'\xEF', '\xBB', '\xBF'};
  if (bodyText.size() < 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (codepage::ToCp1251Byte(bodyText[i].unicode()) != kBom[i]) return false;
  }
  return true;
}

// The charset parameter of a Content-Type header value, without the quotes it may stand in.
QStringView HeaderCharset(QStringView contentType) {
  static constexpr QStringView kCharset = u"charset=";
  const qsizetype at = text::IndexOfIgnoreCase(contentType, kCharset);
  if (at < 0) return {};
  QStringView value = text::TrimView(contentType.sliced(at + kCharset.size()));
  if (!value.isEmpty() && (value.front() == u'"' || value.front() == u'\'')) {
    const qsizetype close = text::IndexOf(value, value.front(), 1);
    return value.sliced(1, (close < 0 ? value.size() : close) - 1);
  }
  qsizetype end = 0;
  while (end < value.size() && value[end] != u';' && !IsSpace(value[end])) ++end;
  return value.first(end);
}

// The value of the charset attribute of the first "<meta" tag that has one (the form
// <meta charset="utf-8">, quoted with either quote or not); "" when no tag has one. The tag's
// attributes are read one by one, so "charset=" inside another attribute's value is not taken.
// Each character is read once: the next tag is looked for where this one's reading ended.
QString MetaCharsetAttribute(QStringView text) {
  static constexpr QStringView kMeta = u"<meta";
  qsizetype i = 0;
  for (qsizetype at; (at = text::IndexOfIgnoreCase(text, kMeta, i)) >= 0;) {
    i = at + kMeta.size();
    if (i < text.size() && !IsSpace(text[i]) && text[i] != u'/') continue;  // "<metadata" ...
    const auto atTagEnd = [&] { return i >= text.size() || text[i] == u'>'; };
    while (!atTagEnd()) {
      while (!atTagEnd() && (IsSpace(text[i]) || text[i] == u'/')) ++i;
      const qsizetype nameStart = i;
      while (!atTagEnd() && !IsSpace(text[i]) && text[i] != u'=' && text[i] != u'/') ++i;
      const QStringView name = text.sliced(nameStart, i - nameStart);
      while (!atTagEnd() && IsSpace(text[i])) ++i;
      if (atTagEnd() || text[i] != u'=') continue;  // an attribute without a value
      ++i;
      while (!atTagEnd() && IsSpace(text[i])) ++i;
      qsizetype valueStart = i;
      qsizetype valueEnd = i;
      if (!atTagEnd() && (text[i] == u'"' || text[i] == u'\'')) {
        const qsizetype close = text::IndexOf(text, text[i], i + 1);
        valueStart = i + 1;
        valueEnd = close < 0 ? text.size() : close;
        i = close < 0 ? text.size() : close + 1;
      } else {
        while (!atTagEnd() && !IsSpace(text[i])) ++i;
        valueEnd = i;
      }
      if (EqualsFoldingAscii(name, u"charset")) {
        return text.sliced(valueStart, valueEnd - valueStart).toString();
      }
    }
  }
  return {};
}

// How a page is read by the name it declares.
enum class Charset { kUndeclared, kUtf8, kWindows1251, kOther };

struct Declaration {
  Charset charset = Charset::kUndeclared;
  QByteArray decoderName;  // kOther: the name of the converter that reads the page
};

// A page whose declaration is read as ASCII is written in a charset that reads ASCII as ASCII.
// A converter that does not (UTF-16, UTF-7, EBCDIC) would turn it into nonsense, digits and
// tags included, so its name counts as no declaration.
bool ReadsAsciiAsAscii(QStringDecoder& decoder) {
  static const QByteArray kAscii = [] {
    QByteArray ascii("\t\n\r");
    for (char c = ' '; c < 0x7F; ++c) ascii.append(c);
    return ascii;
  }();
  return QString(decoder.decode(kAscii)) == QLatin1StringView(kAscii);
}

// What a declared name makes of the page. UTF-8 and Windows-1251 are known by their names first
// (the common case costs no converter); any other name is asked of Qt's converters, which know
// the aliases ("koi8r", "cp866", "x-mac-cyrillic" ...).
Declaration Classify(QStringView declared) {
  constexpr qsizetype kLongestName = 40;
  const QStringView bare = BareName(declared);
  if (bare.isEmpty()) return {};
  if (NamesUtf8(bare)) return {Charset::kUtf8, {}};
  if (NamesWindows1251(bare)) return {Charset::kWindows1251, {}};
  if (bare.size() > kLongestName ||
      std::any_of(bare.begin(), bare.end(), [](QChar c) { return c <= u' ' || c > u'~'; })) {
    return {};
  }
  QByteArray name = bare.toLatin1();
  QStringDecoder decoder(name.constData());
  if (!decoder.isValid()) return {};
  const QByteArrayView canonical(decoder.name());
  if (canonical == "UTF-8") return {Charset::kUtf8, {}};
  if (canonical == "windows-1251") return {Charset::kWindows1251, {}};
  if (canonical == "US-ASCII" || canonical == "ISO-8859-1") {
    // As browsers read them: Windows-1252 gives every byte a character.
    name = "windows-1252";
  } else if (!ReadsAsciiAsAscii(decoder)) {
    return {};
  }
  return {Charset::kOther, name};
}

QString DecodeAs(const Declaration& declaration, QByteArrayView bytes) {
  QStringDecoder decoder(declaration.decoderName.constData());
  return decoder.decode(bytes);
}

// The charset a page declares: its first Content-Type declaration's, or the response header's
// when the page holds no "Content-Type"; failing that, or when no converter knows that name, a
// <meta charset> tag's. holdsContentType: whether the body holds "Content-Type" in any letter
// case.
Declaration DeclaredCharset(const QString& bodyText, bool holdsContentType,
                            const QString& contentType) {
  const Declaration declared = holdsContentType ? Classify(ExtractMetaCharset(bodyText))
                                                : Classify(HeaderCharset(contentType));
  if (declared.charset != Charset::kUndeclared) return declared;
  return Classify(MetaCharsetAttribute(bodyText));
}

}  // namespace

QString StreamToString(const QByteArray* stream, qint64 count) {
  if (stream == nullptr || count <= 0) return QString();
  count = std::min<qint64>(count, stream->size());
  return codepage::FromCp1251(QByteArrayView(*stream).first(count));
}

QString DecodeHomePage(const QString& bodyText, const QString& contentType) {
  QString text = bodyText;
  const bool holdsContentType = text::ContainsIgnoreCase(bodyText, u"Content-Type");
  if (!text.isEmpty() && !holdsContentType && text::ContainsIgnoreCase(contentType, u"charset")) {
    // The header's declaration, placed where the page's own would be found.
    text += u"\r\n<!--\r\n<meta http-equiv=\"Content-Type\" content=\"";
    text += contentType;
    text += u"\" />\r\n-->";
  }
  // A byte-order mark outweighs any declaration; a declaration outweighs the bytes.
  if (StartsWithUtf8Bom(bodyText)) return RedecodeAsUtf8(text);
  const Declaration declared = DeclaredCharset(bodyText, holdsContentType, contentType);
  switch (declared.charset) {
    case Charset::kUtf8:
      return RedecodeAsUtf8(text);
    case Charset::kWindows1251:
      return text;
    case Charset::kOther:
      return DecodeAs(declared, codepage::ToCp1251(text));
    case Charset::kUndeclared:
      break;
  }
  const QByteArray bytes = codepage::ToCp1251(text);
  if (codepage::LooksLikeUtf8(bytes)) {
    return codepage::FromUtf8Lenient(bytes);
  }
  return text;
}

namespace {

// The sub-page rules over the received bytes; bodyText gives them one character per byte, and
// is asked for only when the bytes are not well-formed UTF-8.
template <typename BodyText>
QString DecodeSubPageBytes(QByteArrayView bytes, const BodyText& bodyText,
                           const QString& contentType) {
  if (codepage::IsWellFormedUtf8(bytes)) return codepage::FromUtf8Lenient(bytes);
  // A page in Windows-1251 that says so, in the header or in the page, keeps its Cyrillic and
  // no-break spaces; one in another charset is read in it.
  const QString text = bodyText();
  const Declaration header = Classify(HeaderCharset(contentType));
  if (header.charset == Charset::kWindows1251) return text;  // without reading the page
  const Declaration page =
      DeclaredCharset(text, text::ContainsIgnoreCase(text, u"Content-Type"), contentType);
  if (page.charset == Charset::kWindows1251) return text;
  const Declaration& declared = page.charset != Charset::kUndeclared ? page : header;
  return declared.charset == Charset::kOther ? DecodeAs(declared, bytes)
                                             : codepage::FromUtf8Lenient(bytes);
}

}  // namespace

QString DecodeSubPage(const QString& bodyText, const QString& contentType) {
  return DecodeSubPageBytes(codepage::ToCp1251(bodyText), [&] { return bodyText; }, contentType);
}

QString DecodeSubPageBody(const QByteArray& body, const QString& contentType) {
  // Every byte comes back from its Windows-1251 character, so the bytes are the body's own.
  return DecodeSubPageBytes(body, [&] { return StreamToString(&body, body.size()); }, contentType);
}

QString ExtractMetaCharset(const QString& text) {
  const qsizetype declaration = text::IndexOfIgnoreCase(text, u"content-type");
  if (declaration < 0) return QString();
  const qsizetype tagEnd = text::IndexOf(text, QChar(u'>'), declaration);
  QStringView tag = tagEnd < 0 ? QStringView() : QStringView(text).first(tagEnd + 1);

  // The tag begins at the last "<" before it; that search stops at the first NUL.
  const qsizetype nul = text::IndexOf(tag, QChar(0));
  const qsizetype tagStart = text::LastIndexOf(nul < 0 ? tag : tag.first(nul), QChar(u'<'));
  if (tagStart >= 0) tag = tag.sliced(tagStart);

  static constexpr QStringView kCharset = u"charset=";
  const qsizetype charset = text::IndexOfIgnoreCase(tag, kCharset);
  if (charset < 0) return QString();
  // The value ends where an attribute's value, a parameter or the tag would end. The tag ends
  // at a ">", so the end is always found.
  const QStringView value = tag.sliced(charset + kCharset.size());
  qsizetype end = 0;
  while (value[end] != u'"' && value[end] != u'\'' && value[end] != u';' && value[end] != u'>' &&
         !IsSpace(value[end])) {
    ++end;
  }
  return value.first(end).toString();
}
