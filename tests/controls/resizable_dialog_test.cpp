#include "controls/resizable_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <memory>

#include "controls/dpi_support.h"
#include "foundation/dpi_info.h"
#include "platform/registry.h"
#include "ui_support/ui_support.h"

namespace {

enum { IDD_TEST = 9100, IDC_NAME = 1001, IDC_COMMENT, IDC_LIST, IDC_STATUS };

// A small dialog laid out in 96-DPI pixels (440 x 340): two labelled edits stretched to the right, a list
// that takes the growth, a status line that takes half of it, OK/Cancel at the bottom right.
class CTestResizableDialog : public CResizableDialog {
public:
    explicit CTestResizableDialog(long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
                                  bool statusBar = false)
        : CResizableDialog(IDD_TEST, nullptr, "Resizable test", wxDefaultSize, style) {
        m_statusBarEnabled = statusBar;
        SetSize(S(440, 340));
        auto place = [this](wxWindow* w, int x, int y, int cx, int cy) {
            w->SetSize(wxRect(P(x, y), S(cx, cy)));
        };
        place(new wxStaticText(this, wxID_ANY, "Name:"), 12, 20, 80, 20);
        m_name = new wxTextCtrl(this, IDC_NAME, "Harbour at dusk");
        place(m_name, 100, 12, 328, 34);
        place(new wxStaticText(this, wxID_ANY, "Comment:"), 12, 62, 80, 20);
        auto* comment = new wxTextCtrl(this, IDC_COMMENT, "Three lights, soft shadows");
        place(comment, 100, 54, 328, 34);
        m_list =
            new wxListCtrl(this, IDC_LIST, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxBORDER_SUNKEN);
        m_list->InsertColumn(0, "File", wxLIST_FORMAT_LEFT, ScaleX(this, 240));
        m_list->InsertColumn(1, "Size", wxLIST_FORMAT_RIGHT, ScaleX(this, 120));
        const char* rows[][2] = {
            {"harbour.lvx", "18 KB"}, {"logo_gold.lvx", "7 KB"}, {"title_chrome.lvx", "22 KB"}};
        for (long i = 0; i < 3; ++i) {
            m_list->InsertItem(i, rows[i][0]);
            m_list->SetItem(i, 1, rows[i][1]);
        }
        place(m_list, 12, 100, 416, 178);
        m_status = new wxStaticText(this, IDC_STATUS, "3 projects");
        place(m_status, 12, 300, 160, 20);
        m_ok = new wxButton(this, wxID_OK, "OK");
        place(m_ok, 256, 292, 82, 34);
        m_cancel = new wxButton(this, wxID_CANCEL, "Cancel");
        place(m_cancel, 346, 292, 82, 34);
        OnInitDialog();
    }

    bool OnInitDialog() override {
        CResizableDialog::OnInitDialog();
        AddAnchor(m_name, TOP_LEFT, TOP_RIGHT);
        AddAnchor(FindWindow(IDC_COMMENT), TOP_LEFT, TOP_RIGHT);
        AddAnchor(m_list, TOP_LEFT, BOTTOM_RIGHT);
        AddAnchor(m_status, BOTTOM_LEFT, BOTTOM_CENTER);
        AddAnchor(m_ok, BOTTOM_RIGHT);
        AddAnchor(m_cancel, BOTTOM_RIGHT);
        return true;
    }

    void BeforeDpiChange() override { m_calls += "B"; }
    void AfterDpiChange() override {
        m_calls += "A";
        CResizableDialog::AfterDpiChange();
    }
    void RecreateDpiResources() override { m_calls += "R"; }

    wxRect Rect(const wxWindow* w) const {
        wxRect r;
        GetControlRect(w, r);
        return r;
    }

    wxPoint P(int x, int y) const { return wxPoint(ScaleX(this, x), ScaleY(this, y)); }
    wxSize S(int x, int y) const { return wxSize(ScaleX(this, x), ScaleY(this, y)); }

    wxStatusBar* StatusBar() const { return m_statusBar; }

