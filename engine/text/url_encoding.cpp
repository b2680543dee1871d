#include "text/url_encoding.h"

#include "text/text_search.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "text/text_search.h"

namespace {

// Punycode parameters (RFC 3492).
constexpr int64_t kBase = 36;
constexpr int64_t kTMin = 1;
constexpr int64_t kTMax = 26;
constexpr int64_t kSkew = 38;
constexpr int64_t kDamp = 700;
constexpr int64_t kInitialBias = 72;
constexpr int64_t kInitialN = 128;

// The path is searched for from the first index after "https://".
constexpr qsizetype kPathSearchStart = 8;

// Units below this stand unescaped in a path: ASCII and also U+0080 to U+00BF.
constexpr char16_t kFirstEscapedPathUnit = 192;

// Outside the labels the host part is escaped from U+0080 on, which leaves it pure ASCII: a
// second encoding may see the path start earlier, and nothing of the host part may then change.
constexpr char16_t kFirstEscapedHostUnit = 128;

// Bias adaptation in 64-bit arithmetic: the deltas of a label of tens of thousands of units
// exceed 32 bits, and every delta the encoder produces fits in 64.
int64_t Adapt(int64_t delta, int64_t numpoints, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / numpoints;
  int64_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + ((kBase - kTMin + 1) * delta) / (delta + kSkew);
}

// Appends q as a generalized variable-length integer under the given bias.
void AppendDeltaDigits(QString& out, int64_t q, int64_t bias) {
  for (int64_t k = kBase;; k += kBase) {
    const int64_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
    if (q < t) break;
    out += PunycodeDigit(int(t + (q - t) % (kBase - t)));
    q = (q - t) / (kBase - t);
  }
  out += PunycodeDigit(int(q));
}

// Counts marked label positions below a given one (a Fenwick tree). The encoder marks each
// unit once the code point being encoded has passed it, so that counting the units below the
// current code point between two of its occurrences does not rescan the label for every
// distinct code point.
class MarkedPositions {
 public:
  explicit MarkedPositions(qsizetype size) : tree_(size_t(size) + 1, 0) {}

  void Mark(qsizetype position) {
    for (size_t i = size_t(position) + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }

  int64_t CountBelow(qsizetype position) const {
    int64_t count = 0;
    for (size_t i = size_t(position); i > 0; i -= i & (~i + 1)) count += tree_[i];
    return count;
  }

 private:
  std::vector<int64_t> tree_;
};

// C0 controls and DEL: raw on the wire they would end the request line or a header early, so
// they are always escaped, wherever they stand in the address.
bool IsControl(char16_t unit) { return unit < 0x20 || unit == 0x7F; }

void AppendHexByte(QString& out, unsigned byte) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  out += QChar(u'%');
  out += QChar(kHex[byte >> 4]);
  out += QChar(kHex[byte & 0xF]);
}

void AppendUtf8Escapes(QString& out, char32_t cp) {
  if (cp < 0x800) {
    AppendHexByte(out, 0xC0 | (cp >> 6));
  } else if (cp < 0x10000) {
    AppendHexByte(out, 0xE0 | (cp >> 12));
    AppendHexByte(out, 0x80 | ((cp >> 6) & 0x3F));
  } else {
    AppendHexByte(out, 0xF0 | (cp >> 18));
    AppendHexByte(out, 0x80 | ((cp >> 12) & 0x3F));
    AppendHexByte(out, 0x80 | ((cp >> 6) & 0x3F));
  }
  AppendHexByte(out, 0x80 | (cp & 0x3F));
}

// The text with its control characters escaped, everything else unchanged.
void AppendControlsEscaped(QString& out, QStringView text) {
  for (const QChar unit : text) {
    if (IsControl(unit.unicode())) {
      AppendHexByte(out, unit.unicode());
    } else {
      out += unit;
    }
  }
}

// Units below firstEscaped unchanged but for the control characters, every other character as
// the percent escapes of its UTF-8 bytes. A surrogate pair is one character (four bytes); a lone
// surrogate becomes U+FFFD.
void AppendPercentEncoded(QString& out, QStringView text, char16_t firstEscaped) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (IsControl(unit)) {
      AppendHexByte(out, unit);
      continue;
    }
    if (unit < firstEscaped) {
      out += QChar(unit);
      continue;
    }
    char32_t cp = unit;
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
      ++i;
    } else if (QChar::isSurrogate(unit)) {
      cp = 0xFFFD;
    }
    AppendUtf8Escapes(out, cp);
  }
}

