// Walks every window, page and dialog of the program as a new user meets them, in English and in German
// at 96, 144 and 192 DPI, and fails on what the user would see as a fault: a text cut by its control, two
// controls lying over each other, an icon too small for the DPI or squeezed by its button (see
// ui_support/layout_check.h). The main window's minimum size fits the screen. One test process for each
// language and DPI, and for each language on a desktop scaled by 2; each window also leaves its
// screenshot, layout_<window>_<language>.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app/new_wizard.h"
#include "app/image_view_dialog.h"
#include "app/recommended_size_dialog.h"
#include "controls/dpi_support.h"
#include "controls/list_ctrl_ex.h"
#include "controls/tab_ctrl_ex.h"
#include "controls/xmessage_box.h"
#include "document/static_gl_view.h"
#include "foundation/ini_file.h"
#include "foundation/language.h"
#include "output/dialogs/image_options_dialog.h"
#include "output/dialogs/process_dialog.h"
#include "pages/gradient_dialog.h"
#include "res/resource_ids.h"
#include "support/scratch_folder.h"
#include "ui_support/layout_check.h"
#include "ui_support/main_window_fixture.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

// A toolkit assertion fails the walk instead of stopping it in a message box.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "toolkit assertion " << cond << " in " << func << " (" << file << ":" << line << "): " << msg;
}

// A text as a control shows it: no mnemonic marks, no shortcut after a tab, line breaks as blanks.
std::string ShownForm(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\t' || (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 't')) break;
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += ' ';
            ++i;
        } else if (text[i] == '\n') {
            out += ' ';
        } else if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') out += text[++i];
        } else {
            out += text[i];
        }
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> CommaItems(const std::string& value) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t comma; (comma = value.find(',', start)) != std::string::npos; start = comma + 1)
        items.push_back(value.substr(start, comma - start));
    items.push_back(value.substr(start));
    return items;
}

// The English texts that the German language file translates: a control of the German program that
// shows one of them was missed by the translation. A text that is also German somewhere (a word both
// languages use) is no sign of that and is left out.
class CUntranslatedCheck {
public:
    CUntranslatedCheck() {
        const std::string folder = std::string(LUMIVEX_SOURCE_DIR) + "/data/langs/";
        const CIniFile english(folder + "english.lng", true, false),
            german(folder + "german.lng", true, false);
        std::set<std::string> germanTexts;
        for (const auto& [section, keys] : german.GetSections()) {
            if (section == "info") continue;
            for (const auto& [key, value] : keys) {
                germanTexts.insert(ShownForm(value));
                for (const std::string& item : CommaItems(value)) germanTexts.insert(ShownForm(item));
            }
        }
        for (const auto& [section, keys] : english.GetSections()) {
            if (section == "info") continue;
            for (const auto& [key, value] : keys) {
                const std::string translated = german.GetString(section, key, "");
                if (translated.empty() || translated == value || IsLanguageReference(value)) continue;
                std::vector<std::string> texts = {value};
                const std::vector<std::string> items = CommaItems(value),
                                               germanItems = CommaItems(translated);
                if (items.size() > 1 && items.size() == germanItems.size())
                    texts.insert(texts.end(), items.begin(), items.end());
                for (const std::string& text : texts) {
                    const std::string shown = ShownForm(text);
                    if (shown.size() >= 2 &&
                        shown.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") !=
                            std::string::npos &&
                        !germanTexts.count(shown))
                        m_english.insert(shown);
                }
            }
        }
    }

    // Every shown text of `window` and its shown descendants, the menus of a frame included.
    void Check(wxWindow* window, const std::string& where) {
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(window))
            Look(window, top->GetTitle(), where + " title");
        if (auto* frame = dynamic_cast<wxFrame*>(window); frame && frame->GetMenuBar()) {
            wxMenuBar* bar = frame->GetMenuBar();
            for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
                Look(window, bar->GetMenuLabelText(i), where + " menu");
                LookMenu(window, bar->GetMenu(i), where);
            }
        }
        Walk(window, where);
    }

    const std::vector<std::string>& Faults() const { return m_faults; }