    wxTextCtrl* m_name;
    wxListCtrl* m_list;
    wxStaticText* m_status;
    wxButton* m_ok;
    wxButton* m_cancel;
    std::string m_calls;
};

struct DialogCloser {
    void operator()(wxDialog* d) const {
        d->Hide();
        delete d;
        PumpEvents(20);
    }
};
using DialogPtr = std::unique_ptr<CTestResizableDialog, DialogCloser>;

DialogPtr Open() {
    DialogPtr dlg(new CTestResizableDialog);
    dlg->EnablePlacementSave("Test", "Resizable");
    dlg->Show();
    PumpEvents(150);
    return dlg;
}

void ResizeTo(wxWindow* w, int cx, int cy) {
    w->SetSize(cx, cy);
    PumpEvents(150);
}

// Restores the DPI every CDpiInfo answers when a test changed it.
struct ForcedDpiGuard {
    int saved = CDpiInfo::GetForcedDpi();
    ~ForcedDpiGuard() { CDpiInfo::SetForcedDpi(saved); }
};

void SendDpiChange(wxWindow* w, int from, int to) {
    CDpiInfo::SetForcedDpi(to);
    wxDPIChangedEvent event(wxSize(from, from), wxSize(to, to));
    event.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(event);
    PumpEvents(150);
}

}  // namespace

TEST(ResizableDialog, NeverSmallerThanItsTemplateAndAnchorsFollowTheGrowth) {
    WriteProfileString("Test", "Resizable", "");
    DialogPtr dlg = Open();
    ASSERT_EQ(dlg->GetClientSize(), wxSize(440, 340));
    EXPECT_EQ(dlg->GetMinSize96(), wxSize(440, 340));

    ResizeTo(dlg.get(), 300, 200);
    EXPECT_EQ(dlg->GetSize(), wxSize(440, 340));
    EXPECT_EQ(dlg->Rect(dlg->m_ok), wxRect(256, 292, 82, 34));

    // 101 wider, 80 higher: the status line's right edge moves by round(541 / 2) - 220 = 51.
    ResizeTo(dlg.get(), 541, 420);
    ASSERT_EQ(dlg->GetClientSize(), wxSize(541, 420));
    EXPECT_EQ(dlg->Rect(dlg->m_name), wxRect(100, 12, 429, 34));
    EXPECT_EQ(dlg->Rect(dlg->FindWindow(IDC_COMMENT)), wxRect(100, 54, 429, 34));
    EXPECT_EQ(dlg->Rect(dlg->m_list), wxRect(12, 100, 517, 258));
    EXPECT_EQ(dlg->Rect(dlg->m_status), wxRect(12, 380, 211, 20));
    EXPECT_EQ(dlg->Rect(dlg->m_ok), wxRect(357, 372, 82, 34));
    EXPECT_EQ(dlg->Rect(dlg->m_cancel), wxRect(447, 372, 82, 34));
    // The list's own header is not anchored on its own: the list lays it out.
    for (const AnchorEntry& e : dlg->GetAnchors().Entries())
        EXPECT_EQ(static_cast<wxWindow*>(e.window)->GetParent(), dlg.get());
    EXPECT_EQ(dlg->GetContentScrollRange(), 0);

    // Extra minimum size, given in pixels at the current DPI.
    dlg->SetMinSizeExtra(wxSize(20, -5));
    EXPECT_EQ(dlg->GetMinSize(), wxSize(460, 340));
}

TEST(ResizableDialog, StatusBarTakesTheBottomAndReplacesTheGrip) {
    DialogPtr dlg(new CTestResizableDialog(wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, true));
    dlg->Show();
    PumpEvents(150);
    wxStatusBar* bar = dlg->StatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(dlg->IsSizeGripShown());
    const int h = bar->GetSize().y;
    EXPECT_GT(h, 0);
    EXPECT_EQ(bar->GetRect(), wxRect(0, 340 - h, 440, h));
    // Controls anchored at the bottom make room for it.
    EXPECT_EQ(dlg->Rect(dlg->m_ok), wxRect(256, 292 - h, 82, 34));
    EXPECT_EQ(dlg->Rect(dlg->m_list), wxRect(12, 100, 416, 178 - h));
}

TEST(ResizableDialog, SizeGripDragResizesDownToTheMinimumOnly) {
    WriteProfileString("Test", "Resizable", "");
    DialogPtr dlg = Open();
    const wxRect grip = dlg->GetGripRect();
    ASSERT_TRUE(dlg->IsSizeGripShown());
    ASSERT_EQ(grip.GetBottomRight(), wxPoint(439, 339));

    auto mouse = [&](wxEventType type, wxPoint at) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(dlg.get());
        dlg->GetEventHandler()->ProcessEvent(event);
        PumpEvents(60);
    };
    const wxPoint start = grip.GetPosition() + wxPoint(4, 4);
    mouse(wxEVT_LEFT_DOWN, start);
    EXPECT_TRUE(dlg->IsInSizeMove());
    mouse(wxEVT_MOTION, start + wxPoint(60, 40));
    EXPECT_EQ(dlg->GetSize(), wxSize(500, 380));
    mouse(wxEVT_MOTION, start + wxPoint(-200, -200));
    EXPECT_EQ(dlg->GetSize(), wxSize(440, 340));
    mouse(wxEVT_LEFT_UP, start);
    EXPECT_FALSE(dlg->IsInSizeMove());

    // A frame that cannot be resized has no grip.
    DialogPtr fixed(new CTestResizableDialog(wxDEFAULT_DIALOG_STYLE));
    EXPECT_FALSE(fixed->IsSizeGripShown());
}

