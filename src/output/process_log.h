// CProcessLog: the log text and Cancel flag of a long output operation (image render, batch run).
// The progress window derives from it; headless runs use it as it is, or a subclass that prints.
#pragma once

#include <atomic>
#include <string>

class CProcessLog {
public:
    static constexpr std::size_t kMaxLogText = 65535;

    virtual ~CProcessLog() = default;
    // The current log text, at most kMaxLogText characters (what the log window shows).
    virtual std::string GetLogText() const { return m_text.substr(0, kMaxLogText); }
    // The whole log, however long the run.
    const std::string& GetWholeLogText() const { return m_text; }
    // Replaces the log text.
    virtual void SetLogText(const std::string& text) { m_text = text; }
    // Appends lines after a blank line (none when the log is empty), the way output operations do. The
    // whole log is kept; a subclass that shows or prints the log gets each added piece once.
    void AppendBlock(const std::string& lines);

    // Set by Cancel (or by SIGINT in a headless run); never reset by the log itself.
    std::atomic<int> cancelled{0};

protected:
    // Called with exactly what AppendBlock added (the separating line breaks and the lines).
    virtual void OnAppended(const std::string& added) { (void)added; }

    std::string m_text;
};

// The log whose cancelled flag the image render's progress callback honours, or null.
extern CProcessLog* g_ProcessDialog;

// The window layer's message pump: dispatches at most `maxMessages` pending window messages, so that a
// progress window stays responsive while an operation runs on the user-interface thread. Headless
// runs install none and pumping does nothing.
using WindowMessagePump = void (*)(int maxMessages);
void SetWindowMessagePump(WindowMessagePump pump);
WindowMessagePump GetWindowMessagePump();
void PumpWindowMessages(int maxMessages);
