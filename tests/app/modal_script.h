// Answers the modal dialogs that open while it lives (message boxes, dialogs run by a command under
// test), one step per dialog in their order. A dialog beyond the steps is cancelled and counted, so a
// test never hangs on a window it did not expect.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

#include "app/pellanor_dlg.h"
#include "ui_support/ui_support.h"

class CModalScript : public wxTimer {
public:
    using Step = std::function<void(wxDialog*)>;
    explicit CModalScript(std::vector<Step> steps = {}) : m_steps(std::move(steps)) { Start(30); }
    ~CModalScript() override { Stop(); }
    void Notify() override {
        auto* dialog = dynamic_cast<wxDialog*>(FindTopWindow(g_MainDlg));
        // A dialog is answered once, also when a later one takes its place in memory.
        if (!dialog || !dialog->IsModal() || dialog->GetName() == "answered") return;
        dialog->SetName("answered");
        titles.push_back(dialog->GetTitle().ToStdString(wxConvUTF8));
        if (next < m_steps.size()) {
            m_steps[next++](dialog);
        } else {
            ++unexpected;
            dialog->EndModal(wxID_CANCEL);
        }
    }

    std::size_t next = 0;  // steps taken
    int unexpected = 0;    // dialogs cancelled beyond the steps
    std::vector<std::string> titles;

private:
    std::vector<Step> m_steps;
};
