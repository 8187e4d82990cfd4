// CEditEx: the edit field of the pages and dialogs that hold numbers and names. It reads its text as an
// integer or a real number (always with a decimal point), and lets the program change its text without
// the parent seeing a change notice: the pages apply a typed value after a delay that every change
// restarts, so a value the program writes back must not look like a keystroke.
#pragma once

#include <string>

#include <wx/textctrl.h>

class CEditEx : public wxTextCtrl {
public:
    CEditEx() { Init(); }
    CEditEx(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0) {
        Init();
        Create(parent, id, value, pos, size, style);
    }

    // The text; empty while the control has no window.
    wxString GetText() const;
    // strtol in base 10 (clamped to the int range), 0 when nothing can be read.
    int GetInt() const;
    // strtod in the C locale, 0 when nothing can be read (or NaN was typed).
    double GetDouble() const;
    // GetDouble rounded half away from zero (clamped to the int range, NaN gives 0).
    int GetRoundedInt() const;

    // Set the text; the parent sees the change notice only when `notify` is true.
    void SetInt(bool notify, int value);
    void SetDouble(bool notify, double value, const char* format = "%g");
    void SetTextQuiet(const wxString& text);

private:
    void Init();
    void SetTextNotifying(bool notify, const wxString& text);
    void OnChange(wxCommandEvent& event);

    bool m_notify = true;
};
