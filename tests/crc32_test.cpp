// CRC-32: the published check values, and a checksum taken in two pieces equal to the whole at
// every split, which crosses the eight-byte steps and the byte-by-byte tail.

#include "support/crc32.h"

#include <gtest/gtest.h>
#include <QByteArray>

namespace {

TEST(Crc32, GivesThePublishedCheckValues) {
  EXPECT_EQ(crc32::Of(""), 0u);
  EXPECT_EQ(crc32::Of("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32::Of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(Crc32, ContinuesAcrossAnySplit) {
  const QByteArray bytes = QByteArray("Журнал запуска: \x00\xff\r\n", 33) + QByteArray(40, '\x80');
  const std::uint32_t whole = crc32::Of(bytes);
  for (qsizetype split = 0; split <= bytes.size(); ++split) {
    const QByteArrayView view(bytes);
    EXPECT_EQ(crc32::Of(view.sliced(split), crc32::Of(view.first(split))), whole) << split;
  }
}

}  // namespace
