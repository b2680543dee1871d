#include "fetch/page_decoding.h"

#include "text/codepage.h"
#include "text/text_search.h"

#include <algorithm>

namespace {

// Restores the received bytes from the body text and decodes them as UTF-8.
QString RedecodeAsUtf8(const QString& bodyText) {
  return codepage::FromUtf8Lenient(codepage::ToCp1251(bodyText));
}

// Only ASCII letters are folded, so no other character can pass for one of "UTF-8".
bool IsUtf8Name(QStringView charset) {
  static constexpr QStringView kUtf8 = u"UTF-8";
  if (charset.size() != kUtf8.size()) return false;
  for (qsizetype i = 0; i < charset.size(); ++i) {
    char16_t c = charset[i].unicode();
    if (c >= u'a' && c <= u'z') c -= u'a' - u'A';
    if (c != kUtf8[i].unicode()) return false;
  }
  return true;
}

}  // namespace

QString StreamToString(const QByteArray* stream, qint64 count) {
  if (stream == nullptr || count <= 0) return QString();
  count = std::min<qint64>(count, stream->size());
  return codepage::FromCp1251(QByteArrayView(*stream).first(count));
}

QString DecodeHomePage(const QString& bodyText, const QString& contentType) {
  QString text = bodyText;
  if (!text.isEmpty() && !text::ContainsIgnoreCase(text, u"Content-Type") &&
      text::ContainsIgnoreCase(contentType, u"charset")) {
    // The header's declaration, placed where the page's own would be found.
    text += u"\r\n<!--\r\n<meta http-equiv=\"Content-Type\" content=\"";
    text += contentType;
    text += u"\" />\r\n-->";
  }
  if (IsUtf8Name(ExtractMetaCharset(text))) return RedecodeAsUtf8(text);
  return text;
}

QString DecodeSubPage(const QString& bodyText) { return RedecodeAsUtf8(bodyText); }

QString ExtractMetaCharset(const QString& text) {
  const qsizetype declaration = text::IndexOfIgnoreCase(text, u"content-type");
  if (declaration < 0) return QString();
  const qsizetype tagEnd = text.indexOf(u'>', declaration);
  QStringView tag = tagEnd < 0 ? QStringView() : QStringView(text).first(tagEnd + 1);

  // The tag begins at the last "<" before it; that search stops at the first NUL.
  const qsizetype nul = tag.indexOf(QChar(0));
  const qsizetype tagStart = text::LastIndexOf(nul < 0 ? tag : tag.first(nul), u"<");
  if (tagStart >= 0) tag = tag.sliced(tagStart);

  static constexpr QStringView kCharset = u"charset=";
  const qsizetype charset = text::IndexOfIgnoreCase(tag, kCharset);
  if (charset < 0) return QString();
  const QStringView value = tag.sliced(charset + kCharset.size());
  qsizetype end = value.indexOf(u'"');
  if (end < 0) end = value.indexOf(u'\'');
  return end < 0 ? QString() : value.first(end).toString();
}
