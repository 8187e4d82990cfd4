// CAnimationFrameWriter: the format-specific half of an animation export. For each of the nine animation
// formats it sets the writer up before the render pass, takes every rendered frame and finishes the
// file. Everything is written to temporary files beside the target; Commit moves them into place only
// after a complete write, Discard removes them, so a failed or cancelled export leaves no trace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/dib.h"
#include "output/avi_writer.h"
#include "output/mp4_writer.h"
#include "output/swf_writer.h"

class CGifAnimationWriter;
class CSaveTemporary;

// What one export hands to the format writer (read once per export).
struct CAnimationFrameSettings {
    int formatId = 0;  // 0 SWF, 1 GIF, 2 AVI, 3 APNG, 4 WebP, 5 / 7 PNG strip + page, 6 PNG per frame + page, 8 MP4
    int width = 0;
    int height = 0;
    int frames = 0;
    float frameRate = 0.0f;
    std::string target;    // the file the user chose
    std::string tempPath;  // the export's temporary file beside it (".tmp", already created; see the writer)
    bool transparent = false;         // transparent background and a format that keeps it
    std::uint32_t background = 0;     // background colour, 0xAARRGGBB
    int swfQuality = 95;
    int webpQuality = 95;
    int mp4Quality = 4000;  // bits per second
    int gifErrorDiffusion = 1;
    int aviCodec = 0;  // four-character handler code (0 = uncompressed)
    int aviQuality = 0;
    int aviFlip = 0;
    std::string ffmpegPath;  // "" = search
};

class CAnimationFrameWriter {
public:
    // `temp` is the export's temporary (settings.tempPath), which the writer then holds with its own.
    CAnimationFrameWriter(CAnimationFrameSettings settings, std::unique_ptr<CSaveTemporary> temp);
    ~CAnimationFrameWriter();  // abandons open writers and removes temporaries not committed
    CAnimationFrameWriter(const CAnimationFrameWriter&) = delete;
    CAnimationFrameWriter& operator=(const CAnimationFrameWriter&) = delete;

    // Each step shows its own message (error icon) on failure and answers false.
    bool Setup();
    bool AddFrame(int index, const CDib& frame);
    // Runs also after a failed set-up or frame so that open files are closed; answers false when the
    // result is not complete.
    bool Finish();
    // Moves every finished temporary onto its final name (the frame images first, the target last);
    // false (message shown) when a move failed. Every final name is checked first (a folder, a FIFO,
    // a device or a file the user may not write there refuses the whole commit), so that a refusal
    // never leaves some files new and others old. Only after a successful Finish.
    bool Commit();
    // Removes every temporary this writer and the export created.
    void Discard();

    // The file the main output is written to (the export's temporary, or a second one with the
    // format's extension for AVI and MP4).
    const std::string& GetOutputPath() const { return m_output; }
    // Numbers derived from the frame rate.
    int GetRate() const { return m_rate; }
    int GetDelayMs() const { return m_delayMs; }
    int GetGifDelay() const { return m_gifDelay; }

private:
    // A temporary beside the file `beside` (the target, or a frame image) names.
    std::string NewTemp(const std::string& beside, const std::string& extension);
    // "Can't create temporary file!" with what the system answered to the last NewTemp that failed.
    std::string TempFileError() const;
    int PngBits() const { return m_s.transparent ? 32 : 24; }

    CAnimationFrameSettings m_s;
    int m_rate = 0;
    int m_delayMs = 0;
    int m_gifDelay = 0;
    std::string m_output;
    std::string m_baseName;  // the target's name without folder and extension
    std::string m_stem;      // the target without its extension
    bool m_setupDone = false;
    bool m_failed = false;
    bool m_finished = false;
    bool m_committed = false;

    std::unique_ptr<CSwfMovie> m_swf;
    std::unique_ptr<CAviWriter> m_avi;
    std::unique_ptr<CMp4Writer> m_mp4;
    std::unique_ptr<CGifAnimationWriter> m_gif;
    CDib m_dib;  // APNG / WebP encoder state, or the PNG strip
    std::vector<std::uint8_t> m_aviFrame;
    // Temporaries to remove unless committed, and the moves a commit makes (temporary, final name).
    std::vector<std::unique_ptr<CSaveTemporary>> m_temps;
    int m_tempError = 0;
    std::vector<std::pair<std::string, std::string>> m_moves;
};
