// CGifAnimationWriter: writes an animated GIF89a frame by frame with the program's own LZW coder: a
// looping block, a comment, and per frame a graphic control block (delay, disposal, transparent index)
// and a local colour table. Frames are written as they come, so memory stays at one frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/dib.h"

class CGifAnimationWriter {
public:
    CGifAnimationWriter() = default;
    ~CGifAnimationWriter();  // closes a file left open; the partial file stays for its owner to delete
    CGifAnimationWriter(const CGifAnimationWriter&) = delete;
    CGifAnimationWriter& operator=(const CGifAnimationWriter&) = delete;

    // Creates `path` ("wb") and writes the header: logical screen width x height (1..65535), no global
    // colour table, a NETSCAPE2.0 block with repeat count loopSetting - 1 (clamped to 0..65535) when
    // loopSetting > 0, and the comment (skipped when empty). False when the size is invalid or the
    // file cannot be created or written.
    bool Open(const std::string& path, int width, int height, int loopSetting, const std::string& comment);

    // One frame of the screen's size: width x height palette indices (rows top-down), `colours` palette
    // entries (1..256), delay in hundredths of a second (clamped to 0..65535), disposal method (0..7),
    // transparent index (-1 = none). The local colour table has the smallest power of two >= colours.
    bool AddIndexedFrame(const std::uint8_t* indices, const RGBQUAD* palette, int colours, int delay, int disposal,
                         int transparentIndex);

    // Quantises `frame` to 256 colours (index 0 reserved for fully transparent pixels when
    // `transparent`; error diffusion when `dither`) and adds it. The frame must be the screen's size.
    bool AddFrame(const CDib& frame, int delay, int disposal, bool transparent, bool dither);

    // Writes the trailer and closes the file; false when any write failed (the file is then incomplete).
    bool Close();

    bool IsOpen() const { return m_file != nullptr; }
    int GetFrameCount() const { return m_frames; }

private:
    bool Put(const std::vector<std::uint8_t>& bytes);

    std::FILE* m_file = nullptr;
    bool m_failed = false;
    int m_width = 0;
    int m_height = 0;
    int m_frames = 0;
    std::vector<std::uint8_t> m_buffer;
};