TEST(ResizableDialog, PlacementIsRestoredAndRescuedOntoTheScreen) {
    WriteProfileString("Test", "Resizable", "");
    {
        DialogPtr dlg = Open();
        dlg->SetSize(120, 80, 520, 380);
        PumpEvents(150);
    }
    EXPECT_EQ(GetProfileString("Test", "Resizable", ""), "120,80,640,460,1,0");
    {
        // Shown modally as the program's dialogs are.
        CTestResizableDialog dlg;
        dlg.EnablePlacementSave("Test", "Resizable");
        wxRect rect, cancel;
        WhenModal([&] {
            PumpEvents(150);
            rect = dlg.GetRect();
            cancel = dlg.Rect(dlg.m_cancel);
            dlg.EndModal(wxID_OK);
        });
        dlg.ShowModal();
        EXPECT_EQ(rect, wxRect(120, 80, 520, 380));
        EXPECT_EQ(cancel, wxRect(426, 332, 82, 34));
    }

    // Stored on a monitor that is gone, and minimised: opened on the nearest work area, as normal.
    WriteProfileString("Test", "Resizable", "5000,5000,5500,5400,2,0");
    {
        DialogPtr dlg = Open();
        EXPECT_FALSE(dlg->IsIconized());
        const wxRect area = GetMonitorWorkArea(dlg.get());
        EXPECT_EQ(dlg->GetRect(), wxRect(area.GetRight() + 1 - 500, area.GetBottom() + 1 - 400, 500, 400));
    }
    // A smaller stored size than the template's is not taken below the minimum; malformed strings are
    // ignored.
    for (const char* stored : {"10,10,100,100,1,0", "abc", "1,2,3"}) {
        WriteProfileString("Test", "Resizable", stored);
        DialogPtr dlg = Open();
        EXPECT_GE(dlg->GetSize().x, 440) << stored;
        EXPECT_GE(dlg->GetSize().y, 340) << stored;
    }
}

int g_EndAssertions = 0;
void CountEndAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&) {
    ++g_EndAssertions;
}

