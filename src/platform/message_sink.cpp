/*
 * Routes message boxes and log lines to one of three sinks: the current thread's holder if it has
 * one, else the installed sink, else stderr and stdout. Internal errors are counted before
 * routing, so held ones count at once. Log lines pass through a holder without delay.
 */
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
std::atomic<unsigned long> g_InternalErrors{0};
std::mutex g_LastInternalErrorMutex;
std::string g_LastInternalError;

// The text is stored before the count rises, so a reader who sees the new count finds this text or
// a later one.
void NoteInternalError(const std::string& text) {
    {
        std::lock_guard lock(g_LastInternalErrorMutex);
        g_LastInternalError = text;
    }
    g_InternalErrors.fetch_add(1);
}
std::atomic<IMessageSink*> g_Sink{nullptr};
thread_local CHeldMessages* t_held = nullptr;

IMessageSink& InstalledSink() {
    IMessageSink* sink = g_Sink.load();
    return sink ? *sink : g_HeadlessSink;
}

}  // namespace

// The sink of a thread whose boxes are held.
class CHoldingSink final : public IMessageSink {
public:
    // Reached through GetMessageSink only while t_held is set. The caller gets the default answer
    // at once and goes on before anyone sees the box.
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        t_held->m_boxes.push_back({text, caption, style});
        return DefaultAnswer(style);
    }
    void Log(const std::string& line) override { InstalledSink().Log(line); }
};

namespace {
CHoldingSink g_HoldingSink;
}  // namespace

// Holders nest per thread through m_previous, so they must be destroyed in reverse order on the
// thread that made them.
CHeldMessages::CHeldMessages() : m_previous(t_held) { t_held = this; }

CHeldMessages::~CHeldMessages() { t_held = m_previous; }

std::vector<CHeldMessages::Box> CHeldMessages::Take() {
    std::vector<Box> boxes;
    boxes.swap(m_boxes);
    return boxes;
}

// Empties `held` before showing anything. Under another holder on this thread the boxes are held
// again; internal errors are not counted twice, since Show is called directly.
void CHeldMessages::ShowHeld(std::vector<Box>& held) {
    std::vector<Box> boxes;
    boxes.swap(held);
    for (const Box& box : boxes) GetMessageSink().Show(box.text, box.caption, box.style);
}

int DefaultAnswer(unsigned style) {
    const unsigned type = style & MB_TYPEMASK;
    // With MB_YESNOCANCEL, style bits 0x200 give 2, hence IDCANCEL; with MB_YESNO the same 2 falls
    // back to IDYES.
    const unsigned def = (style & MB_DEFMASK) >> 8;  // 0 first button, 1 second, 2 third
    switch (type) {
        case MB_OKCANCEL: return def == 1 ? IDCANCEL : IDOK;
        case MB_YESNO: return def == 1 ? IDNO : IDYES;
        case MB_YESNOCANCEL: return def == 1 ? IDNO : def == 2 ? IDCANCEL : IDYES;
        default: return IDOK;
    }
}

// The sink is not owned and must outlive its use; null brings back the headless one.
void SetMessageSink(IMessageSink* sink) { g_Sink.store(sink); }

IMessageSink& GetMessageSink() {
    return t_held ? static_cast<IMessageSink&>(g_HoldingSink) : InstalledSink();
}

int ShowMessage(const std::string& text, unsigned style, const std::string& caption) {
    if (text.rfind("Internal error", 0) == 0) NoteInternalError(text);
    return GetMessageSink().Show(text, caption, style);
}

void ShowInternalError(const std::string& text) {
    NoteInternalError(text);
    GetMessageSink().Show(text, "Error", MB_OK | MB_ICONERROR);
}

int ShowInternalError(const std::string& text, unsigned style, const std::string& caption) {
    NoteInternalError(text);
    return GetMessageSink().Show(text, caption, style);
}

unsigned long InternalErrorCount() {
    return g_InternalErrors.load();
}

std::string LastInternalError() {
    std::lock_guard lock(g_LastInternalErrorMutex);
    return g_LastInternalError;
}

void LogLine(const std::string& line) { GetMessageSink().Log(line); }
