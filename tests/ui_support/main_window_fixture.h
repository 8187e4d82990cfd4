// A fixture for the tests that run the real main window in the test process: the data folders of the
// build, a message sink that answers every box with its default button and remembers the texts
// (CQuietSink of support/recording_sink.h), the window's full start-up, a sample project, and a command
// sender.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "app/pellanor_dlg.h"
#include "app/preview_window.h"
#include "platform/message_sink.h"
#include "support/recording_sink.h"
#include "ui_support/ui_support.h"

// A project of the build's examples folder.
inline std::string ExampleProject(const std::string& name) {
    std::string path = LUMIVEX_BINARY_DIR;
    path += "/examples/";
    path += name;
    return path;
}

class CMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseBuildDataFolders();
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
    // Creates the window, lets `beforeStart` prepare it, runs its start-up and shows it.
    CPellanorDlg& Start(std::vector<std::string> args = {"lumivex"},
                        const std::function<void(CPellanorDlg&)>& beforeStart = nullptr) {
        m_dlg = new CPellanorDlg(std::move(args));
        g_MainDlg = m_dlg;
        if (beforeStart) beforeStart(*m_dlg);
        EXPECT_TRUE(m_dlg->OnInitDialog());
        m_dlg->Show();
        WaitForSizing();
        return *m_dlg;
    }
    // Showing or sizing the window sizes the preview, and a sizing preview holds undo recording off
    // until its quiet spell ends: tests go on once it has and the window is on screen with a size that
    // held for a few looks (the toolkit has read everything the server sent before each look).
    void WaitForSizing() {
        if (!m_dlg) return;
        wxSize last(-1, -1);
        int held = 0;
        // The same size at three looks in a row, a pass of events apart: one look may come between the
        // toolkit's allocation and the size events it sends from its idle time.
        PumpUntil(
            [&] {
                if (!m_dlg) return true;
                const CPreviewWindow* preview = m_dlg->GetPreviewWindow();
                gdk_display_sync(gdk_display_get_default());
                const wxSize now = preview ? preview->GetClientSize() : m_dlg->GetClientSize();
                held = now == last ? held + 1 : 0;
                last = now;
                return held >= 2 && !(preview && preview->IsSizing()) &&
                       (!m_dlg->IsShown() || gtk_widget_get_mapped(m_dlg->m_widget));
            },
            10000);
    }
    // Opens a sample project the way the command line does, without any box.
    void OpenExample(const std::string& name) {
        const std::string path = ExampleProject(name);
        m_dlg->OpenProject(path, false, true);
        EXPECT_EQ(m_dlg->GetProjectPath(), path);
        PumpEvents(50);
    }
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_dlg);
        m_dlg->ProcessWindowEvent(event);
        PumpEvents(10);
    }
    CStaticGLView& View() { return m_dlg->GetPreview(); }

    CQuietSink m_sink;
    CPellanorDlg* m_dlg = nullptr;
};
