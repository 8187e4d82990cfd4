// Switching the language while the program runs: the Options > Language submenu lists the installed
// language files, and a choice re-titles the menus, tabs, pages, tool tips and degree labels of the main
// window at once; dialogs opened afterwards come up in the new language.

#include <glib.h>
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/stattext.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <tuple>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/batch/pellanor_app.h"
#include "app/english_main_window.h"
#include "app/window_app.h"
#include "controls/tab_ctrl_ex.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Utf8(const wxString& text) { return text.ToStdString(wxConvUTF8); }

// One shown text of the main window and the language-file entry it comes from.
struct SShownText {
    std::string what;
    std::function<std::string(CPellanorDlg&)> shown;
    std::string section, key;
};

wxWindow* PageControl(CPellanorDlg& dlg, int page, int id) {
    wxWindow* window = dlg.GetTabs()->GetPage(static_cast<size_t>(page));
    return window ? window->FindWindow(id) : nullptr;
}

std::string MenuLabel(CPellanorDlg& dlg, int position) {
    return Utf8(dlg.GetMenuBar()->GetMenuLabel(static_cast<size_t>(position)));
}

std::string ItemLabel(CPellanorDlg& dlg, int id) {
    wxMenuItem* item = dlg.GetMenuBar()->FindItem(id);
    return item ? Utf8(item->GetItemLabel()) : std::string("<no item>");
}

std::string ControlLabel(CPellanorDlg& dlg, int page, int id) {
    wxWindow* control = PageControl(dlg, page, id);
    return control ? Utf8(control->GetLabel()) : std::string("<no control>");
}

const std::vector<SShownText>& ShownTexts() {
    static const std::vector<SShownText> texts = [] {
        std::vector<SShownText> t;
        // The menu bar: each popup titled by a command inside it.
        const std::pair<int, const char*> menus[] = {{0, "0+32773"}, {1, "0+57643"}, {2, "0+32851"}, {3, "0+32896"},
                                                     {4, "0+32952"}, {5, "0+32872"}, {6, "0+57666"}};
        for (const auto& [position, key] : menus)
            t.push_back({"menu " + std::to_string(position),
                         [position = position](CPellanorDlg& d) { return MenuLabel(d, position); }, "Main menu", key});
        for (int id : {res::ID_OPEN_PROJECT, res::ID_SAVE_IMAGE, res::ID_EDIT_UNDO, res::ID_BATCH_PROCESSING,
                       res::ID_CHECK_UPDATE_AT_STARTUP, res::ID_MORE_LANGUAGES, res::ID_APP_ABOUT})
            t.push_back({"menu item " + std::to_string(id), [id](CPellanorDlg& d) { return ItemLabel(d, id); },
                         "Main menu", std::to_string(id)});
        // The six tabs.
        const char* const tabs[] = {"Design", "Transformation", "Model", "Light", "Shadow", "Reflection"};
        for (int i = 0; i < 6; ++i)
            t.push_back({std::string("tab ") + tabs[i],
                         [i](CPellanorDlg& d) { return Utf8(d.GetTabs()->GetPageText(static_cast<size_t>(i))); },
                         tabs[i], "0"});
        // A control of each page.
        const std::tuple<int, int, const char*> controls[] = {{0, 1153, "Design"}, {1, 1078, "Transformation"},
                                                              {2, 1031, "Model"},  {3, 1078, "Light"},
                                                              {4, 1099, "Shadow"}, {5, 1015, "Reflection"}};
        for (const auto& [page, id, section] : controls)
            t.push_back({std::string("page control ") + section,
                         [page = page, id = id](CPellanorDlg& d) { return ControlLabel(d, page, id); }, section,
                         std::to_string(id)});
        // A tool tip of the main window's own buttons (hint_0 is the Add button's).
        t.push_back({"tool tip of Add",
                     [](CPellanorDlg& d) {
                         wxWindow* add = d.FindWindow(res::IDC_OBJECT_ADD);
                         return add ? Utf8(add->GetToolTipText()) : std::string("<no button>");
                     },
                     "Main dialog", "hint_0"});
        return t;
    }();
    return texts;
}

// What the language file says each shown text must be (a hint's text after its control id).
std::string Expected(const CLanguage& language, const SShownText& text) {
    std::string value = language.Translate(text.section, text.key, "");
    if (text.key.rfind("hint_", 0) == 0) value = value.substr(value.find(',') + 1);
    return value;
}

