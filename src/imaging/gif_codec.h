// CGifCodec: the program's own reader and writer of still GIF pictures (GIF87a/GIF89a blocks,
// variable-length LZW packed least significant bit first into data sub-blocks). Built on the stack
// for one call; the LZW compressor is also public for the animated GIF writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/dib.h"

class CGifCodec {
public:
    // option: for reading, the ownMemory flag handed to CDib::Create; for writing, the dither flag.
    CGifCodec(CDib* image, int option) : m_image(image), m_option(option) {}

    // Reads the picture (the last image of the file) into the image. False for a file that cannot be
    // opened, is no GIF, holds no image, or whose image data is damaged or cut short.
    bool Load(const std::string& path);
    bool LoadFromMemory(const uint8_t* data, size_t size);

    // Writes the image as a 256-colour GIF89a with index 0 transparent. The file is replaced only
    // when every byte was written.
    bool Save(const std::string& path);
    // The complete GIF file in memory.
    bool WriteStream(std::vector<uint8_t>& out);

    // LZW-compresses count indices (each below 1 << minCodeSize) into data sub-blocks of at most
    // 254 bytes, each preceded by its length, followed by the block terminator 0. minCodeSize 2..8.
    static void CompressLzw(const uint8_t* indices, size_t count, int minCodeSize, std::vector<uint8_t>& out);

    // Number of codes in the last decoded image that pointed beyond the string table.
    int GetBadCodeCount() const { return m_badCodes; }

private:
    class CByteSource;

    bool ReadStream(CByteSource& in);
    // 0: all rows decoded; negative: damaged or cut short (-1 truncated, -10 memory, -20 code size).
    int DecodeImage(CByteSource& in);
    void OutputRow(const uint8_t* indices);
    bool SkipSubBlocks(CByteSource& in);

    CDib* m_image;
    int m_option;
    int m_transparent = -1;
    int m_bitsPerIndex = 8;
    RGBQUAD m_palette[256]{};

    int m_width = 0;
    int m_height = 0;
    int m_row = 0;
    int m_rowsDone = 0;
    int m_completeRows = 0;  // rows of the last image that got all their pixels
    bool m_interlaced = false;
    int m_step = 8;
    int m_pass = 0;
    int m_badCodes = 0;
    bool m_terminatorSeen = false;
};
