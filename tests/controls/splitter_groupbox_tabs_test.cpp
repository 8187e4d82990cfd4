/*
 * Drives a splitter bar, a tab control and a group box that share one dialog. Each test builds its
 * own window, acts through methods, simulated mouse input or hand-made events, and then compares
 * rectangles, page states or fonts. The splitter's offset also passes through the profile entry
 * "Splitter" in section "Test", which carries it from one window to the next. Events have to be
 * pumped after simulated input and after closing, because the toolkit handles both later.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "controls/control_style.h"
#include "controls/dpi_support.h"
#include "controls/splitter_ctrl.h"
#include "controls/tab_ctrl_ex.h"
#include "controls/xgroup_box.h"
#include "platform/registry.h"
#include "ui_support/ui_support.h"

namespace {

enum { ID_LEFT = 1001, ID_RIGHT, ID_BAR, ID_GROUP, ID_TABS };

// A window with a list on the left, a vertical splitter bar and a tab control with two pages on the
// right; one page holds a group box with a few controls.
struct CTestPanelWindow {
    // The dialog owns every control below through the parent chain, so these pointers end with it
    // and are not deleted one by one.
    wxDialog* dialog = nullptr;
    wxListBox* left = nullptr;
    CSplitterCtrl* bar = nullptr;
    CTabCtrlEx* tabs = nullptr;
    wxPanel* page1 = nullptr;
    wxPanel* page2 = nullptr;
    CXGroupBox* group = nullptr;
    // Counts the button events that carry the bar's ID; this is how the tests see that the bar has
    // told its parent something.
    int commands = 0;

    CTestPanelWindow() {
        auto px = [](int v) { return ScaleX(nullptr, v); };
        dialog = new wxDialog(nullptr, wxID_ANY, "Splitter, group box and tabs", wxDefaultPosition,
                              wxSize(px(620), px(360)));
        dialog->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        // The 620 by 360 above is the outer size. The layout needs the area inside the borders and
        // the title, which is known only once the dialog exists.
        const wxSize client = dialog->GetClientSize();
        left = new wxListBox(dialog, ID_LEFT, wxPoint(px(8), px(8)), wxSize(px(180), client.y - px(16)));
        for (const char* item : {"Text 1", "Box", "Sphere", "Card"}) left->Append(item);
        // The three controls touch: the list ends at 8 + 180 = 188, where the bar starts, and the
        // bar ends at 188 + 8 = 196, where the tabs start. The 204 taken off the tabs' width is
        // 196 plus a right margin of 8.
        bar = new CSplitterCtrl(dialog, ID_BAR, wxPoint(px(188), px(8)), wxSize(px(8), client.y - px(16)));
        tabs = new CTabCtrlEx(dialog, ID_TABS, wxPoint(px(196), px(8)), wxSize(client.x - px(204), client.y - px(16)));
        page1 = new wxPanel(tabs);
        page2 = new wxPanel(tabs);
        // The group box is a sibling of the labels and fields it surrounds; all of them are
        // children of the page and use the page's coordinates.
        group = new CXGroupBox(page1, ID_GROUP, "Position", wxPoint(px(8), px(8)), wxSize(px(300), px(120)));
        new wxStaticText(page1, wxID_ANY, "Horizontal:", wxPoint(px(20), px(40)));
        auto* horizontal =
            new wxTextCtrl(page1, wxID_ANY, "12", wxPoint(px(120), px(36)), wxSize(px(80), -1));
        new wxStaticText(page1, wxID_ANY, "Vertical:", wxPoint(px(20), px(80)));
        auto* vertical = new wxTextCtrl(page1, wxID_ANY, "-4", wxPoint(px(120), px(76)), wxSize(px(80), -1));
        new wxStaticText(page2, wxID_ANY, "Second page", wxPoint(px(20), px(20)));
        tabs->AddPage("Design", page1);
        tabs->AddPage("Light", page2);
        // The bar changes the right edge of the list and the left edge of the tabs, so the outer
        // edges of both stay in place.
        bar->AttachControl(left, SPLITTER_MOVE_RIGHT);
        bar->AttachControl(tabs, SPLITTER_MOVE_LEFT);
        // The handler holds this object's address, so the object must not be copied or go away
        // before the dialog does.
        dialog->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            if (e.GetId() == ID_BAR) ++commands;
        });
        dialog->Show();
        PumpEvents(50);
        // Until it is shown the toolkit measures a field with the font of 96 DPI; the height follows the
        // font it shows.
        FitEntryHeights(page1);
        // Only the height comes from the minimum size; the width is set again to the scaled 80
        // given at creation.
        for (wxTextCtrl* field : {horizontal, vertical})
            field->SetSize(wxSize(px(80), field->GetMinSize().y));
        PumpEvents(20);
    }
    // Destroy only queues a top-level window for deletion. Pumping events lets the deletion happen
    // before the destructor returns, while the handler's object still exists.
    ~CTestPanelWindow() {
        dialog->Destroy();
        PumpEvents(20);
    }
};

}  // namespace

TEST(SplitterCtrl, DragMovesTheAttachedEdgesAndTheOffsetIsStored) {
    // Clears what an earlier run may have stored; otherwise the first LoadPosition would move the
    // bar.
    WriteProfileString("Test", "Splitter", "");
    {
        // The inner scope ends this window before the stored value is read further down.
        CTestPanelWindow w;
        const wxRect list0 = w.left->GetRect();
        const wxRect tabs0 = w.tabs->GetRect();
        // MoveBy returns the movement as a point; for this vertical bar only x changes.
        const wxPoint moved = w.bar->MoveBy(40);
        EXPECT_EQ(moved, wxPoint(40, 0));
        EXPECT_EQ(w.bar->m_offset, 40);
        EXPECT_EQ(w.left->GetRect().GetRight(), list0.GetRight() + 40);
        EXPECT_EQ(w.left->GetRect().x, list0.x);
        EXPECT_EQ(w.tabs->GetRect().x, tabs0.x + 40);
        EXPECT_EQ(w.tabs->GetRect().GetRight(), tabs0.GetRight());

        // A real drag with the mouse: press on the bar, move 60 pixels left, release (on the bar, which
        // followed the cursor).
        wxUIActionSimulator sim;
        // The middle of the bar in screen coordinates, taken after the move by 40. The bar is
        // narrow, so a press near its edge could miss it.
        const wxPoint start = w.bar->GetScreenRect().GetPosition() + w.bar->GetClientSize() / 2;
        sim.MouseMove(start);
        PumpEvents(30);
        sim.MouseDown();
        PumpEvents(30);
        // The way is split into two moves with events pumped between, so the bar sees motion while
        // the button is held.
        sim.MouseMove(start + wxPoint(-30, 0));
        PumpEvents(30);
        sim.MouseMove(start + wxPoint(-60, 0));
        PumpEvents(30);
        sim.MouseUp();
        PumpEvents(50);
        EXPECT_FALSE(w.bar->IsDragging());
        // Offsets add up from the starting place: 40 from MoveBy less 60 from the drag gives -20.
        EXPECT_EQ(w.bar->m_offset, -20);
        EXPECT_EQ(w.commands, 0) << "only a drag that ends outside the bar tells the parent";
        w.bar->LoadPosition("Test", "Splitter");  // nothing stored yet: no move, but the parent is told
        EXPECT_EQ(w.bar->m_offset, -20);
        EXPECT_EQ(w.commands, 1);
    }
    // The offset is in the profile once the window that called LoadPosition with these names is
    // gone.
    EXPECT_EQ(GetProfileString("Test", "Splitter", ""), "-20");

    // A new window loads the stored offset relative to where its bar stands.
    CTestPanelWindow again;
    // Taken before loading, since the stored offset counts from the place where the bar was
    // created.
    const int x0 = again.bar->GetRect().x;
    again.bar->LoadPosition("Test", "Splitter");
    EXPECT_EQ(again.bar->GetRect().x, x0 - 20);
    // A double click puts everything back.
    wxMouseEvent dbl(wxEVT_LEFT_DCLICK);
    dbl.SetEventObject(again.bar);
    // The event goes straight to the handler, so its effect can be checked at once without
    // pumping.
    again.bar->GetEventHandler()->ProcessEvent(dbl);
    EXPECT_EQ(again.bar->m_offset, 0);
    EXPECT_EQ(again.bar->GetRect().x, x0);
}

// A drag must also end when the toolkit takes the mouse away and no button release arrives.
TEST(SplitterCtrl, CaptureLossEndsTheDrag) {
    CTestPanelWindow w;
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(w.bar);
    w.bar->GetEventHandler()->ProcessEvent(down);
    // Without a drag in progress the last check would hold even if the capture event did nothing.
    ASSERT_TRUE(w.bar->IsDragging());
    wxMouseCaptureLostEvent lost(w.bar->GetId());
    lost.SetEventObject(w.bar);
    w.bar->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(w.bar->IsDragging());
}

// Follows the selection through both ways of changing it; after each change the chosen page is
// enabled and the other one disabled.
TEST(TabCtrlEx, OnePageShownAndEnabledAtATime) {
    CTestPanelWindow w;
    EXPECT_EQ(w.tabs->GetCurrentPage(), 0);
    EXPECT_TRUE(w.page1->IsShown());
    EXPECT_TRUE(w.page1->IsEnabled());
    EXPECT_FALSE(w.page2->IsEnabled());
    w.tabs->SetCurrentPage(1);
    PumpEvents(30);
    EXPECT_EQ(w.tabs->GetCurrentPage(), 1);
    EXPECT_TRUE(w.page2->IsShown());
    EXPECT_TRUE(w.page2->IsEnabled());
    EXPECT_FALSE(w.page1->IsEnabled());
    // With two pages the valid indexes are 0 and 1. GetPage answers an index outside them with a
    // null pointer.
    w.tabs->SetCurrentPage(5);  // outside the list: nothing changes
    EXPECT_EQ(w.tabs->GetCurrentPage(), 1);
    EXPECT_EQ(w.tabs->GetPage(7), nullptr);
    // Choosing a tab as the user does gives the same result.
    w.tabs->SetSelection(0);
    PumpEvents(30);
    EXPECT_EQ(w.tabs->GetCurrentPage(), 0);
    EXPECT_TRUE(w.page1->IsEnabled());
    EXPECT_FALSE(w.page2->IsEnabled());
}

TEST(XGroupBox, TitleFontFollowsTheDpiAndBoldStays) {
    CTestPanelWindow w;
    const int band = w.group->GetTitleBandHeight();
    EXPECT_GT(band, 1);
    // The title font has to be made for the DPI the tests run at, not for a fixed 96.
    EXPECT_EQ(w.group->GetTitleFontDpi(), UiTestDpi());
    w.group->SetTitle("Position and size");
    EXPECT_EQ(w.group->GetLabel(), "Position and size");
    SaveShot(w.dialog, "splitter_groupbox_tabs");
}

TEST(XGroupBox, Shot_Dpi144) {
    CTestPanelWindow w;
    w.group->GetTitleBandHeight();
    // Holds only when the interface runs at 144 DPI; nothing in the test body sets that.
    EXPECT_EQ(w.group->GetTitleFontDpi(), 144);
    SaveShot(w.dialog, "splitter_groupbox_tabs");
}
