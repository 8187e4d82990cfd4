// Animated PNG and animated WebP writing, frame by frame, with the open writer held by a CDib.
// Debian's libpng has no APNG support, so the animation chunks (acTL, fcTL, fdAT) are written here:
// each frame is compressed by libpng into a PNG stream in memory, whose image data is then moved
// into the animation file with its own sequence number and check value.
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/dib.h"
#include "imaging/image_file_support.h"
#include "imaging/image_files.h"

namespace {

// One animation in progress. BeginApng hands ownership to the raw pointer m_apngPng of the CDib
// and FinishApng takes it back. frames is the announced count, written the count so far, and
// sequence one running number shared by the fcTL and fdAT chunks.
struct CApngWriter {
    CAtomicOutputFile file;
    int width = 0;
    int height = 0;
    int bits = 32;
    int frames = 0;
    int written = 0;
    uint32_t sequence = 0;
    bool failed = false;
};

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void PutBe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
uint32_t GetBe32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The length field counts the data alone, while the check value covers type and data.
bool WriteChunk(CApngWriter& w, const char type[4], const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return false;
    std::vector<uint8_t> head;
    PutBe32(head, uint32_t(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // zlib's crc32 returns its start value for a null buffer, so the empty IEND chunk has to skip
    // this call or lose the value computed from its type.
    if (size) crc = crc32(crc, data, uInt(size));
    std::vector<uint8_t> tail;
    PutBe32(tail, uint32_t(crc));
    return w.file.Write(head.data(), head.size()) && w.file.Write(data, size) && w.file.Write(tail.data(), 4);
}

bool WriteChunk(CApngWriter& w, const char type[4], const std::vector<uint8_t>& data) {
    return WriteChunk(w, type, data.data(), data.size());
}

// The IDAT payloads of a PNG stream, in order.
bool ExtractImageData(const std::vector<uint8_t>& png, std::vector<std::vector<uint8_t>>& parts) {
    // Starts after the 8-byte signature. Each chunk takes 12 bytes beside its data, so a 13-byte
    // IHDR at 8 puts the next chunk at 33.
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        uint32_t length = GetBe32(&png[pos]);
        // The loop condition guarantees 12 bytes from pos on, so this difference cannot wrap.
        if (length > png.size() - pos - 12) return false;
        const uint8_t* type = &png[pos + 4];
        if (std::memcmp(type, "IDAT", 4) == 0)
            parts.emplace_back(png.begin() + long(pos + 8), png.begin() + long(pos + 8 + length));
        if (std::memcmp(type, "IEND", 4) == 0) return !parts.empty();
        pos += 12 + length;
    }
    return false;
}

CApngWriter* ApngOf(CDib* dib) {
    return static_cast<CApngWriter*>(dib->m_apngPng);
}

// The Begin methods store this in m_abandonWriters. It drops both kinds of writer; the empty path
// makes the WebP one close without writing.
void AbandonWriters(CDib* dib) {
    dib->FinishApng(false);
    dib->FinishWebPAnimation(std::string());
}

}  // namespace

bool CDib::BeginApng(const std::string& path, int width, int height, int frames, int plays, int bits,
                     int dpi) {
    // An animation still open is dropped first, even if the arguments below are then refused.
    FinishApng(false);
    if (!IsAcceptableImageSize(width, height) || frames <= 0 || plays < 0) return false;
    auto writer = std::make_unique<CApngWriter>();
    if (!writer->file.Open(path)) return false;
    writer->width = width;
    writer->height = height;
    // A palette animation would need one palette for every frame; such requests get RGBA.
    writer->bits = bits == 24 ? 24 : 32;
    writer->frames = frames;

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool ok = writer->file.Write(kSignature, 8);
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, uint32_t(width));
    PutBe32(ihdr, uint32_t(height));
    ihdr.push_back(8);
    // Colour type 2 is RGB and 6 is RGBA. AddApngFrame encodes with the same bits, as a frame has
    // no colour type of its own.
    ihdr.push_back(writer->bits == 24 ? 2 : 6);
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    ok = ok && WriteChunk(*writer, "IHDR", ihdr);
    if (ok && dpi != 0) {
        std::vector<uint8_t> phys;
        // Dots per inch become pixels per metre, rounded: 96 / 0.0254 is about 3779.5, stored as
        // 3780.
        const uint32_t ppm = uint32_t(dpi / 0.0254 + 0.5);
        PutBe32(phys, ppm);
        PutBe32(phys, ppm);
        phys.push_back(1);
        ok = WriteChunk(*writer, "pHYs", phys);
    }
    // acTL has to come before the first IDAT, so the frame count is fixed before a frame exists. A
    // plays value of 0 means endless repetition.
    std::vector<uint8_t> actl;
    PutBe32(actl, uint32_t(frames));
    PutBe32(actl, uint32_t(plays));
    ok = ok && WriteChunk(*writer, "acTL", actl);
    if (!ok) return false;  // the writer's destructor removes the temporary file
    m_apngFile = writer->file.File();
    m_apngPng = writer.release();
    m_abandonWriters = AbandonWriters;
    return true;
}

