/*
 * Encodes raw BGRA pictures into an MP4 file inside this process, calling FFmpeg's libraries
 * through a table of function pointers that the runtime fills with dlopen and dlsym. An encoder
 * borrows that table in Open, takes one picture per WriteFrame and finishes the file in Close;
 * Drain carries finished packets from the codec to the container for the last two. The libav
 * objects of a stream live in State, and a null m_state means that no stream is open. Since State
 * keeps a plain pointer to the table, the runtime must outlive its encoders. The probe runs the
 * whole sequence on one small black picture to learn whether encoding works here.
 */
#include "output/mp4_libav.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

// Declarations only: the libraries are opened with dlopen, never linked.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace fs = std::filesystem;

// Every entry point the encoder uses, with the library it comes from (index into the library list).
#define LUMIVEX_LIBAV_FUNCTIONS(X)        \
    X(0, avformat_alloc_output_context2)  \
    X(0, avformat_new_stream)             \
    X(0, avio_open2)                      \
    X(0, avformat_write_header)           \
    X(0, av_interleaved_write_frame)      \
    X(0, av_write_trailer)                \
    X(0, avio_closep)                     \
    X(0, avformat_free_context)           \
    X(1, avcodec_find_encoder)            \
    X(1, avcodec_alloc_context3)          \
    X(1, avcodec_open2)                   \
    X(1, avcodec_parameters_from_context) \
    X(1, avcodec_send_frame)              \
    X(1, avcodec_receive_packet)          \
    X(1, avcodec_free_context)            \
    X(1, av_packet_alloc)                 \
    X(1, av_packet_free)                  \
    X(1, av_packet_rescale_ts)            \
    X(1, av_packet_unref)                 \
    X(2, sws_getContext)                  \
    X(2, sws_scale)                       \
    X(2, sws_freeContext)                 \
    X(3, av_frame_alloc)                  \
    X(3, av_frame_free)                   \
    X(3, av_frame_get_buffer)             \
    X(3, av_frame_make_writable)          \
    X(3, av_strerror)                     \
    X(3, av_log_set_level)                \
    X(3, av_dict_set)                     \
    X(3, av_dict_free)

// Expands the list into one null pointer per function, typed from the headers: X(2, sws_scale)
// becomes a member sws_scale of type decltype(&::sws_scale). decltype does not evaluate its
// operand, so naming the function creates no link dependency.
struct LibavEntryPoints {
#define LUMIVEX_DECLARE(lib, name) decltype(&::name) name = nullptr;
    LUMIVEX_LIBAV_FUNCTIONS(LUMIVEX_DECLARE)
#undef LUMIVEX_DECLARE
};

namespace {

constexpr const char* kRuntimeAvailable = "Media Foundation runtime is available";

// The longest result, "0x" with 16 digits and the terminator, takes 19 of the 32 bytes.
std::string HexCode(unsigned long code) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lX", code);
    return buf;
}

}  // namespace

// ---- runtime ----------------------------------------------------------------------------------------

std::vector<std::string> MediaFoundationRuntime::DefaultLibraries() {
    // Order matters: the entry point table refers to these positions.
    return {"libavformat.so.59", "libavcodec.so.59", "libswscale.so.6", "libavutil.so.57"};
}

MediaFoundationRuntime& MediaFoundationRuntime::Instance() {
    // Loaded once and kept until the process ends, never unloaded: unmapping codec libraries at exit
    // could pull code from under their worker threads. The user-interface thread is its only user.
    static MediaFoundationRuntime* const runtime = new MediaFoundationRuntime(DefaultLibraries());
    return *runtime;
}

// Only stores the names; nothing is opened before Load. A caller's own list must keep the order of
// DefaultLibraries.
MediaFoundationRuntime::MediaFoundationRuntime(std::vector<std::string> libraries)
    : m_libraries(std::move(libraries)) {}

// Closes in the reverse order of opening. The resolved pointers are dead afterwards, so no encoder
// may still be using them.
MediaFoundationRuntime::~MediaFoundationRuntime() {
    for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it) ::dlclose(*it);
}

