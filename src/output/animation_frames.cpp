/*
 * Encodes a run of equally sized frames into one animation of the format chosen by the settings.
 * The calls go Setup, AddFrame for each frame, Finish, then Commit, and an instance serves a
 * single export. Until Commit, results go only into temporary files, owned by m_temps; m_output is
 * the path of the main one, and m_moves pairs the finished extra images with their final names. A
 * failure sets m_failed, which is not reset, so later frames and the commit are refused.
 * Destruction without a successful commit removes the temporaries.
 */
#include "output/animation_frames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "foundation/path_parts.h"
#include "imaging/gif_animation.h"
#include "output/format_tables.h"
#include "output/html_pages.h"
#include "platform/atomic_file.h"
#include "platform/message_sink.h"

namespace {

void Error(const std::string& text) { ShowMessage(text, MB_OK | MB_ICONERROR); }

}  // namespace

// The error number comes from the last NewTemp that failed, so this text is meaningful only right
// after NewTemp returned an empty path.
std::string CAnimationFrameWriter::TempFileError() const {
    return std::string("Can't create temporary file!\n\n") + SaveErrorText(m_tempError);
}

// Takes over the temporary the export already created at settings.tempPath; from here on this
// object removes or releases it.
CAnimationFrameWriter::CAnimationFrameWriter(CAnimationFrameSettings settings,
                                             std::unique_ptr<CSaveTemporary> temp)
    : m_s(std::move(settings)) {
    if (temp) m_temps.push_back(std::move(temp));
    // One frame rate gives three values because the formats count time differently: SWF, AVI and
    // MP4 take the rate, GIF its own delay, and APNG, WebP and the HTML pages the delay in
    // milliseconds.
    const CAnimationTiming timing = AnimationTiming(m_s.frameRate);
    m_rate = timing.rate;
    m_delayMs = timing.delayMs;
    m_gifDelay = timing.gifDelay;
    // Setup replaces this path for AVI and MP4, which write to a second temporary with their own
    // extension.
    m_output = m_s.tempPath;
    const CPathParts parts(m_s.target);
    m_baseName = parts.GetName();
    // The stem keeps the folder, so images land beside the target: for /v/spin.html the strip
    // becomes /v/spin.png.
    m_stem = parts.GetPathWithoutExtension();
}

CAnimationFrameWriter::~CAnimationFrameWriter() {
    // Close what is still open before its file is removed.
    m_gif.reset();
    m_mp4.reset();
    m_avi.reset();
    m_swf.reset();
    // An APNG or WebP left unfinished is dropped with its own temporary file.
    m_dib.FinishApng(false);
    m_dib.FinishWebPAnimation(std::string());
    m_dib.Destroy();
    // After a commit the lists are already empty; this serves cancelled and failed exports.
    if (!m_committed) Discard();
}

// Creates a temporary beside the given path and keeps it in m_temps, so that clean-up covers it
// from the start. Returns its path, or an empty string on failure with the reason in m_tempError;
// EIO stands in when the temporary reports no error number, so the message never speaks of error
// 0.
std::string CAnimationFrameWriter::NewTemp(const std::string& beside, const std::string& extension) {
    auto temp = std::make_unique<CSaveTemporary>();
    if (!temp->Create(beside, extension)) {
        m_tempError = temp->GetError() != 0 ? temp->GetError() : EIO;
        return std::string();
    }
    m_temps.push_back(std::move(temp));
    return m_temps.back()->GetPath();
}

