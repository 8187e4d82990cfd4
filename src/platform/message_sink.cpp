#include "platform/message_sink.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

class CHeadlessSink final : public IMessageSink {
public:
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        std::lock_guard lock(m_mutex);
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        return DefaultAnswer(style);
    }
    void Log(const std::string& line) override {
        std::lock_guard lock(m_mutex);
        std::fprintf(stdout, "%s\n", line.c_str());
        std::fflush(stdout);
    }

private:
    std::mutex m_mutex;
};

CHeadlessSink g_HeadlessSink;
std::atomic<IMessageSink*> g_Sink{nullptr};

}  // namespace

int DefaultAnswer(unsigned style) {
    const unsigned type = style & MB_TYPEMASK;
    const unsigned def = (style & MB_DEFMASK) >> 8;  // 0 first button, 1 second, 2 third
    switch (type) {
        case MB_OKCANCEL: return def == 1 ? IDCANCEL : IDOK;
        case MB_YESNO: return def == 1 ? IDNO : IDYES;
        case MB_YESNOCANCEL: return def == 1 ? IDNO : def == 2 ? IDCANCEL : IDYES;
        default: return IDOK;
    }
}

void SetMessageSink(IMessageSink* sink) { g_Sink.store(sink); }

IMessageSink& GetMessageSink() {
    IMessageSink* sink = g_Sink.load();
    return sink ? *sink : g_HeadlessSink;
}

int ShowMessage(const std::string& text, unsigned style, const std::string& caption) {
    return GetMessageSink().Show(text, caption, style);
}

void ShowInternalError(const std::string& text) { GetMessageSink().Show(text, "Error", MB_OK | MB_ICONERROR); }

void LogLine(const std::string& line) { GetMessageSink().Log(line); }
