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

// The source tree's language files, with English loaded.
inline bool LoadEnglishFromSource() {
    CLanguage::SetSearchFolder(std::string(LUMIVEX_SOURCE_DIR) + "/data/");
    g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
    return g_Language.LoadLanguage("English");
}

class CEnglishMainWindow : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        ASSERT_TRUE(LoadEnglishFromSource());
        Start();
        m_dlg->SetSize(60, 40, 1000, 700);
        WaitForSizing();
    }
};