private:
    void Walk(wxWindow* window, const std::string& where) {
        for (wxWindow* child : window->GetChildren()) {
            if (!child->IsShown() || dynamic_cast<wxTopLevelWindow*>(child)) continue;
            if (auto* choice = dynamic_cast<wxChoice*>(child)) {
                for (unsigned i = 0; i < choice->GetCount(); ++i) Look(child, choice->GetString(i), where);
            } else if (auto* list = dynamic_cast<wxListCtrl*>(child); list && list->InReportView()) {
                for (int c = 0; c < list->GetColumnCount(); ++c) {
                    wxListItem column;
                    column.SetMask(wxLIST_MASK_TEXT);
                    if (list->GetColumn(c, column)) Look(child, column.GetText(), where);
                }
            } else if (auto* book = dynamic_cast<wxBookCtrlBase*>(child)) {
                for (size_t p = 0; p < book->GetPageCount(); ++p) Look(child, book->GetPageText(p), where);
            } else if (!dynamic_cast<wxTextCtrl*>(child)) {
                Look(child, child->GetLabel(), where);
            }
            Walk(child, where);
        }
    }
    void LookMenu(wxWindow* owner, wxMenu* menu, const std::string& where) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSeparator()) continue;
            Look(owner, item->GetItemLabelText(), where + " menu");
            if (item->GetSubMenu()) LookMenu(owner, item->GetSubMenu(), where);
        }
    }
    void Look(const wxWindow* control, const wxString& text, const std::string& where) {
        const std::string shown = ShownForm(text.utf8_string());
        if (!m_english.count(shown) || !m_seen.insert(CLayoutCheck::Describe(control) + "|" + shown).second)
            return;
        m_faults.push_back(where + ": " + CLayoutCheck::Describe(control) + " shows the English \"" + shown +
                           "\"");
    }

    std::set<std::string> m_english;
    std::set<std::string> m_seen;
    std::vector<std::string> m_faults;
};

