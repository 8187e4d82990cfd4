// The fixture of the window tests that run the real main window in English: the data folders, the
// English language file, a message sink that answers every box with its default button, and the main
// window started and shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/pellanor_dlg.h"
#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "platform/message_sink.h"
#include "ui_support/ui_support.h"

class CQuietSink : public IMessageSink {
public:
    int Show(const std::string& text, const std::string&, unsigned style) override {
        boxes.push_back(text);
        return DefaultAnswer(style);
    }
    void Log(const std::string&) override {}
    std::vector<std::string> boxes;
};

class CEnglishMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("LUMIVEX_DATA");
        g_DataFolder = data && *data ? data : std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/";
        if (g_DataFolder.back() != '/') g_DataFolder += '/';
        g_TexturesFolder = std::string(LUMIVEX_BINARY_DIR) + "/Textures/";
        CLanguage::SetSearchFolder(std::string(LUMIVEX_SOURCE_DIR) + "/data/");
        g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
        ASSERT_TRUE(g_Language.LoadLanguage("English"));
        SetMessageSink(&m_sink);
        m_dlg = new CPellanorDlg({"lumivex"});
        g_MainDlg = m_dlg;
        ASSERT_TRUE(m_dlg->OnInitDialog());
        m_dlg->SetSize(60, 40, 1000, 700);
        m_dlg->Show();
        PumpEvents(100);
    }
    void TearDown() override {
        if (m_dlg) {
            m_dlg->Hide();
            delete m_dlg;
        }
        m_dlg = nullptr;
        g_MainDlg = nullptr;
        PumpEvents(10);
        SetMessageSink(nullptr);
    }

    CQuietSink m_sink;
    CPellanorDlg* m_dlg = nullptr;
};