// The mnemonic letters of one menu level, each expected once.
void ExpectDistinctMnemonics(wxMenu* menu, const std::string& where) {
    std::map<wxUniChar, std::string> seen;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        const wxString label = item->GetItemLabel().BeforeFirst('\t');
        const int amp = label.Find('&');
        if (amp != wxNOT_FOUND && amp + 1 < static_cast<int>(label.length()) && label[amp + 1] != '&') {
            const wxUniChar key = wxString(label[amp + 1]).Lower()[0];
            EXPECT_EQ(seen.count(key), 0u) << where << ": \"" << Utf8(label) << "\" and \"" << seen[key]
                                           << "\" share their mnemonic";
            seen[key] = Utf8(label);
        }
        if (item->IsSubMenu()) ExpectDistinctMnemonics(item->GetSubMenu(), where + " > " + Utf8(label));
    }
}

// Every labelled button of the pages is as wide as its text needs (translations are longer).
void ExpectButtonsFit(CPellanorDlg& dlg) {
    for (size_t page = 0; page < dlg.GetTabs()->GetPageCount(); ++page)
        for (wxWindow* child : dlg.GetTabs()->GetPage(page)->GetChildren())
            if (auto* button = dynamic_cast<wxButton*>(child); button && !button->GetLabel().empty())
                EXPECT_GE(button->GetSize().x, button->GetBestSize().x)
                    << "page " << page << ": \"" << Utf8(button->GetLabel()) << "\" is clipped";
}

class LanguageSwitch : public CEnglishMainWindow {
protected:
    void SetUp() override {
        CEnglishMainWindow::SetUp();
        for (CLanguage* language : {&m_english, &m_german})
            language->EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
        ASSERT_TRUE(m_english.LoadLanguage("English"));
        ASSERT_TRUE(m_german.LoadLanguage("Deutsch"));
        ASSERT_EQ(m_german.GetLanguageName(), "Deutsch");
    }
    void TearDown() override {
        g_Language.LoadLanguage("English");
        CEnglishMainWindow::TearDown();
    }
    int Index(const std::string& name) {
        const int index = g_Language.FindLanguage(name);
        EXPECT_GE(index, 0) << name << " is not installed";
        return index;
    }
    void Choose(const std::string& name) { Command(res::ID_LANGUAGE_FIRST + Index(name)); }
    void ExpectShownIn(const CLanguage& language) {
        for (const SShownText& text : ShownTexts()) {
            const std::string expected = Expected(language, text);
            ASSERT_FALSE(expected.empty()) << text.what;
            EXPECT_EQ(text.shown(*m_dlg), expected) << text.what;
        }
    }

    // Two more instances read the files side by side, as the tour reads the English texts.
    CLanguage m_english{g_Language.GetProgramId(), g_Language.GetMinVersion()};
    CLanguage m_german{g_Language.GetProgramId(), g_Language.GetMinVersion()};
};

TEST_F(LanguageSwitch, TheMenuListsEveryLanguageFileFound) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(std::string(LUMIVEX_SOURCE_DIR) + "/data/langs"))
        if (entry.path().extension() == ".lng") ++files;
    ASSERT_EQ(g_Language.GetLanguageCount(), files);
    ASSERT_GE(files, 2);
    wxMenu* languages = m_dlg->FindMenuWithCommand(res::ID_LANGUAGE_FIRST);
    ASSERT_NE(languages, nullptr);
    for (int i = 0; i < files; ++i) {
        wxMenuItem* item = languages->FindItemByPosition(static_cast<size_t>(i));
        EXPECT_EQ(item->GetId(), res::ID_LANGUAGE_FIRST + i);
        EXPECT_EQ(Utf8(item->GetItemLabelText()), g_Language.GetLanguageName(i));
        EXPECT_TRUE(item->IsEnabled());
        EXPECT_EQ(item->IsChecked(), i == g_Language.GetCurrentIndex());
    }
    // Below the list: the separator and "More languages", nothing left of the placeholders.
    EXPECT_TRUE(languages->FindItemByPosition(static_cast<size_t>(files))->IsSeparator());
    EXPECT_EQ(languages->GetMenuItemCount(), static_cast<size_t>(files + 2));
}

