// A picture written as a binary PPM (P6), for the start-up bench to compare the floor's picture with
// the program's byte for byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "imaging/dib.h"

inline void WritePpm(const CDib& dib, const std::string& file) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return;
    std::fprintf(out, "P6\n%d %d\n255\n", dib.GetWidth(), dib.GetHeight());
    std::string row(static_cast<size_t>(dib.GetWidth()) * 3, '\0');
    for (int y = 0; y < dib.GetHeight(); ++y) {
        const std::uint32_t* p = dib.GetRow(y);
        for (int x = 0; x < dib.GetWidth(); ++x) {
            row[x * 3] = static_cast<char>(p[x] >> 16);
            row[x * 3 + 1] = static_cast<char>(p[x] >> 8);
            row[x * 3 + 2] = static_cast<char>(p[x]);
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    std::fclose(out);
}