// Tries once and remembers the outcome: later calls repeat the stored success or failure text
// without touching the libraries again, so a library installed after a failed attempt is not
// noticed by this object.
bool MediaFoundationRuntime::Load(std::string& message) {
    if (m_attempted) {
        message = m_loaded ? kRuntimeAvailable : m_failure;
        return m_loaded;
    }
    m_attempted = true;
    // Undoes a partial load. Clearing the list matters as much as closing the handles, because the
    // destructor would otherwise close them a second time.
    auto fail = [&](std::string text) {
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it) ::dlclose(*it);
        m_handles.clear();
        m_api.reset();
        m_failure = std::move(text);
        message = m_failure;
        return false;
    };
    for (const std::string& name : m_libraries) {
        // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not in the
        // middle of an encode. RTLD_LOCAL keeps the libraries' symbols out of the lookup for
        // objects loaded later.
        void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror clears its text when read and may return null, so it is called once and the
            // result is tested.
            const char* why = ::dlerror();
            return fail(name +
                        " is not available in this runtime (dlopen failed: " + (why ? why : "unknown") + ")");
        }
        m_handles.push_back(handle);
    }
    auto api = std::make_unique<LibavEntryPoints>();
    // The table uses library indexes 0 to 3, so m_handles may be indexed only when at least four
    // were opened. A shorter list ends in the "incomplete" failure below.
    bool complete = m_handles.size() >= 4;
    if (complete) {
#define LUMIVEX_RESOLVE(lib, name)                                                   \
    api->name = reinterpret_cast<decltype(&::name)>(::dlsym(m_handles[lib], #name)); \
    complete = complete && api->name != nullptr;
        LUMIVEX_LIBAV_FUNCTIONS(LUMIVEX_RESOLVE)
#undef LUMIVEX_RESOLVE
    }
    if (!complete) return fail("Media Foundation exports are incomplete in current runtime");
    // The encoder's chatter would land on the program's standard error; only real errors may.
    api->av_log_set_level(AV_LOG_ERROR);
    // Published only when each pointer has been found, which is why the encoder calls through the
    // table without null checks.
    m_api = std::move(api);
    m_loaded = true;
    message = kRuntimeAvailable;
    return true;
}

// ---- encoder ----------------------------------------------------------------------------------------

struct CMediaFoundationEncoder::State {
    // Borrowed from the runtime, not freed here.
    const LibavEntryPoints* api = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    // Belongs to format and is freed along with it, so Release has no step for it.
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    // Tells Release and Close whether format->pb still has to be closed.
    bool fileOpen = false;
    bool headerWritten = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // libav codes are negative ints. The cast to 32 bits comes before the widening to unsigned
    // long, so -22 prints as 0xFFFFFFEA and not with 16 digits.
    std::string Describe(const char* step, int code) const {
        char text[AV_ERROR_MAX_STRING_SIZE] = {0};
        api->av_strerror(code, text, sizeof text);
        return std::string(step) + " failed: " + HexCode(static_cast<std::uint32_t>(code)) + " (" + text +
               ")";
    }
};

CMediaFoundationEncoder::CMediaFoundationEncoder(MediaFoundationRuntime& runtime) : m_runtime(runtime) {}

// Drops an unfinished stream without writing the trailer; only Close completes the file.
CMediaFoundationEncoder::~CMediaFoundationEncoder() {
    Release();
}

// Works at any stage of Open, since each pointer is tested before it is freed. The file is closed
// before the format context goes, because the context holds the pointer to it. Calling it again
// does nothing.
void CMediaFoundationEncoder::Release() {
    if (!m_state) return;
    State& s = *m_state;
    const LibavEntryPoints& api = *s.api;
    if (s.scaler) api.sws_freeContext(s.scaler);
    if (s.frame) api.av_frame_free(&s.frame);
    if (s.packet) api.av_packet_free(&s.packet);
    if (s.codec) api.avcodec_free_context(&s.codec);
    if (s.format) {
        if (s.fileOpen) api.avio_closep(&s.format->pb);
        api.avformat_free_context(s.format);
    }
    m_state.reset();
}

bool CMediaFoundationEncoder::Open(const std::string& path, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t frameRate, std::uint32_t bitRate, int codec,
                                   std::string& message) {
    // Reopening abandons a stream that was not closed, and the timestamps start again from 0.
    Release();
    m_frameCount = 0;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    if (codec == 0)
        codecId = AV_CODEC_ID_H264;
    else if (codec == 1)
        codecId = AV_CODEC_ID_HEVC;
    else {
        message = "Unsupported codec";
        return false;
    }
    if (!m_runtime.Load(message)) return false;
    // The width limit keeps a BGRA row within the int stride that the converter takes: 536870911
    // pixels make 2147483644 bytes, just under INT_MAX. The other values are cast to int below.
    if (width == 0 || height == 0 || frameRate == 0 || width > INT_MAX / 4 || height > INT_MAX ||
        frameRate > INT_MAX) {
        message = "Invalid stream size or frame rate";
        return false;
    }

    m_state = std::make_unique<State>();
    State& s = *m_state;
    s.api = m_runtime.Api();
    s.width = width;
    s.height = height;
    const LibavEntryPoints& api = *s.api;
    // The text is built by the caller while State still exists, then Release destroys it. The
    // references s and api's owner must not be used after this, so each use returns at once.
    auto failed = [&](std::string text) {
        message = std::move(text);
        Release();
        return false;
    };

    // The container is named outright, so the extension of path has no say in it.
    int rc = api.avformat_alloc_output_context2(&s.format, nullptr, "mp4", nullptr);
    if (rc < 0 || !s.format) return failed(s.Describe("avformat_alloc_output_context2", rc));
    const AVCodec* encoder = api.avcodec_find_encoder(codecId);
    if (!encoder) return failed(std::string("No encoder for ") + (codec == 0 ? "H.264" : "HEVC"));
    s.stream = api.avformat_new_stream(s.format, nullptr);
    if (!s.stream) return failed("avformat_new_stream failed");
    s.codec = api.avcodec_alloc_context3(encoder);
    if (!s.codec) return failed("avcodec_alloc_context3 failed");

    AVCodecContext* c = s.codec;
    c->width = static_cast<int>(width);
    c->height = static_cast<int>(height);
    // One tick is one frame, which lets WriteFrame use the frame number as the timestamp: at 30
    // frames per second, frame 45 is shown at 1.5 s.
    c->time_base = AVRational{1, static_cast<int>(frameRate)};
    c->framerate = AVRational{static_cast<int>(frameRate), 1};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->bit_rate = bitRate;
    c->field_order = AV_FIELD_PROGRESSIVE;
    c->thread_count = 0;  // as many as the encoder likes
    // MP4 keeps the codec's parameter sets in the file header instead of in the packets. The flag
    // has to be set before avcodec_open2, which produces them.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The HEVC encoder writes its own report to standard error unless told otherwise.
    AVDictionary* options = nullptr;
    if (codecId == AV_CODEC_ID_HEVC) api.av_dict_set(&options, "x265-params", "log-level=error", 0);
    // The call removes the options it used and leaves the others in the dictionary, so the
    // dictionary is freed before rc is looked at, on success and failure alike.
    rc = api.avcodec_open2(c, encoder, &options);
    api.av_dict_free(&options);
    if (rc < 0) return failed(s.Describe("avcodec_open2", rc));
    // Has to follow avcodec_open2, because the parameter sets copied here exist only once the
    // codec is open.
    rc = api.avcodec_parameters_from_context(s.stream->codecpar, c);
    if (rc < 0) return failed(s.Describe("avcodec_parameters_from_context", rc));
    // Only a proposal: avformat_write_header may choose another time base for the stream, so Drain
    // converts the timestamps with the value found afterwards.
    s.stream->time_base = c->time_base;
    s.stream->avg_frame_rate = c->framerate;
    s.stream->sample_aspect_ratio = c->sample_aspect_ratio;

    // "file:" keeps any name a local file: never a network address or a device.
    rc = api.avio_open2(&s.format->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (rc < 0) return failed(s.Describe("avio_open2", rc));
    s.fileOpen = true;
    rc = api.avformat_write_header(s.format, nullptr);
    if (rc < 0) return failed(s.Describe("avformat_write_header", rc));
    s.headerWritten = true;

    s.frame = api.av_frame_alloc();
    s.packet = api.av_packet_alloc();
    if (!s.frame || !s.packet) return failed("Out of memory for the frame buffers");
    s.frame->format = AV_PIX_FMT_YUV420P;
    s.frame->width = c->width;
    s.frame->height = c->height;
    // Sizes the buffers from the format, width and height set just above; 0 lets the library
    // choose the alignment.
    rc = api.av_frame_get_buffer(s.frame, 0);
    if (rc < 0) return failed(s.Describe("av_frame_get_buffer", rc));
    // Both sides have the same size, so this converts the pixel format and does not resize the
    // picture.
    s.scaler =
        api.sws_getContext(c->width, c->height, AV_PIX_FMT_BGRA, c->width, c->height, AV_PIX_FMT_YUV420P,
                           SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!s.scaler) return failed("sws_getContext failed");
    message = "Media Foundation backend opened";
    return true;
}

// Writes out each packet the codec has ready. EAGAIN means it wants more frames and EOF that a
// flush is complete; both are success. Encoders may hold frames back, so a call after one frame
// can write no packet at all. flush changes only the wording of an error.
bool CMediaFoundationEncoder::Drain(bool flush, std::string& message) {
    State& s = *m_state;
    const LibavEntryPoints& api = *s.api;
    for (;;) {
        const int rc = api.avcodec_receive_packet(s.codec, s.packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            message = s.Describe(flush ? "avcodec_receive_packet(flush)" : "avcodec_receive_packet", rc);
            return false;
        }
        // One frame per packet: the last frame of the file keeps its full duration.
        if (s.packet->duration == 0) s.packet->duration = 1;
        // From frame ticks to the stream's ticks: were the stream at 1/15360 s, frame 3 at 30
        // frames per second would become 3 * 15360 / 30 = 1536.
        api.av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
        s.packet->stream_index = s.stream->index;
        const int wrc = api.av_interleaved_write_frame(s.format, s.packet);
        // The write takes over the packet's data even when it fails, so this merely leaves the
        // packet blank for the next round.
        api.av_packet_unref(s.packet);
        if (wrc < 0) {
            message = s.Describe("av_interleaved_write_frame", wrc);
            return false;
        }
    }
}

// Converts one picture, hands it to the codec and writes whatever packets that yields. pixels must
// hold height rows of rowLength bytes, the first row being the top one.
bool CMediaFoundationEncoder::WriteFrame(const void* pixels, std::size_t rowLength, std::string& message) {
    if (!m_state) {
        message = "The Media Foundation stream is not open";
        return false;
    }
    State& s = *m_state;
    const LibavEntryPoints& api = *s.api;
    // A 64 pixel wide picture needs rows of at least 256 bytes; longer, padded rows are accepted
    // as long as the length fits an int.
    if (!pixels || rowLength < static_cast<std::size_t>(s.width) * 4 || rowLength > INT_MAX) {
        message = "Invalid frame data";
        return false;
    }
    // The codec may still refer to the buffers of the previous picture. This gives the frame new
    // ones in that case, so the conversion does not overwrite a picture waiting to be encoded.
    int rc = api.av_frame_make_writable(s.frame);
    if (rc < 0) {
        message = s.Describe("av_frame_make_writable", rc);
        return false;
    }
    // The converter reads width x 4 bytes of each row, however long the caller's rows are.
    const std::uint8_t* source[4] = {static_cast<const std::uint8_t*>(pixels), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {static_cast<int>(rowLength), 0, 0, 0};
    api.sws_scale(s.scaler, source, sourceStride, 0, static_cast<int>(s.height), s.frame->data,
                  s.frame->linesize);
    s.frame->pts = static_cast<std::int64_t>(m_frameCount);
    rc = api.avcodec_send_frame(s.codec, s.frame);
    if (rc < 0) {
        message = s.Describe("avcodec_send_frame", rc);
        return false;
    }
    if (!Drain(false, message)) return false;
    // Counted only after the codec took the frame and the packets were written, so the first frame
    // has timestamp 0 and a failed one does not advance the count.
    ++m_frameCount;
    return true;
}

// Flushes the codec, writes the trailer and closes the file, in that order. After an error the
// remaining encoding steps are skipped, but the file is still closed and the state released. With
// no open stream it returns true and leaves message alone.
bool CMediaFoundationEncoder::Close(std::string& message) {
    if (!m_state) return true;
    State& s = *m_state;
    const LibavEntryPoints& api = *s.api;
    bool ok = true;
    // A null frame tells the codec that no more input follows, so it gives up the frames it held
    // back. EOF says the flush had already begun and is no error.
    int rc = api.avcodec_send_frame(s.codec, nullptr);
    if (rc < 0 && rc != AVERROR_EOF) {
        message = s.Describe("avcodec_send_frame(flush)", rc);
        ok = false;
    }
    if (ok) ok = Drain(true, message);
    if (ok) {
        // Writes the index that players need to find the frames, so all packets must have been
        // written before.
        rc = api.av_write_trailer(s.format);
        if (rc < 0) {
            message = s.Describe("Finalize (av_write_trailer)", rc);
            ok = false;
        }
    }
    // Closed here and not left to Release, because buffered bytes may reach the disk only now and
    // a full disk would show up in this result. Clearing fileOpen stops Release from closing it
    // again.
    if (s.fileOpen) {
        rc = api.avio_closep(&s.format->pb);
        s.fileOpen = false;
        // An earlier error keeps its message, as it is nearer to the cause.
        if (rc < 0 && ok) {
            message = s.Describe("Finalize (avio_closep)", rc);
            ok = false;
        }
    }
    Release();
    return ok;
}

// ---- probe ------------------------------------------------------------------------------------------

bool ProbeMediaFoundationMp4(int codec, std::string& message, MediaFoundationRuntime& runtime) {
    if (codec != 0 && codec != 1) {
        message = "Unsupported codec";
        return false;
    }
    if (!runtime.Load(message)) return false;

    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    // Falls back to the working folder. current_path resets ec when it succeeds, so the next test
    // judges the fallback alone.
    if (ec || folder.empty()) folder = fs::current_path(ec);
    if (ec || folder.empty()) {
        message = "Unable to determine temporary directory for Media Foundation probe";
        return false;
    }
    // The probe file is created exclusively first, so a name prepared by someone else in a shared
    // temporary folder (a link, say) is never written through.
    const auto ticks =
        static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
    std::string probePath;
    for (int attempt = 0; attempt < 100 && probePath.empty(); ++attempt) {
        // The process id separates programs running at the same time, and each attempt moves the
        // number on: with ticks at 5000 the names end in 5000, 5001 and so on up to 5099.
        const std::string candidate = (folder / ("mp4writer_mf_probe_" + std::to_string(::getpid()) + "_" +
                                                 std::to_string(ticks + attempt) + ".mp4"))
                                          .string();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            // Setting the path ends the loop. The empty file stays in place and the encoder opens
            // it again by name.
            probePath = candidate;
        }
    }
    if (probePath.empty()) {
        message = "Unable to create the Media Foundation probe file in " + folder.string();
        return false;
    }

    bool ok = false;
    {
        // The inner block destroys the encoder before the unlink, so a stream left open by a
        // failed WriteFrame is closed before its file is deleted.
        CMediaFoundationEncoder encoder(runtime);
        // 64 * 64 * 4 = 16384 zero bytes, a black picture with rows of 256 bytes.
        std::vector<std::uint8_t> black(64 * 64 * 4, 0);
        // The first step that fails stops the chain, and its message is the one reported.
        ok = encoder.Open(probePath, 64, 64, 30, 250000, codec, message) &&
             encoder.WriteFrame(black.data(), 64 * 4, message) && encoder.Close(message);
    }
    ::unlink(probePath.c_str());
    // Replaces the text that a successful Open left in message.
    if (ok) message = "Media Foundation MP4 probe succeeded";
    if (!ok && message.empty()) message = "Unknown Media Foundation probe error";
    return ok;
}
