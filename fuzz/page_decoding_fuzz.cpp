// Page decoding over any body. The input is a response as it reaches the decoders: its first
// line (when there is one of at most 200 bytes) is the Content-Type header, the rest the body.
//
// The home page's text is the body text (with the header's declaration appended when the page
// holds none) either as it stands, decoded as UTF-8, or decoded in a charset that the page or
// the header names after a "charset"; a sub-page's is the body text, the body decoded as UTF-8
// or decoded in a charset so named; both are well-formed UTF-16 and cost time linear in the
// body. The lenient UTF-8 decoding keeps every ASCII byte in its place among the characters,
// and equals a strict decoding on well-formed bytes. The prescan's declaration, once found in
// the body's first bytes, stands whatever bytes follow them.

#include "fetch/charset_prescan.h"
#include "fetch/page_decoding.h"
#include "literal/literal_rules.h"
#include "support/fuzz_support.h"
#include "text/codepage.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

QByteArray AsciiOf(QByteArrayView bytes) {
  QByteArray ascii;
  for (char b : bytes) {
    if ((b & 0x80) == 0) ascii.append(b);
  }
  return ascii;
}

QByteArray AsciiOf(QStringView text) {
  QByteArray ascii;
  for (QChar c : text) {
    if (c.unicode() < 0x80) ascii.append(char(c.unicode()));
  }
  return ascii;
}

// The body text with the header's declaration appended as a commented tag, when the page
// holds no "Content-Type" of its own and the header has a charset.
QString WithHeaderDeclaration(const QString& body, const QString& contentType) {
  if (body.isEmpty() || literal::PosIgnoreCase(u"Content-Type", body) > 0 ||
      literal::PosIgnoreCase(u"charset", contentType) == 0) {
    return body;
  }
  return body + "\r\n<!--\r\n<meta http-equiv=\"Content-Type\" content=\"" + contentType +
         "\" />\r\n-->";
}

// The names that may follow a "charset" (any letter case) in the texts: after any "=", quotes
// and spaces, the run up to a space or ">", cut before each quote, ";", "," or "/" in it, and
// the encoding each such label names; and windows-1252, which stands for ASCII, Latin-1 and
// x-user-defined as browsers read them.
QStringList NamedCharsets(const QStringList& texts) {
  constexpr qsizetype kLongestRun = 64;
  QStringList names{u"windows-1252"_qs};
  for (const QString& text : texts) {
    for (qsizetype at = 0; (at = text.indexOf(u"charset"_qs, at, Qt::CaseInsensitive)) >= 0;) {
      at += 7;
      while (at < text.size() && (text[at] == u'=' || text[at] == u'"' || text[at] == u'\'' ||
                                  text[at].unicode() <= 32)) {
        ++at;
      }
      QString run;
      const auto addName = [&] {
        names.append(run);
        const QByteArrayView encoding = charset::EncodingForLabel(run.toLatin1());
        if (!encoding.isEmpty()) names.append(QString::fromLatin1(encoding));
      };
      for (qsizetype k = at; k < text.size() && run.size() < kLongestRun; ++k) {
        if (text[k] == u'>' || text[k].unicode() <= 32) break;
        if (QStringView(u"\"';,/").contains(text[k]) && !run.isEmpty()) addName();
        run += text[k];
      }
      if (!run.isEmpty()) addName();
    }
  }
  names.removeDuplicates();
  return names;
}

// True when text is what bytes give in one of the named charsets that Qt's converters know.
bool DecodedInOneOf(const QString& text, const QByteArray& bytes, const QStringList& names) {
  return std::any_of(names.begin(), names.end(), [&](const QString& name) {
    QStringDecoder decoder(name.toLatin1().constData());
    return decoder.isValid() && QString(decoder.decode(bytes)) == text;
  });
}

void CheckUtf8Decoding(const QByteArray& bytes) {
  const QString text = codepage::FromUtf8Lenient(bytes);
  const QString shown = codepage::FromCp1251(bytes);
  fuzz::Check(literal::IsWellFormedUtf16(text), "FromUtf8Lenient: a lone surrogate", shown);
  fuzz::CheckEqual(AsciiOf(text), AsciiOf(QByteArrayView(bytes)),
                   "FromUtf8Lenient: ASCII bytes lost or made up", shown);
  const bool wellFormed = literal::IsWellFormedUtf8(bytes);
  fuzz::Check(codepage::IsWellFormedUtf8(bytes) == wellFormed,
              "IsWellFormedUtf8: differs from the table of sequences", shown);
  if (wellFormed) {
    fuzz::CheckEqual(text, literal::FromWellFormedUtf8(bytes),
                     "FromUtf8Lenient: differs on well-formed bytes", shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView input(data, qsizetype(size));
  const fuzz::FirstLine parts = fuzz::SplitFirstLine(input, 200);
  const QString contentType = codepage::FromCp1251(parts.line.toLower());
  const QByteArray& body = parts.rest;

  const QString bodyText = StreamToString(&body, body.size());
  fuzz::CheckEqual(codepage::ToCp1251(bodyText), body, "StreamToString: bytes lost", bodyText);
  CheckUtf8Decoding(body);

  const QString appended = WithHeaderDeclaration(bodyText, contentType);
  const QString home = DecodeHomePage(bodyText, contentType);
  const QString homeAsUtf8 = codepage::FromUtf8Lenient(codepage::ToCp1251(appended));
  const QStringList named = NamedCharsets({bodyText, contentType});
  fuzz::Check(home == appended || home == homeAsUtf8 ||
                  DecodedInOneOf(home, codepage::ToCp1251(appended), named),
              "DecodeHomePage: neither the text, its UTF-8 decoding nor a declared one", bodyText);
  fuzz::Check(literal::IsWellFormedUtf16(home), "DecodeHomePage: a lone surrogate", bodyText);
  if (body.startsWith("\xEF\xBB\xBF")) {
    fuzz::CheckEqual(home, homeAsUtf8, "DecodeHomePage: a byte-order mark does not make UTF-8",
                     bodyText);
  }

  const QString sub = DecodeSubPage(bodyText, contentType);
  fuzz::Check(
      sub == bodyText || sub == codepage::FromUtf8Lenient(body) || DecodedInOneOf(sub, body, named),
      "DecodeSubPage: neither the text, its UTF-8 decoding nor a declared one", bodyText);
  fuzz::CheckEqual(DecodeSubPageBody(body, contentType), sub,
                   "DecodeSubPageBody: differs from DecodeSubPage", bodyText);
  fuzz::Check(literal::IsWellFormedUtf16(sub), "DecodeSubPage: a lone surrogate", bodyText);

  // The prescan reads the bytes in one pass and ends at the declaration's ">": bytes after a
  // declaration found in the body's start cannot change it.
  const QByteArrayView declared = charset::PrescanMetaDeclaration(body);
  const qsizetype scanned = std::min(body.size(), charset::kPrescanLength);
  for (const qsizetype cut : {scanned / 4, scanned / 2, scanned - scanned / 4, scanned - 1}) {
    if (cut <= 0) continue;
    const QByteArrayView inStart = charset::PrescanMetaDeclaration(QByteArrayView(body).first(cut));
    fuzz::Check(inStart.isEmpty() || inStart == declared,
                "PrescanMetaDeclaration: bytes after a declaration changed it", bodyText);
  }

  fuzz::CheckLinearTime("DecodeHomePage", bodyText,
                        [&](const QString& text) { DecodeHomePage(text, contentType); });
  fuzz::CheckLinearTime("DecodeSubPage", bodyText,
                        [&](const QString& text) { DecodeSubPage(text, contentType); });
  return 0;
}