// Opens the encoder of the chosen format and must run before the first AddFrame. On failure it
// shows the message itself and sets m_failed, so callers need only stop.
bool CAnimationFrameWriter::Setup() {
    m_setupDone = true;
    const int w = m_s.width, h = m_s.height, n = m_s.frames;
    switch (m_s.formatId) {
    case kAnimFormatSwf:
        m_swf = std::make_unique<CSwfMovie>();
        if (!m_swf->Open(m_output, w, h, m_rate)) {
            Error("Can't create SWF.");
            m_failed = true;
            return false;
        }
        // The colour is split as 0xRRGGBB: 0x336699 is passed as 0x33, 0x66, 0x99.
        m_swf->SetBackgroundColor(static_cast<BYTE>(m_s.background >> 16), static_cast<BYTE>(m_s.background >> 8),
                                  static_cast<BYTE>(m_s.background));
        break;
    case kAnimFormatGif:
        // The frames are encoded as they come instead of being held until the end; the file is the same.
        m_gif = std::make_unique<CGifAnimationWriter>();
        if (!m_gif->Open(m_output, w, h, kGifLoopSetting, kGifAnimationComment)) {
            Error("Can't save GIF!");
            m_failed = true;
            return false;
        }
        break;
    case kAnimFormatAvi: {
        const std::string avi = NewTemp(m_s.target, ".avi");
        if (avi.empty()) {
            Error(TempFileError());
            m_failed = true;
            return false;
        }
        m_output = avi;
        m_avi = std::make_unique<CAviWriter>(w, h);
        m_avi->m_frameRate = static_cast<unsigned>(m_rate);
        m_avi->m_fileName = m_output;
        m_avi->EnsureAviExtension();
        // The name is read back because the line above may change it. Commit finds the temporary
        // to release by comparing paths, so m_output has to be the file really written.
        m_output = m_avi->m_fileName;
        m_avi->m_options.fccType = kStreamTypeVideo;
        m_avi->m_options.fccHandler = static_cast<DWORD>(m_s.aviCodec);
        m_avi->m_options.dwQuality = static_cast<DWORD>(m_s.aviQuality);
        if (m_avi->Init() != kAviOk) {
            Error(m_avi->GetErrorText());
            m_failed = true;
            return false;
        }
        // Sized only after Init succeeded, and reused for each frame.
        m_aviFrame.assign(m_avi->GetImageSize(), 0);
        break;
    }
    case kAnimFormatApng:
        if (!m_dib.BeginApng(m_output, w, h, n, 0, PngBits(), 0)) {
            Error("Can't create APNG.");
            m_failed = true;
            return false;
        }
        break;
    case kAnimFormatWebP:
        // No path is given here: the WebP file is written in one go by Finish.
        if (!m_dib.BeginWebPAnimation(w, h, 0)) {
            Error("Can't create WebP.");
            m_failed = true;
            return false;
        }
        break;
    case kAnimFormatOnePngJs:
    case kAnimFormatOnePngCss: {
        int stripWidth = 0;
        // All frames lie side by side in one bitmap held in memory until Finish; 40 frames of 200
        // pixels need 8000 columns.
        if (!PngStripWidth(n, w, stripWidth) || !m_dib.Create(stripWidth, h, true)) {
            Error("Can't create one PNG. Too large?");
            m_failed = true;
            return false;
        }
        break;
    }
    // Nothing to open: AddFrame writes a separate PNG for each frame.
    case kAnimFormatMultiPngJs:
        break;
    case kAnimFormatMp4: {
        const std::string mp4 = NewTemp(m_s.target, ".mp4");
        if (mp4.empty()) {
            Error(TempFileError());
            m_failed = true;
            return false;
        }
        m_output = mp4;
        m_mp4 = std::make_unique<CMp4Writer>();
        m_mp4->SetFFmpegPath(m_s.ffmpegPath);
        if (!m_mp4->IsAvailable() ||
            !m_mp4->Open(m_output, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                         static_cast<std::uint32_t>(m_rate), static_cast<std::uint32_t>(m_s.mp4Quality),
                         CMp4Writer::kCodecH264, CMp4Writer::kBackendAuto)) {
            Error("Can't create MP4. Error code: " + std::to_string(m_mp4->GetLastError()));
            m_failed = true;
            return false;
        }
        break;
    }
    default:
        Error("Unknown animation format.");
        m_failed = true;
        return false;
    }
    return true;
}

