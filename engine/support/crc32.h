#pragma once
// CRC-32 (the checksum of zlib, PNG and Ethernet: reflected polynomial 0xEDB88320), for
// records that must tell a torn or damaged copy from a whole one.

#include <QByteArrayView>
#include <cstdint>

namespace crc32 {

// The checksum of bytes, continued from crc (the checksum of the bytes before them; 0 to
// begin), so that Of(b, Of(a)) == Of(a + b).
std::uint32_t Of(QByteArrayView bytes, std::uint32_t crc = 0);

}  // namespace crc32
