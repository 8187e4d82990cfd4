// Walks every window, page and dialog of the program as a new user meets them, in English and in German
// at 96, 144 and 192 DPI, and fails on what the user would see as a fault: a text cut by its control, two
// controls lying over each other, an icon too small for the DPI or squeezed by its button (see
// ui_support/layout_check.h). One test process for each language and DPI; each window also leaves its
// screenshot, layout_<window>_<language>.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
        m_dlg->SetUpdateFetcher([](const std::string&, std::string&, const std::atomic<bool>&) { return false; });
        if (!fs::exists(ExampleProject("card.lvp"))) GTEST_SKIP() << "examples not built";

        for (const char* project : {"text_on_gradient_box.lvp", "card.lvp"}) {
            OpenExample(project);
            WalkMainWindow(fs::path(project).stem().string());
        }
        WalkDialogs();
        EXPECT_TRUE(m_check.Faults().empty()) << m_check.Faults().size() << " layout faults:\n" << m_check.Report();
    }

    void Look(wxWindow* window, const std::string& name, bool shot = true) {
        if (!window) return;
        window->Update();
        PumpEvents(30);
        m_check.Check(window, name + " (" + m_tag + ", " + std::to_string(UiTestDpi()) + " DPI)");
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
            ExpectCentredOnMainWindow(*dialog, name);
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
    std::string m_tag;
    wxAssertHandler_t m_oldAssert = nullptr;
};

TEST_F(LayoutWalk, English) { Walk("English"); }
TEST_F(LayoutWalk, EnglishDpi144) { Walk("English"); }
TEST_F(LayoutWalk, EnglishDpi192) { Walk("English"); }
TEST_F(LayoutWalk, German) { Walk("Deutsch"); }
TEST_F(LayoutWalk, GermanDpi144) { Walk("Deutsch"); }
TEST_F(LayoutWalk, GermanDpi192) { Walk("Deutsch"); }

}  // namespace
