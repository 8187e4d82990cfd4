// The real main window with a sample project, for the tests of the side pages: a scratch settings store
// per test process (ui_test_main.cpp), boxes answered at once, the data folders of the build.
#pragma once

#include <gtest/gtest.h>
#include <wx/event.h>
#include <wx/scrolbar.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/pellanor_dlg.h"
#include "controls/tab_ctrl_ex.h"
#include "foundation/data_folder.h"
#include "platform/message_sink.h"
#include "ui_support/main_window_fixture.h"
#include "ui_support/ui_support.h"

class PageTest : public CMainWindowTest {
protected:
    // Starts the main window and loads `example` (a project of the build's examples folder).
    CPellanorDlg& Start(const std::string& example = "card.lvp") {
        CMainWindowTest::Start();
        if (!example.empty()) OpenExample(example);
        return *m_dlg;
    }
    // Shows the page's tab.
    void ShowTab(int index) {
        m_dlg->GetTabs()->SetCurrentPage(index);
        PumpEvents(100);
    }
    // What a keystroke leaves behind: the text changes and the control's change notice reaches the page.
    static void Type(wxTextCtrl* field, const std::string& text) {
        field->SetValue(wxString::FromUTF8(text));
        PumpEvents(10);
    }
    // One scroll notice of a bar, as the toolkit sends it (`position` in the toolkit's numbers).
    static void Scroll(wxScrollBar* bar, wxEventType type, int position = 0) {
        wxScrollEvent event(type, bar->GetId(), position, wxHORIZONTAL);
        event.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(event);
    }
    static void Click(wxWindow* window) {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
        PumpEvents(10);
    }
    // Waits (pumping) until `done` holds or about `ms` milliseconds passed.
    template <class F>
    static bool WaitFor(F done, int ms = 3000) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (done()) return true;
            PumpEvents(20);
        }
        return done();
    }
};
