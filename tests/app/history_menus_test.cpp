// The history submenus are rebuilt each time their menu opens: the File menu's recent projects and its
// "Recent Folders" popup, the Texture menu's "Recent Images" and "Recent Folders"; and the File menu,
// opened with the mouse, is tall enough for the entries it has then.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/english_main_window.h"
#include "pages/design_page.h"
#include "res/resource_ids.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> MenuTexts(wxMenu* menu) {
    std::vector<std::string> texts;
    for (wxMenuItem* item : menu->GetMenuItems())
        texts.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().ToStdString(wxConvUTF8));
    return texts;
}

class HistoryMenus : public CEnglishMainWindow {
protected:
    // What the toolkit sends as the menu drops down.
    void Open(wxMenu* menu) {
        ASSERT_NE(menu, nullptr);
        wxMenuEvent event(wxEVT_MENU_OPEN, 0, menu);
        event.SetEventObject(m_dlg);
        m_dlg->ProcessWindowEvent(event);
        PumpEvents(10);
    }
};

TEST_F(HistoryMenus, TheFileMenuShowsTheRecentProjectsOfTheMomentItOpens) {
    CHistoryList& projects = m_dlg->GetProjectsHistory();
    CHistoryList& folders = m_dlg->GetProjectsFoldersHistory();
    for (const std::string& old : std::vector<std::string>(projects.begin(), projects.end())) projects.Remove(old);
    for (const std::string& old : std::vector<std::string>(folders.begin(), folders.end())) folders.Remove(old);
    wxMenu* file = m_dlg->FindMenuWithCommand(res::ID_OPEN_PROJECT);
    Open(file);
    const std::vector<std::string> bare = MenuTexts(file);
    ASSERT_GE(bare.size(), 4u);
    // Without history: one separator between "Recent Folders" and "Exit".
    EXPECT_EQ(std::vector<std::string>(bare.end() - 3, bare.end()), (std::vector<std::string>{"Recent Folders", "-", "Exit"}));

    projects.Add("/work/a.lvp");
    projects.Add("/work/b & c.lvp");
    folders.Add("/work");
    Open(file);
    std::vector<std::string> texts = MenuTexts(file);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 6, texts.end()),
              (std::vector<std::string>{"Recent Folders", "-", "/work/b & c.lvp", "/work/a.lvp", "-", "Exit"}));
    EXPECT_EQ(file->FindItemByPosition(texts.size() - 4)->GetId(), res::ID_RECENT_PROJECT_FIRST);
    EXPECT_EQ(MenuTexts(m_dlg->FindMenuWithCommand(res::ID_RECENT_FOLDER_FIRST)), std::vector<std::string>{"/work"});

    // Opening again with a changed history shows the change, never a stale or doubled entry.
    projects.Remove("/work/b & c.lvp");
    Open(file);
    texts = MenuTexts(file);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 5, texts.end()),
              (std::vector<std::string>{"Recent Folders", "-", "/work/a.lvp", "-", "Exit"}));
    projects.Remove("/work/a.lvp");
    Open(file);
    EXPECT_EQ(MenuTexts(file), bare);
}

// The height the toolkit gave an open menu's window, and the height its items ask for.
struct SOpenMenuHeights {
    bool open = false;
    int shown = 0;
    int wanted = 0;
};

// Clicks the File menu's title in the menu bar, measures the menu once it is open, and closes it again.
SOpenMenuHeights OpenFileMenuWithTheMouse(CPellanorDlg& dlg, wxMenu* file) {
    SOpenMenuHeights heights;
    GtkWidget* menu = file->m_menu;
    heights.open = OpenMenuWithTheMouse(file, 300);
    if (heights.open) {
        heights.shown = gtk_widget_get_allocated_height(gtk_widget_get_toplevel(menu));
        int minimum = 0;
        gtk_widget_get_preferred_height(menu, &minimum, &heights.wanted);
    }
    if (file->m_owner) gtk_menu_shell_cancel(GTK_MENU_SHELL(gtk_widget_get_parent(file->m_owner)));
    PumpEvents(200);
    (void)dlg;
    return heights;
}

// Entries added to the File menu while it was closed: the menu opens with room for all of them, and
// no scroll strip hides the first or the last.
TEST_F(HistoryMenus, TheFileMenuOpensTallEnoughForItsRecentProjects) {
    CHistoryList& projects = m_dlg->GetProjectsHistory();
    for (const std::string& old : std::vector<std::string>(projects.begin(), projects.end())) projects.Remove(old);
    wxMenu* file = m_dlg->FindMenuWithCommand(res::ID_OPEN_PROJECT);
    ASSERT_NE(file, nullptr);
    m_dlg->Raise();
    PumpEvents(200);
    const SOpenMenuHeights before = OpenFileMenuWithTheMouse(*m_dlg, file);
    ASSERT_TRUE(before.open) << "the File menu did not open";
    EXPECT_GE(before.shown, before.wanted);

    for (int i = 0; i < 4; ++i) projects.Add("/work/recent " + std::to_string(i) + ".lvp");
    const SOpenMenuHeights after = OpenFileMenuWithTheMouse(*m_dlg, file);
    ASSERT_TRUE(after.open) << "the File menu did not open";
    EXPECT_GT(after.wanted, before.wanted) << "the entries are not in the menu";
    EXPECT_GE(after.shown, after.wanted) << "the menu is cut off";
    for (const std::string& old : std::vector<std::string>(projects.begin(), projects.end())) projects.Remove(old);
}

TEST_F(HistoryMenus, TheTextureMenuShowsTheRecentImagesAndFoldersItOpensWith) {
    if (fs::exists(ExampleProject("card.lvp"))) OpenExample("card.lvp");
    m_dlg->GetFoldersHistory().Add("/textures");
    m_dlg->GetModelImagesHistory().Add("/textures/wood.png");
    m_dlg->GetImagesHistory().Add("/textures/for text.png");
    wxMenu* texture = m_dlg->FindMenuWithCommand(res::ID_TEXTURE_IMAGE);
    Open(texture);

    CDesignPage* design = m_dlg->GetDesignPage();
    ASSERT_NE(design, nullptr);
    const std::string image = design->IsCurrentObjectText() ? "/textures/for text.png" : "/textures/wood.png";
    wxMenu* images = m_dlg->FindMenuWithCommand(res::ID_TEXTURE_RECENT_IMAGE_FIRST);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(MenuTexts(images), std::vector<std::string>{image});
    wxMenu* folders = m_dlg->FindMenuWithCommand(res::ID_TEXTURE_RECENT_FOLDER_FIRST);
    ASSERT_NE(folders, nullptr);
    const std::vector<std::string> folderTexts = MenuTexts(folders);
    ASSERT_FALSE(folderTexts.empty());
    EXPECT_EQ(folderTexts.front(), "/textures");
    // The entries can be chosen exactly when the Design page can take an image.
    const bool canChoose = design->FindWindow(CDesignPage::IDC_SIDE_IMAGE)->IsEnabled();
    EXPECT_EQ(images->IsEnabled(res::ID_TEXTURE_RECENT_IMAGE_FIRST), canChoose);
    EXPECT_EQ(folders->IsEnabled(res::ID_TEXTURE_RECENT_FOLDER_FIRST), canChoose);
}

}  // namespace
