#include "results_json_lines.h"

#include "result_rows.h"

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
  E164Forms e164;
  for (qsizetype row = 0; row < table.rowCount(); ++row) {
    out += "{\"line\":" + QByteArray::number(row + 1) + ",\"list_line\":";
    AppendString(out, table.Data_OrigUrl.value(row));
    out += ",\"loaded_url\":";
    AppendString(out, table.Data_UrlParsed.value(row));
    out += ",\"title\":";
    AppendString(out, TitleAsWritten(table.Data_Title.value(row)));
    out += ",\"numbers\":[";
    const QStringList numbers = NumbersOf(table.Data_ICQ.value(row));
    const QStringList pages = table.Data_PhonePages.value(row);
    for (qsizetype k = 0; k < numbers.size(); ++k) {
      if (k > 0) out += ',';
      out += "{\"text\":";
      AppendString(out, numbers[k]);
      out += ",\"e164\":";
      AppendStringOrNull(out, e164.Of(numbers[k]));
      out += ",\"page\":";
      AppendStringOrNull(out, pages.value(k));
      out += '}';
    }
    out += "],\"error\":";
    AppendStringOrNull(out, table.Data_Error.value(row));
    out += "}\n";
  }
  return out;
}
