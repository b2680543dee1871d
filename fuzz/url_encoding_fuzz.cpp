// EncodeUrlForRequest over any address: what it gives passes through it unchanged, holds no
// control character, and after its scheme no character from U+00C0 on (so no surrogate); an
// address of printable ASCII without spaces comes back as it is; the time is linear in the
// address. PunycodeEncodeLabel gives what the steps written out give.

#include "literal/literal_rules.h"
#include "support/fuzz_support.h"
#include "text/url_encoding.h"

#include <algorithm>

namespace {

bool AllBelow(QStringView text, char16_t limit) {
  return std::all_of(text.begin(), text.end(), [&](QChar c) { return c.unicode() < limit; });
}

bool PrintableAscii(QStringView text) {
  return std::all_of(text.begin(), text.end(),
                     [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const QString& address : fuzz::Readings(QByteArrayView(data, qsizetype(size)))) {
    const QString encoded = EncodeUrlForRequest(address);
    fuzz::Check(std::none_of(encoded.begin(), encoded.end(),
                             [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }),
                "EncodeUrlForRequest: a control character stays", address);
    // The scheme passes as it stands but for its control characters; the rest is escaped.
    const qsizetype afterScheme =
        fuzz::HostPartStart(address) > 0 ? encoded.indexOf(QStringLiteral("://")) + 3 : 0;
    fuzz::Check(AllBelow(QStringView(encoded).sliced(afterScheme), 0xC0),
                "EncodeUrlForRequest: a character from U+00C0 on stays", address);
    fuzz::CheckEqual(EncodeUrlForRequest(encoded), encoded,
                     "EncodeUrlForRequest: encoding twice differs from encoding once", address);
    if (PrintableAscii(address)) {
      fuzz::CheckEqual(encoded, address, "EncodeUrlForRequest: changed printable ASCII", address);
    }

    const QString label = PunycodeEncodeLabel(address);
    fuzz::Check(AllBelow(label, 0x80), "PunycodeEncodeLabel: not ASCII", address);
    if (address.size() <= fuzz::kLiteralLimit) {
      fuzz::CheckEqual(label, literal::PunycodeEncodeLabel(address),
                       "PunycodeEncodeLabel: differs from the steps", address);
    }
    fuzz::CheckLinearTime("EncodeUrlForRequest", address,
                          [](const QString& a) { EncodeUrlForRequest(a); });
  }
  return 0;
}