class LayoutWalk : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        m_oldAssert = wxSetAssertHandler(&FailOnAssert);
    }
    void TearDown() override {
        CMainWindowTest::TearDown();
        wxSetAssertHandler(m_oldAssert);
        g_Language.LoadLanguage("English");
    }

    void Walk(const std::string& language) {
        m_tag = language == "English" ? "en" : "de";
        CLanguage::SetSearchFolder(std::string(LUMIVEX_SOURCE_DIR) + "/data/");
        g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
        ASSERT_TRUE(g_Language.LoadLanguage(language));
        Start();
        ExpectMinimumFitsScreen();
        m_dlg->SetUpdateFetcher([](const std::string&, std::string&, const std::atomic<bool>&) { return false; });
        if (!fs::exists(ExampleProject("card.lvp"))) GTEST_SKIP() << "examples not built";
        ExpectWholeSceneInPreview("first start");

        for (const char* project : {"text_on_gradient_box.lvp", "card.lvp"}) {
            OpenExample(project);
            WalkMainWindow(fs::path(project).stem().string());
        }
        WalkDialogs();
        EXPECT_TRUE(m_check.Faults().empty()) << m_check.Faults().size() << " layout faults:\n"
                                              << m_check.Report();
        std::string untranslated;
        for (const std::string& fault : m_untranslated.Faults()) untranslated += fault + "\n";
        EXPECT_TRUE(m_untranslated.Faults().empty())
            << m_untranslated.Faults().size() << " texts left in English:\n"
            << untranslated;
    }

    std::string Setting() const {
        return m_tag + ", " + std::to_string(UiTestDpi()) + " DPI" +
               (UiTestScale() != 1 ? ", scaled by " + std::to_string(UiTestScale()) : std::string());
    }

    // The window cannot be made smaller than its minimum, so that must fit the work area of the test's
    // screen and, at 96 and 144 DPI (a desktop scaled by 2 has 96 logical pixels an inch), a common
    // 1920 x 1080 screen with a 48-pixel panel.
    void ExpectMinimumFitsScreen() {
        const wxSize min = m_dlg->GetMinSize();
        const wxRect area = GetMonitorWorkArea(m_dlg);
        const int dpi = UiTestDpi();
        wxSize room = area.GetSize();
        if (dpi <= 144)
            room = wxSize(std::min(room.x, MulDiv(1920, dpi, 96)), std::min(room.y, MulDiv(1080 - 48, dpi, 96)));
        EXPECT_TRUE(min.x > 0 && min.y > 0 && min.x <= room.x && min.y <= room.y)
            << Setting() << ": the main window's minimum size " << min.x << " x " << min.y
            << " does not fit the screen's " << room.x << " x " << room.y;
    }

    void Look(wxWindow* window, const std::string& name, bool shot = true) {
        if (!window) return;
        window->Update();
        PumpEvents(30);
        m_check.Check(window, name + " (" + Setting() + ")");
        if (m_tag == "de") m_untranslated.Check(window, name);
        if (shot) SaveShot(window, "layout_" + name + "_" + m_tag);
    }

    // Every tab page with every object selected in turn, the object list in both views, and the
    // expanded model list.
    void WalkMainWindow(const std::string& project) {
        CTabCtrlEx* tabs = m_dlg->GetTabs();
        const long objects = m_dlg->GetObjectList()->GetItemCount();
        for (long object = 0; object < objects; ++object) {
            m_dlg->OnSelectObject(static_cast<int>(object));
            PumpEvents(30);
            for (size_t page = 0; page < tabs->GetPageCount(); ++page) {
                tabs->SetSelection(page);
                PumpEvents(30);
                Look(m_dlg, "main_" + project + "_object" + std::to_string(object) + "_page" + std::to_string(page));
            }
        }
        tabs->SetSelection(0);
        ExpectEveryTabReachable(project);
        Command(res::ID_OBJECTS_VIEW_ICONS);
        Look(m_dlg, "main_" + project + "_icons");
        Command(res::ID_OBJECTS_VIEW_LIST);
        Command(res::ID_MODELS_EXPAND);
        Look(m_dlg, "main_" + project + "_models");
        Command(res::ID_MODELS_EXPAND);
    }

    // The scene shows whole: its quick preview keeps clear of every edge of the preview.
    void ExpectWholeSceneInPreview(const std::string& what) {
        PumpEvents(60);
        CStaticGLView& view = m_dlg->GetPreview();
        view.StartRender(0, 0, nullptr, 1);
        RECT area, box{};
        view.GetPreviewArea(&area);
        view.GetContentBounds(&box, 1, nullptr);
        view.RequestRender(0);
        ASSERT_FALSE(box.IsEmpty()) << what << ": the preview shows nothing";
        EXPECT_TRUE(box.left > area.left && box.top > area.top && box.right < area.right && box.bottom < area.bottom)
            << what << " (" << Setting() << "): the scene " << box.left << "," << box.top << " - " << box.right
            << "," << box.bottom << " reaches the edge of the preview " << area.left << "," << area.top << " - "
            << area.right << "," << area.bottom;
    }

    // The tab strip shows every tab, or scrolls to the ones it cannot show with its arrows.
    void ExpectEveryTabReachable(const std::string& project) {
        auto* notebook = GTK_NOTEBOOK(m_dlg->GetTabs()->GetHandle());
        const wxSize strip = m_dlg->GetTabs()->GetSize();
        std::string hidden;
        for (int page = 0; page < gtk_notebook_get_n_pages(notebook); ++page) {
            GtkWidget* label = gtk_notebook_get_tab_label(notebook, gtk_notebook_get_nth_page(notebook, page));
            GtkAllocation a{};
            gtk_widget_get_allocation(label, &a);
            if (!gtk_widget_get_child_visible(label) || !gtk_widget_get_mapped(label) || a.x < 0 ||
                a.x + a.width > strip.x)
                hidden += " " + std::to_string(page);
        }
        if (!hidden.empty() && !gtk_notebook_get_scrollable(notebook))
            m_check.Fault(m_dlg->GetTabs(), project + ": tabs" + hidden + " out of reach", wxSize(), strip);
        else if (!hidden.empty())
            std::printf("%s: tabs%s behind the scroll arrows\n", project.c_str(), hidden.c_str());
    }

    // Runs `open`, which shows a modal dialog; the dialog is looked at, `inside` may act on it, and it is
    // cancelled.
    void Modal(const std::string& name, const std::function<void()>& open,
               const std::function<void(wxDialog&)>& inside = nullptr) {
        bool ran = false;
        WhenModal([&] {
            auto* dialog = dynamic_cast<wxDialog*>(FindTopWindow(m_dlg));
            if (!dialog) return;
            ran = true;
            PumpEvents(60);
            Look(dialog, name);
            // Save Image opens beside the framed area of the preview, which shows what it saves
            // (OutputWindows.SaveImageOpensBesideTheFramedArea checks where); the others centre.
            if (name != "save_image") ExpectCentredOnMainWindow(*dialog, name);
            if (inside) inside(*dialog);
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        });
        open();
        PumpEvents(30);
        EXPECT_TRUE(ran) << name << " did not open";
    }

    // Without a window manager too, a dialog opens centred on its owner, the main window or the dialog
    // that opened it (when it fits the screen there).
    void ExpectCentredOnMainWindow(wxDialog& dialog, const std::string& name) {
        const wxWindow* owner = dialog.GetParent() ? dialog.GetParent() : m_dlg;
        const wxRect main = owner->GetScreenRect(), box = dialog.GetScreenRect();
        const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
        const wxPoint want(main.x + (main.width - box.width) / 2, main.y + (main.height - box.height) / 2);
        if (!screen.Contains(wxRect(want, box.GetSize()))) return;
        const int slack = ScaleX(m_dlg, 4);
        EXPECT_TRUE(std::abs(box.x - want.x) <= slack && std::abs(box.y - want.y) <= slack)
            << name << " (" << m_tag << ") opens at " << box.x << "," << box.y << ", not centred on its owner ("
            << want.x << "," << want.y << ")";
    }

    void WalkDialogs() {
        Modal("save_image", [&] { Command(res::ID_SAVE_IMAGE); },
              [&](wxDialog& dialog) { Modal("image_options", [&] { ClickButton(&dialog, 1086); }); });
        Modal("save_animation", [&] { Command(res::ID_SAVE_ANIMATION); }, [&](wxDialog& dialog) {
            Modal("animation_options", [&] { ClickButton(&dialog, 1086); });
            // Each animation format retitles the dialog's texts.
            if (auto* format = dynamic_cast<wxChoice*>(dialog.FindWindow(1176))) {
                const int was = format->GetSelection();
                for (unsigned i = 0; i < format->GetCount(); ++i) {
                    format->SetSelection(static_cast<int>(i));
                    wxCommandEvent event(wxEVT_CHOICE, format->GetId());
                    event.SetEventObject(format);
                    event.SetInt(static_cast<int>(i));
                    format->GetEventHandler()->ProcessEvent(event);
                    PumpEvents(30);
                    Look(&dialog, "save_animation_format" + std::to_string(i), false);
                }
                format->SetSelection(was);
            }
        });
        Modal("batch", [&] { Command(res::ID_BATCH_PROCESSING); });
        Modal("about", [&] { Command(res::ID_APP_ABOUT); });
        Modal("credits", [&] { Command(res::ID_CREDITS); });
        Modal("welcome", [&] { Command(res::ID_WELCOME_SCREEN); });
        Modal("recommended_sizes", [&] {
            CRecommendedSizeDialog dialog(m_dlg, m_dlg->GetPreview());
            dialog.ShowModal();
        });
        Modal("wizard_templates", [&] { Command(res::ID_NEW_PROJECT); }, [&](wxDialog& dialog) {
            auto& wizard = static_cast<CNewWizard&>(dialog);
            for (int i = 0; i < 200 && wizard.GetTemplatePage()->IsFilling(); ++i) PumpEvents(10);
            Look(&wizard, "wizard_templates");
            for (const char* step : {"wizard_textures", "wizard_settings"}) {
                ClickButton(&wizard, CNewWizard::IDC_NEXT);
                PumpEvents(60);
                for (int i = 0; i < 200 && wizard.GetTexturePage()->IsFilling(); ++i) PumpEvents(10);
                Look(&wizard, step);
            }
        });
        {
            CGradientDialog gradient(m_dlg, "");
            gradient.Show();
            PumpEvents(60);
            Look(&gradient, "gradient");
            gradient.Hide();
        }
        {
            auto* progress = new CProcessDialog(m_dlg);
            progress->Show();
            progress->SetLogText("Rendering custom size image... (1000 x 500)");
            PumpEvents(60);
            Look(progress, "progress");
            progress->Destroy();
            PumpEvents(10);
        }
        Modal("message_box", [&] {
            XMessageBox(m_dlg, "Do you want to save the changes to the project?", "Lumivex", 0x23, &g_Language);
        });
    }

    CLayoutCheck m_check;
    CUntranslatedCheck m_untranslated;
    std::string m_tag;
    wxAssertHandler_t m_oldAssert = nullptr;
};

TEST_F(LayoutWalk, English) { Walk("English"); }
TEST_F(LayoutWalk, EnglishDpi144) { Walk("English"); }
TEST_F(LayoutWalk, EnglishDpi192) { Walk("English"); }
TEST_F(LayoutWalk, German) { Walk("Deutsch"); }
TEST_F(LayoutWalk, GermanDpi144) { Walk("Deutsch"); }
TEST_F(LayoutWalk, GermanDpi192) { Walk("Deutsch"); }
TEST_F(LayoutWalk, EnglishScale2) { Walk("English"); }
TEST_F(LayoutWalk, GermanScale2) { Walk("Deutsch"); }

}  // namespace
