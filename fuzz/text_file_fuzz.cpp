// The list file reader over any file: the decoding by byte-order mark keeps what it must (every
// byte of a file in Windows-1251, every unit of a UTF-16 file, well-formed text from UTF-8), and
// the lines, their count and each line by its number agree with the line rule written out, in
// time linear in the text.

#include "literal/literal_rules.h"
#include "support/fuzz_support.h"
#include "text/codepage.h"
#include "text/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString text = text_file::DecodeWithBom(bytes);
  const QString shown = codepage::FromCp1251(bytes);
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    fuzz::Check(literal::IsWellFormedUtf16(text), "DecodeWithBom: UTF-8 gave a lone surrogate",
                shown);
  } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    const bool bigEndian = bytes[0] == '\xFE';
    fuzz::Check(text.size() == (bytes.size() - 2) / 2, "DecodeWithBom: UTF-16 units lost", shown);
    for (qsizetype i = 0; i < text.size(); ++i) {
      const uint8_t first = uint8_t(bytes[2 + 2 * i]);
      const uint8_t second = uint8_t(bytes[3 + 2 * i]);
      const char16_t unit =
          bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
      fuzz::Check(text[i].unicode() == unit, "DecodeWithBom: a UTF-16 unit changed", shown);
    }
  } else if (codepage::LooksLikeUtf8(bytes)) {
    fuzz::CheckEqual(text, QString::fromUtf8(bytes), "DecodeWithBom: UTF-8 text changed", shown);
  } else {
    fuzz::CheckEqual(codepage::ToCp1251(text), bytes, "DecodeWithBom: Windows-1251 bytes lost",
                     shown);
  }

  for (const QString& reading : fuzz::Readings(bytes)) {
    for (const QString& list : {text, reading}) {
      const QStringList lines = text_file::SplitLines(list);
      fuzz::CheckEqual(lines, literal::SplitListLines(list), "SplitLines: differs from the rule",
                       list);
      fuzz::Check(text_file::CountLines(list) == lines.size(),
                  "CountLines: differs from SplitLines", list);
      for (qsizetype k : {qsizetype(0), qsizetype(1), lines.size() / 2, lines.size() - 1,
                          lines.size(), lines.size() + 7}) {
        if (k < 0) continue;
        fuzz::CheckEqual(text_file::LineAt(list, k), lines.value(k),
                         "LineAt: differs from SplitLines at line " + std::to_string(k), list);
      }
    }
    fuzz::CheckLinearTime("SplitLines", reading,
                          [](const QString& t) { text_file::SplitLines(t); });
  }
  return 0;
}
