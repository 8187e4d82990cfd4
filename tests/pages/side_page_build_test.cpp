// The pages behind the first tab are built when first needed. Selecting a tab builds its page, and so
// does asking the main window for a page; the others stay empty. A page built late shows what a page
// built at start shows after the same project load, object selection, language switch, DPI change and zoom:
// the same controls with the same texts, values, enabled states, tips and places.

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/english_main_window.h"
#include "controls/list_ctrl_ex.h"
#include "controls/tab_ctrl_ex.h"
#include "foundation/dpi_info.h"
#include "pages/camera_page.h"
#include "pages/light_page.h"
#include "pages/page_support.h"
#include "pages/reflection_page.h"
#include "pages/shadow_page.h"
#include "pages/transformation_page.h"
#include "platform/registry.h"
#include "res/resource_ids.h"

namespace {

constexpr int kSideTabCount = 6;

std::string ShownUtf8(const wxString& text) { return text.ToStdString(wxConvUTF8); }

// One line per descendant, in creation order: what a user can see of it and what the keyboard reaches.
// `places`: with each control's rectangle in the page.
void DescribeChildren(wxWindow* window, const wxWindow* page, bool places, std::vector<std::string>& lines) {
    for (wxWindow* child : window->GetChildren()) {
        // The page's own scroll bar (it scrolls when shorter than its controls) is a matter of places.
        if (child->GetId() < 0 && !places) continue;
        std::ostringstream line;
        line << ShownUtf8(child->GetClassInfo()->GetClassName()) << " #" << std::max(child->GetId(), -1) << " \""
             << ShownUtf8(child->GetLabel()) << "\" tip \"" << ShownUtf8(child->GetToolTipText()) << "\""
             << (child->IsThisEnabled() ? "" : " disabled") << (child->IsShown() ? "" : " hidden");
        if (places) {
            const wxRect r(child->GetScreenPosition() - page->GetScreenPosition(), child->GetSize());
            line << " at " << r.x << "," << r.y << " " << r.width << "x" << r.height;
        }
        if (auto* bar = dynamic_cast<CPageScrollBar*>(child))
            line << " pos " << bar->GetPos() << " of " << bar->GetMin() << ".." << bar->GetMax();
        if (auto* choice = dynamic_cast<wxChoice*>(child)) {
            line << " choice " << choice->GetSelection() << " of";
            for (const wxString& item : choice->GetStrings()) line << " [" << ShownUtf8(item) << "]";
        }
        if (auto* check = dynamic_cast<wxCheckBox*>(child)) line << " checked " << check->GetValue();
        if (auto* radio = dynamic_cast<wxRadioButton*>(child)) line << " selected " << radio->GetValue();
        if (auto* text = dynamic_cast<wxTextCtrl*>(child)) line << " text \"" << ShownUtf8(text->GetValue()) << "\"";
        lines.push_back(line.str());
        DescribeChildren(child, page, places, lines);
    }
}

std::string DescribePage(wxWindow* page, bool places) {
    std::vector<std::string> lines;
    DescribeChildren(page, page, places, lines);
    std::string all = "page " + std::to_string(page->GetSize().x) + "x" + std::to_string(page->GetSize().y) + "\n";
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

class SidePageBuild : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        ASSERT_TRUE(LoadEnglishFromSource());
    }
    void TearDown() override {
        CDpiInfo::SetForcedDpi(m_forcedDpi);
        g_Language.LoadLanguage("English");
        CMainWindowTest::TearDown();
    }
    // Both runs start from the same placement: the one before writes its own when it closes.
    void StartWindow() {
        for (const char* entry : {"Window position", "Window position splitter horz", "Window position splitter vert"})
            WriteProfileString("", entry, "");
        Start();
        m_dlg->SetSize(60, 40, 1000, 700);
        WaitForSizing();
    }
    void StopWindow() {
        CMainWindowTest::TearDown();
        CDpiInfo::SetForcedDpi(m_forcedDpi);
        g_Language.LoadLanguage("English");
        SetMessageSink(&m_sink);
    }
    bool Filled(int tab) const { return m_dlg->GetTabs()->IsPageFilled(tab); }
    void SelectTab(int tab) {
        // As a click on the tab: the notebook's change notices reach the tab control.
        m_dlg->GetTabs()->SetSelection(static_cast<size_t>(tab));
        PumpEvents(30);
    }
    // What happens to the pages after start-up: a project, another object, a zoom step, with
    // `languageSwitch` another language, with `dpiChange` another DPI. Then every page is shown in turn
    // and described: with the places of its controls unless the DPI changed (a page built at the new
    // DPI has controls of that DPI's size, as a page that started there).
    std::vector<std::string> LiveThroughChangesAndDescribe(bool languageSwitch, bool dpiChange) {
        OpenExample("card.lvp");
        if (m_dlg->GetObjectList()->GetItemCount() > 1) m_dlg->OnSelectObject(1);
        PumpEvents(30);
        if (languageSwitch) {
            Command(res::ID_LANGUAGE_FIRST + g_Language.FindLanguage("Deutsch"));
            EXPECT_EQ(g_Language.GetLanguageName(), "Deutsch");
        }
        if (dpiChange) {
            const int from = UiTestDpi(), to = UiTestDpi() * 3 / 2;
            CDpiInfo::SetForcedDpi(to);
            wxDPIChangedEvent event(wxSize(from, from), wxSize(to, to));
            event.SetEventObject(m_dlg);
            m_dlg->GetEventHandler()->ProcessEvent(event);
            PumpEvents(50);
        }
        // The zoom buttons work on the Model page's zoom, built or not.
        Command(res::IDC_ZOOM_IN);
        std::vector<std::string> pages;
        for (int tab = 1; tab < kSideTabCount; ++tab) {
            SelectTab(tab);
            EXPECT_TRUE(Filled(tab));
            EXPECT_EQ(m_dlg->GetTabs()->GetCurrentPage(), tab);
            EXPECT_TRUE(m_dlg->GetTabs()->GetPage(tab)->IsEnabled());
            pages.push_back(DescribePage(m_dlg->GetTabs()->GetPage(tab), !dpiChange));
        }
        SelectTab(0);
        return pages;
    }

