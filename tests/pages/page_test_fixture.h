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
#include "ui_support/ui_support.h"

class CPageQuietSink : public IMessageSink {
public:
    int Show(const std::string& text, const std::string&, unsigned style) override {
        boxes.push_back(text);
        return DefaultAnswer(style);
    }
    void Log(const std::string&) override {}
    std::vector<std::string> boxes;
};

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("LUMIVEX_DATA");
        g_DataFolder = data && *data ? data : std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/";
        if (g_DataFolder.back() != '/') g_DataFolder += '/';
        g_TexturesFolder = std::string(LUMIVEX_BINARY_DIR) + "/Textures/";
        SetMessageSink(&m_sink);
    }
    void TearDown() override {
        if (m_dlg) {
            m_dlg->Hide();
            delete m_dlg;
            m_dlg = nullptr;
        }
        g_MainDlg = nullptr;
        PumpEvents(10);
        SetMessageSink(nullptr);
    }
    // Starts the main window and loads `example` (a project of the build's examples folder).
    CPellanorDlg& Start(const std::string& example = "card.lvp") {
        m_dlg = new CPellanorDlg({"lumivex"});
        g_MainDlg = m_dlg;
        EXPECT_TRUE(m_dlg->OnInitDialog());
        m_dlg->Show();
        PumpEvents(100);
        if (!example.empty())
        {
            const std::string path = std::string(LUMIVEX_BINARY_DIR) + "/examples/" + example;
            m_dlg->OpenProject(path, false, true);
            EXPECT_EQ(m_dlg->GetProjectPath(), path);
        }
        PumpEvents(50);
        return *m_dlg;
    }
    CStaticGLView& View() { return m_dlg->GetPreview(); }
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

    CPageQuietSink m_sink;
    CPellanorDlg* m_dlg = nullptr;
};