// Passes one frame to the encoder and returns false once anything has failed. Most encoders get no
// index and append in call order, so frames must come as 0, 1, 2 and so on; the order is not
// checked here.
bool CAnimationFrameWriter::AddFrame(int index, const CDib& frame) {
    if (m_failed || !m_setupDone) return false;
    // The buffers and encoders were set up for exactly this size and count, so another size, or
    // index 40 of 40 frames, ends the export. No message is shown for it.
    if (frame.GetWidth() != m_s.width || frame.GetHeight() != m_s.height || index < 0 || index >= m_s.frames) {
        m_failed = true;
        return false;
    }
    const int w = m_s.width, h = m_s.height;
    switch (m_s.formatId) {
    case kAnimFormatSwf: {
        // Each frame goes through a JPEG file beside the target, removed right after it was read.
        CSaveTemporary jpeg;
        bool ok = jpeg.Create(m_s.target, ".jpg") &&
                  const_cast<CDib&>(frame).SaveJpeg(jpeg.GetPath(), true, m_s.swfQuality, 0);
        if (ok) {
            // The JPEG is read back here, so the file must exist until the bitmap is built; a size
            // of 0 counts as a failed frame.
            CSwfJpegBitmap bitmap(SwfFrameBitmapId(index), jpeg.GetPath());
            ok = bitmap.GetSize() > 0;
            if (ok) AddSwfBitmapFrame(*m_swf, index, w, h, bitmap);
        }
        jpeg.Remove();
        if (!ok) {
            Error("SWF write frame failed.");
            m_failed = true;
        }
        break;
    }
    case kAnimFormatGif:
        if (!m_gif->AddFrame(frame, m_gifDelay, kGifDisposalMethod, m_s.transparent, m_s.gifErrorDiffusion != 0)) {
            Error("GIF write frame failed.");
            m_failed = true;
        }
        break;
    case kAnimFormatAvi:
        // The frame reaches the AVI writer only if packing into m_aviFrame succeeded.
        if (!PackAviFrame(frame.GetPixels(), w, h, frame.GetStride(), m_s.aviFlip != 0, m_aviFrame.data(),
                          m_aviFrame.size()) ||
            m_avi->AddFrame(m_aviFrame.data()) != kAviOk) {
            Error("AVI write frame failed.");
            m_failed = true;
        }
        break;
    case kAnimFormatApng:
        if (!m_dib.AddApngFrame(&frame, m_delayMs)) {
            Error("APNG write frame failed.");
            m_failed = true;
        }
        break;
    case kAnimFormatWebP:
        if (!m_dib.AddWebPFrame(&frame, m_s.webpQuality, m_delayMs)) {
            Error("WebP write frame failed.");
            m_failed = true;
        }
        break;
    case kAnimFormatOnePngJs:
    case kAnimFormatOnePngCss:
        // With frames 200 pixels wide, frame 3 starts at column 600.
        m_dib.CopyFrom(&frame, index * w, 0);
        break;
    case kAnimFormatMultiPngJs: {
        // The image is written under a temporary name and only noted in m_moves, so existing
        // images stay as they are until Commit.
        const std::string name = MultiPngFrameName(m_stem, index);
        const std::string temp = NewTemp(name, ".png");
        if (temp.empty() || !const_cast<CDib&>(frame).SavePng(temp, PngBits(), 0)) {
            m_failed = true;  // no message for a single frame image
        } else {
            // Up to 999 of them wait for the commit: none keeps a descriptor open meanwhile.
            m_temps.back()->Unlock();
            m_moves.emplace_back(temp, name);
        }
        break;
    }
    case kAnimFormatMp4:
        // The stride counts 32-bit pixels and WriteFrame wants bytes: 200 becomes 800.
        if (!m_mp4->WriteFrame(frame.GetPixels(), static_cast<std::size_t>(frame.GetStride()) * 4)) {
            Error("MP4 write frame failed. Error code: " + std::to_string(m_mp4->GetLastError()));
            m_failed = true;
        }
        break;
    default:
        m_failed = true;
    }
    return !m_failed;
}