TEST_F(LanguageSwitch, SwitchingRetitlesMenusTabsPagesAndTipsAtOnceAndBack) {
    ExpectShownIn(m_english);

    Choose("Deutsch");
    EXPECT_EQ(g_Language.GetLanguageName(), "Deutsch");
    // Stored at once: a batch started meanwhile speaks the language chosen.
    EXPECT_EQ(GetProfileString("", "Language", ""), "Deutsch");
    ExpectShownIn(m_german);
    EXPECT_EQ(MenuLabel(*m_dlg, 0), "&Datei");
    EXPECT_EQ(Utf8(m_dlg->GetTabs()->GetPageText(2)), "Kamera");
    wxMenuBar* bar = m_dlg->GetMenuBar();
    EXPECT_TRUE(bar->IsChecked(res::ID_LANGUAGE_FIRST + Index("Deutsch")));
    EXPECT_FALSE(bar->IsChecked(res::ID_LANGUAGE_FIRST + Index("English")));
    // The menu shortcuts still work as accelerators: the text after the tab is unchanged.
    EXPECT_EQ(ItemLabel(*m_dlg, res::ID_OPEN_PROJECT).substr(ItemLabel(*m_dlg, res::ID_OPEN_PROJECT).find('\t')),
              "\tCtrl+O");
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) ExpectDistinctMnemonics(bar->GetMenu(i), MenuLabel(*m_dlg, i));
    std::map<wxUniChar, int> titles;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
        const wxString label = bar->GetMenuLabel(i);
        EXPECT_EQ(++titles[wxString(label[label.Find('&') + 1]).Lower()[0]], 1) << Utf8(label);
    }

    ExpectButtonsFit(*m_dlg);

    // A dialog opened now comes up in German.
    std::string caption;
    WhenModal([&] {
        wxWindow* top = FindTopWindow(m_dlg);
        caption = top ? Utf8(top->GetLabel()) : "";
        if (top) SaveShot(top, "save_image_dialog_de");
        if (auto* dialog = dynamic_cast<wxDialog*>(top)) dialog->EndModal(wxID_CANCEL);
    });
    Command(res::ID_SAVE_IMAGE);
    EXPECT_EQ(caption, m_german.Translate("Save image", "0", "")) << "Save Image dialog";

    Choose("English");
    ExpectShownIn(m_english);
    EXPECT_EQ(GetProfileString("", "Language", ""), "English");
    EXPECT_TRUE(bar->IsChecked(res::ID_LANGUAGE_FIRST + Index("English")));
    EXPECT_FALSE(bar->IsChecked(res::ID_LANGUAGE_FIRST + Index("Deutsch")));
}

// Controls widened for the longer German texts go back to their own widths (and their neighbours to
// their places) when the shorter English texts return: the pages look as they did.
TEST_F(LanguageSwitch, WidenedControlsComeBackWithTheShorterTexts) {
    std::vector<std::string> names;
    auto rects = [&] {
        std::vector<wxRect> out;
        names.clear();
        for (size_t page = 0; page < m_dlg->GetTabs()->GetPageCount(); ++page)
            for (wxWindow* child : m_dlg->GetTabs()->GetPage(page)->GetChildren()) {
                // A plain static text takes the size of its text whenever the text changes.
                if (dynamic_cast<wxStaticText*>(child) && !child->HasFlag(wxST_NO_AUTORESIZE)) continue;
                out.push_back(child->GetRect());
                names.push_back(std::to_string(page) + " " + Utf8(child->GetClassInfo()->GetClassName()) + " \"" +
                                Utf8(child->GetLabel()) + "\"");
            }
        return out;
    };
    const std::vector<wxRect> english = rects();
    Choose("Deutsch");
    const std::vector<wxRect> german = rects();
    ASSERT_EQ(german.size(), english.size());
    EXPECT_NE(german, english) << "nothing was widened for German";
    Choose("English");
    const std::vector<wxRect> back = rects();
    ASSERT_EQ(back.size(), english.size());
    for (size_t i = 0; i < english.size(); ++i)
        EXPECT_EQ(back[i], english[i]) << names[i];
    for (size_t page = 0; page < m_dlg->GetTabs()->GetPageCount(); ++page) {
        m_dlg->GetTabs()->SetSelection(page);
        PumpEvents(80);
        EXPECT_FALSE(SaveShot(m_dlg, "main_window_en_again_page" + std::to_string(page)).empty());
    }
}

// The main window in English and in German with the tab pages in front one by one, for a look at
// texts that the longer German words might clip.
void ShootBothLanguages(CPellanorDlg& dlg, const std::function<void(const std::string&)>& choose) {
    // The shots show the sample scene, not the picture from before it was loaded (a quiet load
    // requests no render of its own).
    CStaticGLView& view = dlg.GetPreview();
    view.RequestRender(1);
    EXPECT_TRUE(PumpUntil([&] { return view.m_fullRender == 1 && !view.HasRenderThread(); }, 60000));
    for (const char* language : {"English", "Deutsch"}) {
        choose(language);
        ExpectButtonsFit(dlg);
        const std::string tag = std::string(language) == "English" ? "en" : "de";
        for (size_t page = 0; page < dlg.GetTabs()->GetPageCount(); ++page) {
            dlg.GetTabs()->SetSelection(page);
            PumpEvents(80);
            EXPECT_FALSE(SaveShot(&dlg, "main_window_" + tag + "_page" + std::to_string(page)).empty());
        }
        dlg.GetTabs()->SetSelection(0);
    }
}

