#include "fetch/page_decoding.h"

#include "fetch/charset_prescan.h"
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

// How a page is read by the encoding declared for it.
enum class Charset { kUndeclared, kUtf8, kWindows1251, kOther };

struct Declaration {
  Charset charset = Charset::kUndeclared;
  QByteArray decoderName;  // kOther: the name of the converter that reads the page
};

// A page whose declaration is read as ASCII is written in a charset that reads ASCII as ASCII.
// A converter that does not (UTF-16, as a header may name it) would turn it into nonsense,
// digits and tags included, so its name counts as no declaration.
bool ReadsAsciiAsAscii(QStringDecoder& decoder) {
  static const QByteArray kAscii = [] {
    QByteArray ascii("\t\n\r");
    for (char c = ' '; c < 0x7F; ++c) ascii.append(c);
    return ascii;
  }();
  return QString(decoder.decode(kAscii)) == QLatin1StringView(kAscii);
}

// What a declared encoding (as charset::EncodingForLabel names it) makes of the page. UTF-8 and
// Windows-1251 are known by their names (the common case costs no converter); any other is
// read by Qt's converter of that name, and counts as no declaration when there is none
// (x-user-defined and replacement have none, nor has ISO-8859-16 in every Qt build).
Declaration Classify(QByteArrayView encoding) {
  if (encoding.isEmpty()) return {};
  if (encoding == "UTF-8") return {Charset::kUtf8, {}};
  if (encoding == "windows-1251") return {Charset::kWindows1251, {}};
  QByteArray name = encoding.toByteArray();
  QStringDecoder decoder(name.constData());
  if (!decoder.isValid() || !ReadsAsciiAsAscii(decoder)) return {};
  return {Charset::kOther, std::move(name)};
}

Declaration HeaderDeclaration(const QString& contentType) {
  return Classify(charset::EncodingForLabel(HeaderCharset(contentType).toLatin1()));
}

QString DecodeAs(const Declaration& declaration, QByteArrayView bytes) {
  QStringDecoder decoder(declaration.decoderName.constData());
  return decoder.decode(bytes);
}

// The charset a page declares: when the page holds no "Content-Type" (any letter case), the
// response header's; failing that, or when the page holds one, the first <meta> declaration
// that the prescan finds in the page's first bytes. head: the page's bytes from its start, at
// least charset::kPrescanLength of them when it has that many.
Declaration DeclaredCharset(QByteArrayView head, bool holdsContentType, const Declaration& header) {
  if (!holdsContentType && header.charset != Charset::kUndeclared) return header;
  return Classify(charset::PrescanMetaDeclaration(head));
}

// The bytes of the body text that the prescan reads.
QByteArray PrescannedBytes(QStringView bodyText) {
  return codepage::ToCp1251(bodyText.first(std::min(bodyText.size(), charset::kPrescanLength)));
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
  const Declaration declared =
      DeclaredCharset(PrescannedBytes(bodyText), holdsContentType, HeaderDeclaration(contentType));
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
  if (std::optional<QString> text = codepage::FromWellFormedUtf8(bytes)) return *std::move(text);
  // A page in Windows-1251 that says so, in the header or in the page, keeps its Cyrillic and
  // no-break spaces; one in another charset is read in it.
  const QString text = bodyText();
  const Declaration header = HeaderDeclaration(contentType);
  if (header.charset == Charset::kWindows1251) return text;  // without reading the page
  const Declaration page =
      DeclaredCharset(bytes, text::ContainsIgnoreCase(text, u"Content-Type"), header);
  if (page.charset == Charset::kWindows1251) return text;
  const Declaration& declared = page.charset != Charset::kUndeclared ? page : header;
  return declared.charset == Charset::kOther ? DecodeAs(declared, bytes)
                                             : codepage::FromUtf8Lenient(bytes);
}

}  // namespace

QString DecodeSubPage(const QString& bodyText, const QString& contentType) {
  return DecodeSubPageBytes(
      codepage::ToCp1251(bodyText), [&] { return bodyText; }, contentType);
}

QString DecodeSubPageBody(const QByteArray& body, const QString& contentType) {
  // Every byte comes back from its Windows-1251 character, so the bytes are the body's own.
  return DecodeSubPageBytes(
      body, [&] { return StreamToString(&body, body.size()); }, contentType);
}
