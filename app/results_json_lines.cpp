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

// Quotes, backslashes and control characters are escaped, so that no value ends its string;
// so are U+0085, U+2028 and U+2029, which readers that split text into lines take for line
// ends, so that every object stays on its line.
void AppendString(QByteArray& out, const QString& value) {
  QString escaped;
  for (const QChar c : WellFormed(value)) {
    switch (c.unicode()) {
      case u'"':
        escaped += u"\\\"";
        break;
      case u'\\':
        escaped += u"\\\\";
        break;
      case u'\n':
        escaped += u"\\n";
        break;
      case u'\r':
        escaped += u"\\r";
        break;
      case u'\t':
        escaped += u"\\t";
        break;
      default:
        if (c.unicode() < 0x20 || c.unicode() == 0x0085 || c.unicode() == 0x2028 ||
            c.unicode() == 0x2029) {
          escaped += QString::asprintf("\\u%04x", c.unicode());
        } else {
          escaped += c;
        }
    }
  }
  out += '"' + escaped.toUtf8() + '"';
}

// A string, or null for an empty one.
void AppendStringOrNull(QByteArray& out, const QString& value) {
  if (value.isEmpty()) {
    out += "null";
  } else {
    AppendString(out, value);
  }
}

// A JSON array of the items, each written by appendItem.
template <typename List, typename AppendItem>
void AppendArray(QByteArray& out, const List& items, AppendItem appendItem) {
  out += '[';
  for (qsizetype k = 0; k < items.size(); ++k) {
    if (k > 0) out += ',';
    appendItem(items[k]);
  }
  out += ']';
}

}  // namespace

void AppendJsonLine(QByteArray& out, const SiteRecord& row, qsizetype lineNumber) {
  out += "{\"line\":" + QByteArray::number(lineNumber) + ",\"list_line\":";
  AppendString(out, row.origUrl);
  out += ",\"loaded_url\":";
  AppendString(out, row.urlParsed);
  out += ",\"title\":";
  AppendString(out, row.title);
  out += ",\"numbers\":";
  AppendArray(out, row.numbers, [&](const FoundNumber& number) {
    out += "{\"text\":";
    AppendString(out, number.written);
    out += ",\"e164\":";
    AppendStringOrNull(out, number.e164);
    if (!number.extension.isEmpty()) {
      out += ",\"extension\":";
      AppendString(out, number.extension);
    }
    if (number.areaCodeFromSite) out += ",\"area_code\":\"site\"";
    out += ",\"page\":";
    AppendStringOrNull(out, number.page);
    out += '}';
  });
  out += ",\"emails\":";
  AppendArray(out, row.contacts.emails, [&](const FoundEmail& email) {
    out += "{\"address\":";
    AppendString(out, email.address);
    out += ",\"page\":";
    AppendStringOrNull(out, email.page);
    out += '}';
  });
  out += ",\"profiles\":";
  AppendArray(out, row.contacts.profiles, [&](const FoundProfile& profile) {
    out += "{\"kind\":";
    AppendString(out, profile.kind);
    out += ",\"url\":";
    AppendString(out, profile.url);
    out += ",\"page\":";
    AppendStringOrNull(out, profile.page);
    out += '}';
  });
  out += ",\"contact_page\":";
  AppendStringOrNull(out, row.contacts.contactPage);
  out += ",\"error\":";
  AppendStringOrNull(out, row.error);
  out += ",\"status\":";
  AppendString(out, StatusName(row.status));
  out += "}\n";
}

QByteArray ResultsJsonLines(const ResultTable& table) {
  QByteArray out;
  for (qsizetype line = 0; line < table.rowCount(); ++line) {
    AppendJsonLine(out, table.rows[line], line + 1);
  }
  return out;
}
