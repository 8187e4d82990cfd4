/*
 * Computes a table-driven 32-bit checksum, one byte at a time, with a table of its own built at
 * compile time. Its values differ from those of the usual CRC-32.
 */
#include "foundation/archive_checksum.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t k = 0; k < 256; ++k) {
        // So entry 0 holds what the common table has at index 1, and entry 255 starts from 256,
        // which eight shifts bring down to 1.
        uint32_t c = k + 1;  // one ahead of the common table: the stored values depend on it
        for (int i = 0; i < 8; ++i) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[k] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

const uint32_t* const g_ArchiveCrcTable = kTable.data();

// The register carries over between calls, so data added in pieces gives the same result as in one
// call.
uint32_t ArchiveCrc32::Add(const void* data, size_t count) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t r = m_register;
    for (size_t i = 0; i < count; ++i) {
        r = kTable[(r ^ p[i]) & 0xFF] ^ (r >> 8);
    }
    m_register = r;
    return r;
}

uint32_t ArchiveCheckValue(const void* data, size_t count) {
    ArchiveCrc32 crc;
    crc.Add(data, count);
    return crc.Value();
}