// A second ending (an OK click queued behind the Escape that ended the dialog) is none: the first answer
// stands, and the toolkit is not asked to end a dialog that has ended.
TEST(ResizableDialog, AnEndingAfterTheEndIsNone) {
    CTestResizableDialog dlg;
    g_EndAssertions = 0;
    const wxAssertHandler_t previous = wxSetAssertHandler(CountEndAssertion);
    WhenModal([&] {
        dlg.EndModal(wxID_CANCEL);
        dlg.EndModal(wxID_OK);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    dlg.EndModal(wxID_OK);
    wxSetAssertHandler(previous);
    EXPECT_EQ(g_EndAssertions, 0);
}

TEST(ResizableDialog, DpiChangeRunsTheHooksFromTheSecondChangeOn) {
    ForcedDpiGuard guard;
    WriteProfileString("Test", "Resizable", "");
    {
        DialogPtr dlg = Open();
        dlg->Move(100, 100);
        PumpEvents(100);
        // The first change only records the DPI.
        SendDpiChange(dlg.get(), 96, 96);
        EXPECT_EQ(dlg->m_calls, "");
        EXPECT_EQ(dlg->GetSize(), wxSize(440, 340));

        SendDpiChange(dlg.get(), 96, 144);
        EXPECT_EQ(dlg->m_calls, "BAR");
        EXPECT_EQ(dlg->GetSize(), wxSize(660, 510));
        EXPECT_EQ(dlg->GetMinSize(), wxSize(660, 510));
        // Offsets scale by 1.5 around the anchor points: OK keeps 1.5 x its 96-DPI distances to the corner.
        EXPECT_EQ(dlg->Rect(dlg->m_ok), wxRect(384, 438, 123, 51));
        EXPECT_EQ(dlg->Rect(dlg->m_name), wxRect(150, 18, 492, 51));
        EXPECT_EQ(dlg->ScaleFromOldDpiY(100), 150);

        // The same DPI again: nothing.
        SendDpiChange(dlg.get(), 144, 144);
        EXPECT_EQ(dlg->m_calls, "BAR");
    }
    // Written in the DPI the dialog was opened at.
    EXPECT_EQ(GetProfileString("Test", "Resizable", ""), "100,100,540,440,1,0");
}

TEST(ResizableDialog, FixedFrameStoresItsPositionOnly) {
    WriteProfileString("Test", "Fixed", "");
    {
        DialogPtr dlg(new CTestResizableDialog(wxDEFAULT_DIALOG_STYLE));
        dlg->EnablePlacementSave("Test", "Fixed");
        dlg->Show();
        PumpEvents(100);
        dlg->Move(70, 90);
        PumpEvents(100);
    }
    EXPECT_EQ(GetProfileString("Test", "Fixed", ""), "70,90,1,0");
    DialogPtr dlg(new CTestResizableDialog(wxDEFAULT_DIALOG_STYLE));
    dlg->EnablePlacementSave("Test", "Fixed", true);
    EXPECT_EQ(dlg->GetPosition(), wxPoint(70, 90));
    EXPECT_EQ(dlg->GetSize(), wxSize(440, 340));
}

namespace {

// A page whose template is 400 x 300 (96 DPI) with seven edits down to y = 284.
class CTestPage : public CResizablePage {
public:
    explicit CTestPage(wxWindow* parent) : CResizablePage(9200, parent, wxPoint(0, 0), wxSize(400, 300)) {
        for (int i = 0; i < 7; ++i) {
            auto* edit = new wxTextCtrl(this, 2000 + i, wxString::Format("Line %d", i + 1));
            edit->SetSize(10, 10 + 40 * i, 360, 34);
            m_edits[i] = edit;
        }
        OnInitDialog();
        AddAnchor(m_edits[0], TOP_LEFT, TOP_RIGHT);
    }
    wxTextCtrl* m_edits[7];
};

}  // namespace

TEST(ResizablePage, ShorterThanItsTemplateScrollsInFourPixelSteps) {
    auto* host = new wxDialog(nullptr, wxID_ANY, "Page host", wxDefaultPosition, wxSize(500, 400));
    auto* page = new CTestPage(host);
    new wxStaticText(host, wxID_ANY, "Side",
                     wxPoint(420, 10));  // a second child: the host does not stretch the page
    host->Show();
    PumpEvents(100);
    page->SetSize(400, 150);
    PumpEvents(100);
    // Laid out as if 300 high: (284 + 10 - 150) / 4.
    EXPECT_EQ(page->GetContentScrollRange(), 36);
    EXPECT_EQ(page->m_edits[6]->GetPosition(), wxPoint(10, 250));
    // The scroll bar takes its width from the content: the stretched edit gets narrower.
    EXPECT_LT(page->m_edits[0]->GetSize().x, 360);

    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    page->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_EQ(page->GetContentScrollPos(), 5);
    EXPECT_EQ(page->m_edits[6]->GetPosition(), wxPoint(10, 230));
    page->ScrollContent(100);
    EXPECT_EQ(page->GetContentScrollPos(), 36);
    EXPECT_EQ(page->m_edits[0]->GetPosition(), wxPoint(10, 10 - 144));

    // Growing the page scrolls back to the top and shrinks the range.
    page->SetSize(400, 200);
    PumpEvents(100);
    EXPECT_EQ(page->GetContentScrollPos(), 0);
    EXPECT_EQ(page->GetContentScrollRange(), (284 + 10 - 200) / 4);
    EXPECT_EQ(page->m_edits[0]->GetPosition(), wxPoint(10, 10));
    // Without the last edit the range follows the one above it.
    page->IncludeInScrollRange(page->m_edits[6], false);
    page->SetSize(400, 201);
    PumpEvents(100);
    EXPECT_EQ(page->GetContentScrollRange(), (244 + 10 - 201) / 4);
    host->Destroy();
    PumpEvents(50);
}

namespace {

void ShowTestDialog(const char* name) {
    WriteProfileString("Test", "Resizable", "");
    DialogPtr dlg = Open();
    dlg->m_list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ResizeTo(dlg.get(), dlg->GetSize().x + ScaleX(dlg.get(), 60), dlg->GetSize().y + ScaleY(dlg.get(), 30));
    EXPECT_FALSE(SaveShot(dlg.get(), name).empty());
}

}  // namespace

TEST(ResizableDialog, Screenshot) {
    ShowTestDialog("resizable_dialog");
}
TEST(ResizableDialog, Screenshot_Dpi144) {
    ShowTestDialog("resizable_dialog");
}
