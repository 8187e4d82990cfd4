// Where the core sends what the Windows program showed in message boxes. The window layer installs
// a sink that shows a real box; without one (batch runs, tests) a line goes to the log and the box's
// default answer is taken, so nothing ever blocks waiting for a user.
#pragma once

#include <string>
#include <vector>

// Message box styles and answers keep their Windows values: stored "remembered answers" use them.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_DEFMASK = 0xF00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // Shows `text` with `caption` and the buttons of `style`; returns the answer (IDOK, IDYES, ...).
    virtual int Show(const std::string& text, const std::string& caption, unsigned style) = 0;
    // One line for the log (batch progress window, standard output when headless).
    virtual void Log(const std::string& line) = 0;
};

// The answer a box of `style` gives when nobody can click: its default button.
int DefaultAnswer(unsigned style);

// Installs the sink (nullptr restores the headless one). Not owned.
void SetMessageSink(IMessageSink* sink);
IMessageSink& GetMessageSink();

// Shorthands. The caption defaults to the product name.
int ShowMessage(const std::string& text, unsigned style = MB_OK, const std::string& caption = "Lumivex");
// States that should not occur: untranslated English, no owner; the operation goes on.
void ShowInternalError(const std::string& text);
// The same for the core's own internal-error boxes, which keep their text, caption and style (as
// "Error: CreateFont" or "Internale error: model not loaded!"); returns the box's answer.
int ShowInternalError(const std::string& text, unsigned style, const std::string& caption);
void LogLine(const std::string& line);

// Internal errors shown so far by any thread (both ShowInternalError and every box whose text begins
// with "Internal error"), and the text of the last one. A batch compares the count before and after a file:
// a picture drawn past such an error is not the project, so it must not be written.
unsigned long InternalErrorCount();
std::string LastInternalError();

// While one of these lives, the boxes its thread shows are held instead (each takes its default
// answer, as nobody could click it), and lines still go to the log; ShowHeld shows them afterwards, in
// order, on the thread that calls it. For work moved to a worker thread whose boxes must still reach
// the user as they would have.
class CHeldMessages {
public:
    CHeldMessages();
    ~CHeldMessages();
    CHeldMessages(const CHeldMessages&) = delete;
    CHeldMessages& operator=(const CHeldMessages&) = delete;

    struct Box {
        std::string text;
        std::string caption;
        unsigned style = 0;
    };
    // Takes the boxes held so far out of `held` and shows them through the installed sink.
    static void ShowHeld(std::vector<Box>& held);
    // The boxes held so far (moved out).
    std::vector<Box> Take();

private:
    CHeldMessages* m_previous;
    std::vector<Box> m_boxes;
    friend class CHoldingSink;
};