// Closes the encoder and writes what could not be written earlier, such as the strip and the HTML
// page. A second call closes nothing again and repeats the first outcome. It may also run after a
// failed frame.
bool CAnimationFrameWriter::Finish() {
    if (m_finished) return !m_failed;
    m_finished = true;
    const int w = m_s.width, h = m_s.height, n = m_s.frames;
    switch (m_s.formatId) {
    case kAnimFormatSwf:
        // Close stands before the m_failed test so that it runs even after a failed frame; the
        // test only keeps a second message from appearing.
        if (m_swf && !m_swf->Close() && !m_failed) {
            Error("Can't save SWF!");
            m_failed = true;
        }
        break;
    case kAnimFormatGif:
        if (m_gif && m_gif->IsOpen() && !m_gif->Close() && !m_failed) {
            Error("Can't save GIF!");
            m_failed = true;
        }
        break;
    case kAnimFormatAvi:
        // A file whose indexes could not be written is not complete: never take it as done.
        if (m_avi && m_avi->Release() != kAviOk && !m_failed) {
            Error(m_avi->GetErrorText().empty() ? std::string("Can't save AVI!") : m_avi->GetErrorText());
            m_failed = true;
        }
        break;
    case kAnimFormatApng:
        if (!m_dib.FinishApng(true)) {
            Error("Can't save APNG!");
            m_failed = true;
        }
        break;
    case kAnimFormatWebP:
        if (!m_dib.FinishWebPAnimation(m_output)) {
            Error("Can't save WebP!");
            m_failed = true;
        }
        break;
    case kAnimFormatOnePngJs:
    case kAnimFormatOnePngCss: {
        if (!m_dib.IsValid()) break;  // the strip could not be created: nothing was rendered
        const std::string temp = NewTemp(m_stem + ".png", ".png");
        if (temp.empty() || !m_dib.SavePng(temp, PngBits(), 0)) {
            Error("Can't save PNG!");
            m_failed = true;
        } else {
            m_moves.emplace_back(temp, m_stem + ".png");
        }
        // The strip can be large and is not needed for the page, so its memory is given back
        // first.
        m_dib.Destroy();
        // The page is written to the temporary m_output but is given the target's base name,
        // because the images carry their final names once committed.
        if (!FillAnimationPageTemplate(AnimationPageTemplate(m_s.formatId), m_output, false, m_baseName, w, h, n,
                                       m_delayMs)) {
            Error("Can't save HTML!");
            m_failed = true;
        }
        break;
    }
    case kAnimFormatMultiPngJs:
        if (!FillAnimationPageTemplate(kAnimPageMultiPng, m_output, true, m_baseName, w, h, n, m_delayMs)) {
            Error("Can't save HTML!");
            m_failed = true;
        }
        break;
    case kAnimFormatMp4:
        // Without an active backend there is nothing to close.
        if (m_mp4 && m_mp4->GetActiveBackend() != CMp4Writer::kBackendNone && !m_mp4->Close() && !m_failed) {
            Error("MP4 close failed. Error code: " + std::to_string(m_mp4->GetLastError()));
            m_failed = true;
        }
        break;
    default:
        break;
    }
    return !m_failed;
}

// Moves the results over their targets, and only after a Finish without failure. Three frames as
// separate PNGs make four moves, the page being the last. If an earlier move fails, the images
// already moved stay, but the file the user named is untouched.
bool CAnimationFrameWriter::Commit() {
    if (!m_finished || m_failed || m_committed) return false;
    // The frame images first, the file the user named last: a page never points at missing images.
    m_moves.emplace_back(m_output, m_s.target);
    // As every save: a link is kept and its file replaced; a folder, FIFO or device there, or a file the
    // user may not write, is refused. All of them are looked at before the first is replaced.
    for (const auto& [from, to] : m_moves) {
        std::string target;
        int error = 0;
        if (!ResolveSaveTarget(to, target, &error) || (error = CheckReplaceable(target)) != 0) {
            Error("Can't save " + to + "!\n\n" + SaveErrorText(error));
            m_failed = true;
            // Discard empties m_moves, which this loop is walking and `to` refers into, so the
            // message comes before it and the return straight after.
            Discard();
            return false;
        }
    }
    for (const auto& [from, to] : m_moves) {
        int error = 0;
        if (!MoveFileOverTarget(from, to, &error)) {
            Error("Can't save " + to + "!\n\n" + SaveErrorText(error));
            m_failed = true;
            Discard();
            return false;
        }
        // Moved: the name is no longer this export's to remove.
        for (const auto& temp : m_temps)
            if (temp->GetPath() == from) temp->Release();
    }
    // Makes a second Commit return false and tells the destructor that nothing is left to discard.
    m_committed = true;
    // What is left (the export's own temporary, where the output went to a second one: AVI, MP4) goes.
    Discard();
    return true;
}

// Removes the temporaries still owned; those released after their move keep their new place.
// Clearing both lists makes a repeated call harmless.
void CAnimationFrameWriter::Discard() {
    for (const auto& temp : m_temps) temp->Remove();
    m_temps.clear();
    m_moves.clear();
}
