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
#include "ui_support/main_window_fixture.h"
#include "ui_support/ui_support.h"

class CEnglishMainWindow : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        CLanguage::SetSearchFolder(std::string(LUMIVEX_SOURCE_DIR) + "/data/");
        g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
        ASSERT_TRUE(g_Language.LoadLanguage("English"));
        Start();
        m_dlg->SetSize(60, 40, 1000, 700);
        WaitForSizing();
    }
};
