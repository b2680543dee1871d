#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace codepage {
namespace {

// Windows-1251, bytes 0x80 to 0xFF. 0x98 is unassigned in the code page and maps to U+0098 so
// that every byte survives a round trip through text.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// Reverse table for every UTF-16 unit, built once; 64 KiB buys one load per character.
const std::array<char, 65536>& ReverseTable() {
  static const auto table = [] {
    auto t = std::make_unique<std::array<char, 65536>>();
    t->fill('?');
    for (int i = 0; i < 128; ++i) (*t)[i] = static_cast<char>(i);
    for (int i = 0; i < 128; ++i) (*t)[kHighHalf[i]] = static_cast<char>(0x80 + i);
    return t;
  }();
  return *table;
}

constexpr char16_t kReplacement = 0xFFFD;

// Pages are mostly ASCII markup and two-byte letters: these two tests take them at a stride,
// and SequenceLength sees only the rest.

// True when the eight bytes at s are all ASCII.
bool AllAscii8(const unsigned char* s) {
  quint64 eight;
  std::memcpy(&eight, s, sizeof eight);
  return (eight & 0x8080808080808080ULL) == 0;
}

// True when bytes[i] starts a well-formed two-byte sequence (lead C2 to DF, one continuation).
bool IsTwoByteSequence(const unsigned char* s, qsizetype i, qsizetype n) {
  return s[i] >= 0xC2 && s[i] <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80;
}

// Length of the well-formed sequence that starts with lead byte b at bytes[i], or 0 when the
// bytes there are ill-formed; on 0, *subpart is the length of the maximal subpart to replace.
int SequenceLength(const unsigned char* s, qsizetype i, qsizetype n, int* subpart) {
  const unsigned char b = s[i];
  int need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    *subpart = 1;
    return 0;
  }
  int got = 1;
  for (; got < need; ++got) {
    if (i + got >= n) break;
    const unsigned char c = s[i + got];
    const unsigned char low = got == 1 ? lo : 0x80;
    const unsigned char high = got == 1 ? hi : 0xBF;
    if (c < low || c > high) break;
  }
  if (got == need) return need;
  *subpart = got;
  return 0;
}

}  // namespace

QString FromCp1251(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const unsigned char b = in[i];
    out[i] = b < 0x80 ? char16_t(b) : kHighHalf[b - 0x80];
  }
  return text;
}

char ToCp1251Byte(char16_t unit) { return ReverseTable()[unit]; }

QByteArray ToCp1251(QStringView text) {
  QByteArray bytes;
  AppendCp1251(bytes, text);
  return bytes;
}

void AppendCp1251(QByteArray& bytes, QStringView text) {
  const auto& table = ReverseTable();
  const qsizetype start = bytes.size();
  bytes.resize(start + text.size());
  char* out = bytes.data() + start;
  const char16_t* in = text.utf16();
  for (qsizetype i = 0; i < text.size(); ++i) out[i] = table[in[i]];
}

namespace {

// Decodes bytes into out (room for one unit a byte) and gives the units written. Lenient: each
// ill-formed sequence (its maximal subpart) becomes U+FFFD; otherwise the first one ends the
// decoding with -1.
template <bool kLenient>
qsizetype DecodeUtf8(QByteArrayView bytes, char16_t* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  qsizetype o = 0;
  qsizetype i = 0;
  while (i < n) {
    if (i + 8 <= n && AllAscii8(s + i)) {
      for (int k = 0; k < 8; ++k) out[o + k] = s[i + k];
      o += 8;
      i += 8;
      continue;
    }
    const unsigned char b = s[i];
    if (b < 0x80) {
      out[o++] = b;
      ++i;
      continue;
    }
    if (IsTwoByteSequence(s, i, n)) {  // Cyrillic and the like: the usual case
      // A word of them: the loop stays here until the word ends.
      do {
        out[o++] = char16_t(((s[i] & 0x1F) << 6) | (s[i + 1] & 0x3F));
        i += 2;
      } while (i < n && IsTwoByteSequence(s, i, n));
      continue;
    }
    int subpart = 0;
    const int len = SequenceLength(s, i, n, &subpart);
    if (len == 0) {
      if constexpr (!kLenient) return -1;
      out[o++] = kReplacement;
      i += subpart;
      continue;
    }
    char32_t cp;
    if (len == 2) {
      cp = ((b & 0x1F) << 6) | (s[i + 1] & 0x3F);
    } else if (len == 3) {
      cp = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    } else {
      cp = ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
           (s[i + 3] & 0x3F);
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out[o++] = char16_t(0xD800 + (cp >> 10));
      out[o++] = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out[o++] = char16_t(cp);
    }
    i += len;
  }
  return o;
}

}  // namespace

QString FromUtf8Lenient(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);  // never more units than bytes
  text.truncate(DecodeUtf8<true>(bytes, reinterpret_cast<char16_t*>(text.data())));
  return text;
}

std::optional<QString> FromWellFormedUtf8(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  const qsizetype units = DecodeUtf8<false>(bytes, reinterpret_cast<char16_t*>(text.data()));
  if (units < 0) return std::nullopt;
  text.truncate(units);
  return text;
}

bool IsWellFormedUtf8(QByteArrayView bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    if (i + 8 <= n && AllAscii8(s + i)) {
      i += 8;
      continue;
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    if (IsTwoByteSequence(s, i, n)) {
      i += 2;
      continue;
    }
    int subpart = 0;
    const int len = SequenceLength(s, i, n, &subpart);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool LooksLikeUtf8(QByteArrayView bytes) {
  const bool holdsNonAscii =
      std::any_of(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) != 0; });
  return holdsNonAscii && IsWellFormedUtf8(bytes);
}

}  // namespace codepage