// The host name's dot-separated labels go through Punycode, empty labels kept. A user name
// before "@", and a port, query or fragment after the name, are percent-encoded instead: folded
// into the last label they would make a host that does not exist.
void AppendEncodedHostPart(QString& out, QStringView hostPart) {
  qsizetype authorityEnd = 0;
  while (authorityEnd < hostPart.size() && hostPart[authorityEnd] != u'?' &&
         hostPart[authorityEnd] != u'#') {
    ++authorityEnd;
  }
  const qsizetype nameStart = text::LastIndexOf(hostPart.first(authorityEnd), QChar(u'@')) + 1;
  qsizetype nameEnd = nameStart;
  while (nameEnd < authorityEnd && hostPart[nameEnd] != u':') ++nameEnd;

  AppendPercentEncoded(out, hostPart.first(nameStart), kFirstEscapedHostUnit);
  qsizetype labelStart = nameStart;
  for (qsizetype i = nameStart; i <= nameEnd; ++i) {
    if (i < nameEnd && hostPart[i] != u'.') continue;
    if (labelStart > nameStart) out += QChar(u'.');
    AppendControlsEscaped(out, PunycodeEncodeLabel(hostPart.sliced(labelStart, i - labelStart)));
    labelStart = i + 1;
  }
  AppendPercentEncoded(out, hostPart.sliced(nameEnd), kFirstEscapedHostUnit);
}

}  // namespace

QString EncodeUrlForRequest(const QString& address) {
  // Control characters are escaped before the address is read: escaped where they stand, those
  // of a scheme would lengthen the text before the path's "/", and a second encoding would then
  // find the path elsewhere and encode the address again.
  if (std::any_of(address.begin(), address.end(), [](QChar c) { return IsControl(c.unicode()); })) {
    QString escaped;
    AppendControlsEscaped(escaped, address);
    return EncodeUrlForRequest(escaped);
  }
  qsizetype pathStart = text::IndexOf(address, QChar(u'/'), kPathSearchStart);
  if (pathStart < 0) pathStart = address.size();
  const QStringView head = QStringView(address).first(pathStart);

  QString out;
  out.reserve(address.size() + 16);
  const qsizetype scheme = text::IndexOf(head, u"://");
  const qsizetype hostStart = scheme < 0 ? 0 : scheme + 3;
  AppendControlsEscaped(out, head.first(hostStart));
  AppendEncodedHostPart(out, head.sliced(hostStart));
  AppendPercentEncoded(out, QStringView(address).sliced(pathStart), kFirstEscapedPathUnit);
  return out;
}

QString PunycodeEncodeLabel(QStringView label) {
  const qsizetype length = label.size();
  QString out = QStringLiteral("xn--");
  // The non-basic units as (value, position), to be encoded in increasing order of value and,
  // for one value, in label order.
  std::vector<std::pair<char16_t, qsizetype>> extended;
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t unit = label[i].unicode();
    if (unit < kInitialN) {
      out += QChar(unit);
    } else {
      extended.emplace_back(unit, i);
    }
  }
  if (extended.empty()) return label.toString();
  const int64_t basic = length - qsizetype(extended.size());
  if (basic > 0) out += QChar(u'-');
  std::sort(extended.begin(), extended.end());

  MarkedPositions below(length);
  for (qsizetype i = 0; i < length; ++i) {
    if (label[i].unicode() < kInitialN) below.Mark(i);
  }
  int64_t n = kInitialN;
  int64_t delta = 0;
  int64_t bias = kInitialBias;
  int64_t h = basic;
  for (size_t group = 0; group < extended.size();) {
    const char16_t m = extended[group].first;
    size_t groupEnd = group;
    while (groupEnd < extended.size() && extended[groupEnd].first == m) ++groupEnd;

    delta += (m - n) * (h + 1);
    n = m;
    qsizetype scanned = 0;  // units before this index have been counted into delta
    for (size_t j = group; j < groupEnd; ++j) {
      const qsizetype position = extended[j].second;
      delta += below.CountBelow(position) - below.CountBelow(scanned);
      AppendDeltaDigits(out, delta, bias);
      bias = Adapt(delta, h + 1, h == basic);
      delta = 0;
      ++h;
      scanned = position + 1;
    }
    delta += below.CountBelow(length) - below.CountBelow(scanned);
    for (size_t j = group; j < groupEnd; ++j) below.Mark(extended[j].second);
    ++delta;
    ++n;
    group = groupEnd;
  }
  return out;
}

int PunycodeAdapt(int delta, int numpoints, bool first) {
  // The encoder never passes a negative delta or fewer than one code point; clamping keeps
  // other callers clear of a division by zero.
  return int(Adapt(std::max(delta, 0), std::max(numpoints, 1), first));
}

QChar PunycodeDigit(int d) { return QChar(char16_t(d < 26 ? 97 + d : 22 + d)); }