TEST_F(LanguageSwitch, ScreenshotsInBothLanguages) {
    if (fs::exists(ExampleProject("card.lvp"))) OpenExample("card.lvp");
    ShootBothLanguages(*m_dlg, [this](const std::string& name) { Choose(name); });
}

TEST_F(LanguageSwitch, ScreenshotsInBothLanguages_Dpi144) {
    if (fs::exists(ExampleProject("card.lvp"))) OpenExample("card.lvp");
    ShootBothLanguages(*m_dlg, [this](const std::string& name) { Choose(name); });
}

// A language with a degree sign of its own: the angle labels of the pages follow a switch at once.
class DegreeSignSwitch : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        fs::create_directories(m_folder / "langs");
        fs::copy_file(std::string(LUMIVEX_SOURCE_DIR) + "/data/langs/english.lng", m_folder / "langs/english.lng");
        CScratchFolder::Write(m_folder / "langs/degrees.lng",
                              "[Info]\nprogram=Lumivex/Pellanor\nversion=700\nname=Degrees\n"
                              "[Messages]\ndegreechar=deg\n");
        CLanguage::SetSearchFolder(m_folder.Path() + "/");
        g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
        ASSERT_TRUE(g_Language.LoadLanguage("English"));
        Start();
    }
    void TearDown() override {
        CMainWindowTest::TearDown();
        CLanguage::SetSearchFolder(std::string(LUMIVEX_SOURCE_DIR) + "/data/");
        g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
        g_Language.LoadLanguage("English");
    }
    std::vector<std::string> AngleLabels() {
        // Camera: horizontal rotation; Light: horizontal rotation; Shadow: direction.
        return {ControlLabel(*m_dlg, 2, 1142), ControlLabel(*m_dlg, 3, 1146), ControlLabel(*m_dlg, 4, 1147)};
    }
    CScratchFolder m_folder;
};

TEST_F(DegreeSignSwitch, AngleLabelsTakeTheNewSignAtOnce) {
    auto endsWith = [](const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    for (const std::string& label : AngleLabels()) EXPECT_TRUE(endsWith(label, "\xC2\xB0")) << label;
    Command(res::ID_LANGUAGE_FIRST + g_Language.FindLanguage("Degrees"));
    EXPECT_EQ(g_DegreeSign, "deg");
    for (const std::string& label : AngleLabels()) EXPECT_TRUE(endsWith(label, "deg")) << label;
    Command(res::ID_LANGUAGE_FIRST + g_Language.FindLanguage("English"));
    EXPECT_EQ(g_DegreeSign, "\xC2\xB0");
    for (const std::string& label : AngleLabels()) EXPECT_TRUE(endsWith(label, "\xC2\xB0")) << label;
}

}  // namespace

namespace {

// On a German desktop the toolkit's own dialogs (the file chooser's buttons and places) speak German,
// while numbers stay in the C locale.
TEST(DesktopMessageLocale, ToolkitTextsFollowTheDesktopNumbersStayC) {
    const std::string savedMessages = std::setlocale(LC_MESSAGES, nullptr);
    const char* oldEnv = std::getenv("LC_MESSAGES");
    const std::string savedEnv = oldEnv ? oldEnv : "";
    setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    ApplyDesktopMessageLocale();
    const std::string applied = std::setlocale(LC_MESSAGES, nullptr);
    const std::string cancel = g_dgettext("gtk30", "_Cancel");
    const std::string otherLocations = g_dgettext("gtk30", "Other Locations");
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    char number[16];
    std::snprintf(number, sizeof number, "%.1f", 1.5);
    if (oldEnv)
        setenv("LC_MESSAGES", savedEnv.c_str(), 1);
    else
        unsetenv("LC_MESSAGES");
    std::setlocale(LC_MESSAGES, savedMessages.c_str());
    if (applied != "de_DE.UTF-8") GTEST_SKIP() << "no German locale on this machine";
    EXPECT_EQ(cancel, "_Abbrechen");
    EXPECT_EQ(otherLocations, "Andere Orte");
    EXPECT_EQ(numeric, "C");
    EXPECT_STREQ(number, "1.5");
}

}  // namespace