// A failure, a wrong size or a surplus frame included, closes the whole animation through
// FinishApng, which deletes w.
bool CDib::AddApngFrame(const CDib* frame, int delayMs) {
    CApngWriter* w = ApngOf(this);
    if (!w) return false;
    bool ok = frame && frame->IsValid() && w->written < w->frames;
    const int fw = ok ? frame->GetWidth() : 0, fh = ok ? frame->GetHeight() : 0;
    // The first frame is the default image and must cover the canvas; later ones must fit in it.
    if (ok) ok = w->written == 0 ? (fw == w->width && fh == w->height) : (fw <= w->width && fh <= w->height);
    std::vector<uint8_t> png;
    std::vector<std::vector<uint8_t>> parts;
    if (ok) ok = EncodePngStream(*frame, w->bits, 0, 9, png) && ExtractImageData(png, parts);
    if (ok) {
        std::vector<uint8_t> fctl;
        // Numbers run on across both chunk types: frame 0 takes 0, frame 1 takes 1 for its fcTL
        // and 2 for its first fdAT. IDAT carries none.
        PutBe32(fctl, w->sequence++);
        PutBe32(fctl, uint32_t(fw));
        PutBe32(fctl, uint32_t(fh));
        PutBe32(fctl, 0);
        PutBe32(fctl, 0);
        // The delay is a fraction over 1000, so 40 ms is 40/1000 s; values above 65535 ms are cut
        // to that.
        PutBe16(fctl, uint32_t(std::clamp(delayMs, 0, 0xFFFF)));
        PutBe16(fctl, 1000);
        fctl.push_back(0);  // dispose: none
        fctl.push_back(0);  // blend: source
        ok = WriteChunk(*w, "fcTL", fctl);
        for (const auto& part : parts) {
            if (!ok) break;
            if (w->written == 0) {
                ok = WriteChunk(*w, "IDAT", part);
            } else {
                std::vector<uint8_t> fdat;
                fdat.reserve(part.size() + 4);
                PutBe32(fdat, w->sequence++);
                fdat.insert(fdat.end(), part.begin(), part.end());
                ok = WriteChunk(*w, "fdAT", fdat);
            }
        }
    }
    if (!ok) {
        FinishApng(false);
        return false;
    }
    ++w->written;
    return true;
}

bool CDib::FinishApng(bool writeEnd) {
    // Takes the writer back, so each return below destroys it. With no writer, dropping succeeds
    // and finishing fails.
    std::unique_ptr<CApngWriter> w(ApngOf(this));
    m_apngPng = nullptr;
    m_apngInfo = nullptr;
    m_apngFile = nullptr;
    if (!w) return !writeEnd;
    if (!writeEnd) return true;  // dropping the writer removes its temporary file
    // Fewer frames than the animation control chunk announced make a broken file.
    if (w->written != w->frames) return false;
    return WriteChunk(*w, "IEND", nullptr, 0) && w->file.Commit();
}

bool CDib::BeginWebPAnimation(int width, int height, int loopCount) {
    FinishWebPAnimation(std::string());
    m_webpTimestamp = 0;
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) return false;
    options.anim_params.loop_count = loopCount;
    options.kmax = 1;  // every frame a key frame
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    if (!encoder) return false;
    m_webpEncoder = encoder;
    m_abandonWriters = AbandonWriters;
    return true;
}

bool CDib::AddWebPFrame(const CDib* frame, int quality, int durationMs) {
    auto* encoder = static_cast<WebPAnimEncoder*>(m_webpEncoder);
    if (!encoder || !frame || !frame->IsValid()) return false;
    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.f)) return false;
    // Quality 100 switches to lossless coding; 99 and below stay lossy.
    config.lossless = quality == 100 ? 1 : 0;
    config.quality = float(std::clamp(quality, 0, 100));
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return false;
    picture.use_argb = 1;
    picture.width = frame->GetWidth();
    picture.height = frame->GetHeight();
    picture.argb_stride = frame->GetStride();
    // The pixels are borrowed for the call: WebPPictureFree releases what the library allocated,
    // not this buffer.
    picture.argb = const_cast<uint32_t*>(frame->GetPixels());
    const bool ok = WebPAnimEncoderAdd(encoder, &picture, m_webpTimestamp, &config) != 0;
    WebPPictureFree(&picture);
    // Each timestamp is a start time: durations 40 and 60 place frames at 0 and 40 and leave 100
    // as the end. It advances even when the frame was refused, and the encoder stays open.
    m_webpTimestamp += durationMs;
    return ok;
}

// Closes the encoder whatever the outcome and reports success only for a file written and
// committed, so an empty path gives false.
bool CDib::FinishWebPAnimation(const std::string& path) {
    auto* encoder = static_cast<WebPAnimEncoder*>(m_webpEncoder);
    m_webpEncoder = nullptr;
    if (!encoder) return false;
    bool ok = false;
    if (!path.empty()) {
        WebPData data;
        WebPDataInit(&data);
        // The null frame marks the end time, from which the last frame gets its duration.
        if (WebPAnimEncoderAdd(encoder, nullptr, m_webpTimestamp, nullptr) &&
            WebPAnimEncoderAssemble(encoder, &data) && data.size > 0) {
            CAtomicOutputFile file;
            ok = file.Open(path) && file.Write(data.bytes, data.size) && file.Commit();
        }
        WebPDataClear(&data);
    }
    WebPAnimEncoderDelete(encoder);
    return ok;
}
