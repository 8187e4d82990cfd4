// The mouse wheel over a side page that is too short for its controls: turned over a bar or a choice
// field it scrolls the page and leaves the value alone, as it does over the page's background; a
// choice field with the focus takes the wheel itself. The wheel is the X server's own (buttons 4 and 5),
// so the toolkit's native handling of its bars and fields is what is checked.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>
#include <wx/choice.h>

#include <algorithm>
#include <functional>
#include <string>

#include "page_test_fixture.h"
#include "pages/camera_page.h"
#include "pages/design_page.h"
#include "pages/transformation_page.h"
#include "ui_support/layout_check.h"

namespace {

// Turns the wheel `notches` steps towards the user (down) over the middle of `w`. The X server counts
// device pixels, which a scaled toolkit (GDK_SCALE) does not.
void TurnWheel(const wxWindow* w, int notches) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const double scale = w->GetContentScaleFactor();
    const wxRect r = w->GetScreenRect();
    XTestFakeMotionEvent(display, -1, static_cast<int>((r.x + r.width / 2) * scale),
                         static_cast<int>((r.y + r.height / 2) * scale), CurrentTime);
    XFlush(display);
    PumpEvents(30);
    const unsigned button = notches > 0 ? 5 : 4;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XFlush(display);
        PumpEvents(30);
    }
    XCloseDisplay(display);
    PumpEvents(60);
}

class PageWheel : public PageTest {
protected:
    // The main window too short for the page, so that the page scrolls, with `tab` shown.
    CSidePage& Short(int tab) {
        if (!m_dlg) {
            Start();
            // Within the screen also when the toolkit is scaled, so that the pointer can reach every part.
            const wxSize screen = wxGetDisplaySize();
            m_dlg->SetSize(0, 0, std::min(MulDiv(1000, UiTestDpi(), 96), screen.x),
                           std::min(MulDiv(560, UiTestDpi(), 96), screen.y * 9 / 10));
        }
        ShowTab(tab);
        WaitForSizing();
        auto* page = dynamic_cast<CSidePage*>(m_dlg->GetTabs()->GetPage(tab));
        EXPECT_NE(page, nullptr);
        EXPECT_GT(page->GetContentScrollRange(), 0) << "the page must scroll for this test";
        page->ScrollContent(-page->GetContentScrollRange());
        PumpEvents(20);
        return *page;
    }
    // Scrolls the page from its top until `control` shows whole, on the page and on the screen (on a
    // small or scaled screen it may lie below the visible part); false when it never does.
    static bool Reveal(CSidePage& page, const wxWindow* control) {
        const wxRect screen(wxGetDisplaySize());
        for (int pos = 0; pos <= page.GetContentScrollRange(); page.ScrollContent(1), ++pos) {
            PumpEvents(5);
            const wxRect r = control->GetScreenRect();
            if (page.GetScreenRect().Contains(r) && screen.Contains(r)) return true;
        }
        return false;
    }
};

struct SWheelCase {
    const char* name;
    int tab;
    std::function<wxWindow*(CPellanorDlg&)> control;
    std::function<int(wxWindow*)> value;
};

int BarPos(wxWindow* w) {
    return static_cast<CPageScrollBar*>(w)->GetPos();
}

// Over an unfocused bar or choice field the wheel scrolls the page and the value stays.
TEST_F(PageWheel, OverAValueControlScrollsThePage) {
    const SWheelCase cases[] = {
        {"rotation bar", 1, [](CPellanorDlg& d) -> wxWindow* { return d.GetTransformationPage()->GetBar(3); },
         BarPos},
        {"focus shift bar", 2, [](CPellanorDlg& d) -> wxWindow* { return d.GetCameraPage()->GetBar(4); },
         BarPos},
        {"texture set list", 0,
         [](CPellanorDlg& d) -> wxWindow* {
             return d.GetDesignPage()->FindWindow(CDesignPage::IDC_VARIATION);
         },
         [](wxWindow* w) { return static_cast<wxChoice*>(w)->GetSelection(); }},
        {"projection list", 2,
         [](CPellanorDlg& d) -> wxWindow* { return d.GetCameraPage()->GetProjectionList(); },
         [](wxWindow* w) { return static_cast<wxChoice*>(w)->GetSelection(); }},
    };
    for (const SWheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSidePage& page = Short(c.tab);
        wxWindow* control = c.control(*m_dlg);
        ASSERT_TRUE(Reveal(page, control));
        m_dlg->GetTabs()->SetFocus();
        PumpEvents(30);
        const int before = c.value(control);
        const int start = page.GetContentScrollPos();
        // Towards the end with room to scroll, then back.
        const int notches = start < page.GetContentScrollRange() ? 3 : -3;
        TurnWheel(control, notches);
        EXPECT_EQ(c.value(control), before) << "the wheel turned the control";
        EXPECT_NE(page.GetContentScrollPos(), start) << "the page did not scroll";
        const int moved = page.GetContentScrollPos();
        TurnWheel(control, -2 * notches);
        EXPECT_EQ(c.value(control), before);
        EXPECT_EQ(page.GetContentScrollPos() < moved, notches > 0) << "the page did not scroll back";
    }
}

// At the larger DPIs the bars are taller and the page's steps larger; the rotation bar stands for all.
class PageWheelDpi : public PageWheel {
protected:
    void Check() {
        CSidePage& page = Short(1);
        CPageScrollBar* bar = m_dlg->GetTransformationPage()->GetBar(3);
        ASSERT_TRUE(Reveal(page, bar));
        const int before = bar->GetPos();
        const int start = page.GetContentScrollPos();
        TurnWheel(bar, start < page.GetContentScrollRange() ? 2 : -2);
        EXPECT_EQ(bar->GetPos(), before);
        EXPECT_NE(page.GetContentScrollPos(), start);
    }
};

TEST_F(PageWheelDpi, OverABarScrollsThePage_Dpi144) {
    Check();
}
TEST_F(PageWheelDpi, OverABarScrollsThePage_Dpi192) {
    Check();
}

// A choice field the user tabbed into keeps the wheel for itself.
TEST_F(PageWheel, AFocusedChoiceTakesTheWheel) {
    CSidePage& page = Short(2);
    wxChoice* projection = m_dlg->GetCameraPage()->GetProjectionList();
    ASSERT_EQ(projection->GetSelection(), 0);
    ASSERT_TRUE(Reveal(page, projection));
    const int start = page.GetContentScrollPos();
    projection->SetFocus();
    PumpEvents(30);
    ASSERT_EQ(wxWindow::FindFocus(), projection);
    EXPECT_FALSE(CSidePage::WheelScrollsPageOver(projection));
    EXPECT_TRUE(CSidePage::WheelScrollsPageOver(m_dlg->GetCameraPage()->GetBar(4)));
    TurnWheel(projection, start < page.GetContentScrollRange() ? 1 : -1);
    EXPECT_EQ(page.GetContentScrollPos(), start) << "the focused field's wheel scrolled the page";
}

}  // namespace
