/*
 * Drives a small dialog through restoring and saving its position and through DPI changes. A
 * profile string goes in through RestorePosition and the test reads where the dialog lies; what a
 * destroyed dialog leaves is read from the same entry. DPI changes are hand-made events, and a
 * counter in the overridden RelayoutForDpi shows which of them led to a new layout.
 */
#include "controls/dialog_dpi.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include "controls/dpi_support.h"
#include "foundation/dpi_info.h"
#include "platform/registry.h"
#include "ui_support/ui_support.h"

namespace {

class CTestFixedDialog : public CDialogDPI {
public:
    CTestFixedDialog() : CDialogDPI(9300, nullptr, "Fixed test", wxSize(320, 200)) {
        new wxStaticText(this, wxID_ANY, "A dialog of fixed size", wxPoint(12, 12));
    }
    int m_relayouts = 0;

protected:
    void RelayoutForDpi() override { ++m_relayouts; }
};

void SendDpiChange(wxWindow* w, int from, int to) {
    wxDPIChangedEvent event(wxSize(from, from), wxSize(to, to));
    event.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

TEST(DialogDPI, RestoresOnlyAnXYPositionWithItsOwnSize) {
    struct Case {
        const char* stored;
        bool moved;
    } cases[] = {{"300,200", true},          {"", false},   {"300", false}, {"300,200,1", false},
                 {"300,200,700,500", false}, {"x,y", false}};
    for (const Case& c : cases) {
        WriteProfileString("Test", "Fixed", c.stored);
        CTestFixedDialog dlg;
        // A known starting place, so that a refused string shows as a dialog still at (40,30).
        dlg.Move(40, 30);
        dlg.RestorePosition("Test", "Fixed");
        EXPECT_FALSE(dlg.IsShown()) << c.stored;
        EXPECT_EQ(dlg.GetPosition(), c.moved ? wxPoint(300, 200) : wxPoint(40, 30)) << c.stored;
        EXPECT_EQ(dlg.GetSize(), wxSize(320, 200)) << c.stored;
    }
    // Written when the dialog goes away, whatever size it had.
    WriteProfileString("Test", "Fixed", "");
    {
        CTestFixedDialog dlg;
        dlg.RestorePosition("Test", "Fixed");
        dlg.Show();
        dlg.SetSize(150, 110, 500, 400);
        PumpEvents(150);
        dlg.Hide();
    }
    EXPECT_EQ(GetProfileString("Test", "Fixed", ""), "150,110");
}

TEST(DialogDPI, OffScreenPositionComesBackOntoTheScreen) {
    WriteProfileString("Test", "Fixed", "-4000,9000");
    CTestFixedDialog dlg;
    dlg.RestorePosition("Test", "Fixed");
    const wxRect area = GetMonitorWorkArea(&dlg);
    // Both coordinates are pulled in: x from -4000 to the left edge, y from 9000 to where the
    // height of 200 just fits. GetBottom is the last row inside, hence the 1.
    EXPECT_EQ(dlg.GetPosition(), wxPoint(area.x, area.GetBottom() + 1 - 200));
}

TEST(DialogDPI, RelayoutFromTheSecondChangeThatBringsAnotherDpi) {
    CTestFixedDialog dlg;
    SendDpiChange(&dlg, 96, 144);
    EXPECT_EQ(dlg.m_relayouts, 0);
    EXPECT_EQ(dlg.GetLastChangeDpi(), (DPI_PAIR{144, 144}));
    // From 144 to 144 is no change of DPI, so the next event is the one that counts as the second.
    SendDpiChange(&dlg, 144, 144);
    EXPECT_EQ(dlg.m_relayouts, 0);
    SendDpiChange(&dlg, 144, 120);
    EXPECT_EQ(dlg.m_relayouts, 1);
    SendDpiChange(&dlg, 120, 96);
    EXPECT_EQ(dlg.m_relayouts, 2);
}