    void CompareEarlyAndLate(bool languageSwitch, bool dpiChange);

    int m_forcedDpi = CDpiInfo::GetForcedDpi();
};

TEST_F(SidePageBuild, ATabsPageIsBuiltWhenSelectedOrAskedFor) {
    StartWindow();
    OpenExample("card.lvp");
    CTabCtrlEx* tabs = m_dlg->GetTabs();
    ASSERT_EQ(tabs->GetPageCount(), static_cast<size_t>(kSideTabCount));
    EXPECT_TRUE(Filled(0));
    for (int tab = 1; tab < kSideTabCount; ++tab) EXPECT_FALSE(Filled(tab)) << "tab " << tab;
    // The empty pages are in the notebook already, each under its tab.
    EXPECT_EQ(tabs->wxNotebook::GetPage(4), static_cast<wxWindow*>(m_dlg->GetShadowPage()));

    // Selecting a tab builds its page and only that one; the page is shown with its controls.
    SelectTab(5);
    EXPECT_TRUE(Filled(5));
    for (int tab : {1, 2, 3}) EXPECT_FALSE(Filled(tab)) << "tab " << tab;
    auto* reflection = static_cast<CSidePage*>(tabs->wxNotebook::GetPage(5));
    EXPECT_TRUE(reflection->IsBuilt());
    EXPECT_TRUE(reflection->IsShownOnScreen());
    EXPECT_GT(reflection->GetChildren().size(), 3u);

    // Asking for a page builds it without showing it; the tab control knows it is filled.
    auto* camera = static_cast<CSidePage*>(tabs->wxNotebook::GetPage(2));
    EXPECT_FALSE(camera->IsBuilt());
    EXPECT_FALSE(camera->GetChildren().size() > 0) << "an unbuilt page has no controls";
    EXPECT_EQ(m_dlg->GetCameraPage(), camera);
    EXPECT_TRUE(camera->IsBuilt());
    EXPECT_TRUE(Filled(2));
    EXPECT_EQ(tabs->GetCurrentPage(), 5);
    EXPECT_FALSE(camera->IsEnabled()) << "a page behind another tab takes no input";

    // The tab control hands out its pages built, and the other two stay empty until then.
    EXPECT_FALSE(Filled(1));
    EXPECT_FALSE(Filled(3));
    EXPECT_TRUE(static_cast<CSidePage*>(tabs->GetPage(3))->IsBuilt());
    EXPECT_FALSE(Filled(1));
}

// Every page built at start, before anything happens to them; then each page built when its tab is
// first selected, after all of it. The two runs describe each page alike.
void SidePageBuild::CompareEarlyAndLate(bool languageSwitch, bool dpiChange) {
    StartWindow();
    for (CSidePage* page : std::vector<CSidePage*>{m_dlg->GetTransformationPage(), m_dlg->GetCameraPage(),
                                                   m_dlg->GetLightPage(), m_dlg->GetShadowPage(),
                                                   m_dlg->GetReflectionPage()})
        ASSERT_TRUE(page->IsBuilt());
    const std::vector<std::string> early = LiveThroughChangesAndDescribe(languageSwitch, dpiChange);
    StopWindow();

    StartWindow();
    for (int tab = 1; tab < kSideTabCount; ++tab) ASSERT_FALSE(Filled(tab)) << "tab " << tab;
    const std::vector<std::string> late = LiveThroughChangesAndDescribe(languageSwitch, dpiChange);

    ASSERT_EQ(early.size(), late.size());
    for (std::size_t i = 0; i < early.size(); ++i) EXPECT_EQ(early[i], late[i]) << "tab " << i + 1;
}

TEST_F(SidePageBuild, APageBuiltLateLooksAsOneBuiltAtStart) { CompareEarlyAndLate(false, false); }
TEST_F(SidePageBuild, APageBuiltAfterALanguageSwitchLooksAsOneBuiltAtStart) { CompareEarlyAndLate(true, false); }
TEST_F(SidePageBuild, APageBuiltAfterADpiChangeShowsTheValuesOfOneBuiltAtStart) { CompareEarlyAndLate(true, true); }

}  // namespace
