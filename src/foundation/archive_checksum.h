// The 32-bit check value stored with every archive entry. It is a CRC-32 variant whose table is
// shifted by one (entry k holds the step value of k + 1), so it differs from zlib's crc32:
// "abc" gives 0x5AFA2A22. Stored archives carry it, so it must stay bit for bit as it is.
#pragma once

#include <cstddef>
#include <cstdint>

// The table, filled once at program start.
extern const uint32_t* const g_ArchiveCrcTable;

class ArchiveCrc32 {
public:
    void Reset() { m_register = 0xFFFFFFFFu; }
    uint32_t Add(unsigned char byte) {
        m_register = g_ArchiveCrcTable[(m_register ^ byte) & 0xFF] ^ (m_register >> 8);
        return m_register;
    }
    uint32_t Add(const void* data, size_t count);
    uint32_t Register() const { return m_register; }
    // The stored check value: the register's complement.
    uint32_t Value() const { return ~m_register; }

private:
    uint32_t m_register = 0xFFFFFFFFu;
};

// The check value of a whole block.
uint32_t ArchiveCheckValue(const void* data, size_t count);
