#include "results_json_lines.h"

namespace {

// Well-formed UTF-16: a surrogate without its other half becomes U+FFFD.
QString WellFormed(const QString& value) {
  QString text = value;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
    } else if (text[i].isSurrogate()) {
      text[i] = QChar::ReplacementCharacter;
    }
  }
  return text;
}

void AppendString(QByteArray& out, const QString& value) {
  out += '"';
  // Bytes of multi-byte UTF-8 sequences are 0x80 and above, so only ASCII needs escaping.
  for (const char byte : WellFormed(value).toUtf8()) {
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(byte) < 0x20) {
          out += QByteArray("\\u00") + QByteArray::number(byte, 16).rightJustified(2, '0');
        } else {
          out += byte;
        }
    }
  }
  out += '"';
}

// A string, or null for an empty one.
void AppendStringOrNull(QByteArray& out, const QString& value) {
  if (value.isEmpty()) {
    out += "null";
  } else {
    AppendString(out, value);
  }
}

}  // namespace

QByteArray ResultsJsonLines(const ResultTable& table) {
  QByteArray out;
  for (qsizetype line = 0; line < table.rowCount(); ++line) {
    const SiteRecord& row = table.rows[line];
    out += "{\"line\":" + QByteArray::number(line + 1) + ",\"list_line\":";
    AppendString(out, row.origUrl);
    out += ",\"loaded_url\":";
    AppendString(out, row.urlParsed);
    out += ",\"title\":";
    AppendString(out, row.title);
    out += ",\"numbers\":[";
    for (qsizetype k = 0; k < row.numbers.size(); ++k) {
      const FoundNumber& number = row.numbers[k];
      if (k > 0) out += ',';
      out += "{\"text\":";
      AppendString(out, number.written);
      out += ",\"e164\":";
      AppendStringOrNull(out, number.e164);
      if (!number.extension.isEmpty()) {
        out += ",\"extension\":";
        AppendString(out, number.extension);
      }
      out += ",\"page\":";
      AppendStringOrNull(out, number.page);
      out += '}';
    }
    out += "],\"error\":";
    AppendStringOrNull(out, row.error);
    out += "}\n";
  }
  return out;
}
